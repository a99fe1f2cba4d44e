// The text form of CnFONTCOLOR and its stock default.
#ifndef VXBASE_SETTINGS_FONT_COLOR_INTERNAL_H
#define VXBASE_SETTINGS_FONT_COLOR_INTERNAL_H

#include <string>

#include "settings/font_color.h"

namespace vx::detail {

// The stock variable-pitch font (Windows' ANSI_VAR_FONT), black on white.
void StockFontColor(CnFONTCOLOR* value);

// The sixteen-field text of `value`. The face name is taken up to its NUL,
// and at most its 32 bytes.
std::string FormatFontColor(const CnFONTCOLOR& value);

// Parses the sixteen fields into `value`. False, leaving `value` untouched,
// unless all fields are there and the face name (the rest of the line, up to
// a CR or LF) has 1 to 31 characters.
bool ParseFontColor(const char* text, CnFONTCOLOR* value);

}  // namespace vx::detail

#endif
