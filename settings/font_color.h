// CnFONTCOLOR: how a kind of text is drawn (a logical font, a text colour and
// a background colour), stored in the settings file as one line of text by
// CnProperties::SetFontColorProperty and read back by GetFontColorProperty.
#ifndef VXBASE_SETTINGS_FONT_COLOR_H
#define VXBASE_SETTINGS_FONT_COLOR_H

#include "platform/export.h"
#include "platform/win_types.h"

// A plain structure, copied by value. Colours are 0x00BBGGRR.
//
// Text form: sixteen fields separated by single blanks: textColor, backColor,
// lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight (signed 32-bit
// decimals), lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision,
// lfClipPrecision, lfQuality, lfPitchAndFamily (decimals 0..255), then the
// face name, which runs to the end of the line and may hold blanks, e.g.
// "4194432 16777215 -12 0 0 0 700 0 0 0 0 3 2 1 34 Microsoft Sans Serif".
struct VX_EXPORT CnFONTCOLOR {
  LOGFONTA font;
  COLORREF textColor;
  COLORREF backColor;

  CnFONTCOLOR() = default;  // fields uninitialised, as in any plain structure
  CnFONTCOLOR(const CnFONTCOLOR& other) = default;
  // Equal when both colours, the five 32-bit and the eight byte fields of
  // the font are equal and the face names are equal as NUL-terminated
  // strings (case matters; bytes after the NUL are ignored). The face name
  // is compared within its 32 bytes even when it lacks a NUL.
  bool operator==(const CnFONTCOLOR& other) const;
  bool operator!=(const CnFONTCOLOR& other) const;
  CnFONTCOLOR& operator=(const CnFONTCOLOR& other);
};

#endif
