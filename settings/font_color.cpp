// CnFONTCOLOR's operators and its text form.
#include "settings/font_color.h"

#include <cstdint>
#include <cstring>

#include "settings/font_color_internal.h"
#include "settings/value_text_internal.h"

// Compares fields one by one, not as raw memory, so bytes after the face name's NUL do not count.
bool CnFONTCOLOR::operator==(const CnFONTCOLOR& other) const {
  if (this == &other) return true;
  const LOGFONTA& a = font;
  const LOGFONTA& b = other.font;
  return textColor == other.textColor && backColor == other.backColor &&
         a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth &&
         a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation &&
         a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut &&
         a.lfCharSet == b.lfCharSet && a.lfOutPrecision == b.lfOutPrecision &&
         a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality &&
         a.lfPitchAndFamily == b.lfPitchAndFamily &&
         std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

bool CnFONTCOLOR::operator!=(const CnFONTCOLOR& other) const { return !(*this == other); }

// Self-assignment is skipped because memcpy requires buffers that do not overlap.
CnFONTCOLOR& CnFONTCOLOR::operator=(const CnFONTCOLOR& other) {
  if (this != &other) std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  return *this;
}

namespace vx::detail {

void StockFontColor(CnFONTCOLOR* value) {
  // Zeroing first leaves every unset font field at 0 and pads the face name with NULs, so the
  // comparison and the text form are predictable.
  std::memset(static_cast<void*>(value), 0, sizeof *value);
  LOGFONTA& f = value->font;
  f.lfHeight = 12;
  f.lfWeight = 400;
  f.lfPitchAndFamily = 34;  // VARIABLE_PITCH | FF_SWISS
  std::strcpy(f.lfFaceName, "MS Sans Serif");
  value->textColor = 0x000000;
  value->backColor = 0xFFFFFF;
}

std::string FormatFontColor(const CnFONTCOLOR& value) {
  const LOGFONTA& f = value.font;
  // Byte fields are widened so they print as numbers (e.g. 34), not characters; white prints as
  // 16777215.
  const std::int32_t numbers[] = {
      static_cast<std::int32_t>(value.textColor), static_cast<std::int32_t>(value.backColor),
      f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight,
      f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
      f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily};
  std::string text;
  for (std::int32_t n : numbers) {
    text += std::to_string(n);
    // The blank after the last number separates it from the face name.
    text.push_back(' ');
  }
  // Stops at 32 bytes when the name has no NUL.
  text.append(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE));
  return text;
}

bool ParseFontColor(const char* text, CnFONTCOLOR* value) {
  if (!text) return false;
  std::int32_t n[15];
  const char* p = text;
  // Each scan advances p; fewer than fifteen readable numbers fail before anything is written.
  for (std::int32_t& v : n)
    if (!ScanSettingInt(&p, &v)) return false;
  // The blank before the face name in the read format skips any white
  // space, line breaks included; the name then runs to a line break.
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  std::size_t len = 0;
  while (p[len] && p[len] != '\r' && p[len] != '\n' && len < LF_FACESIZE) ++len;
  // A 32-character name is rejected because it would leave no room for the NUL.
  if (len == 0 || len >= LF_FACESIZE) return false;
  LOGFONTA& f = value->font;
  value->textColor = static_cast<COLORREF>(n[0]);
  value->backColor = static_cast<COLORREF>(n[1]);
  f.lfHeight = n[2];
  f.lfWidth = n[3];
  f.lfEscapement = n[4];
  f.lfOrientation = n[5];
  f.lfWeight = n[6];
  BYTE* bytes[] = {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet,
                   &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily};
  // Only the low byte is kept, e.g. 300 becomes 44.
  for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<BYTE>(n[7 + i] & 0xFF);
  std::memcpy(f.lfFaceName, p, len);
  // Clears leftover bytes of the previous name.
  std::memset(f.lfFaceName + len, 0, LF_FACESIZE - len);
  return true;
}

}  // namespace vx::detail
