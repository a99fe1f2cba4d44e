// The text forms of the store's numbers: what a Windows C runtime writes
// with "%f" and reads with "%d" and "%lf", whatever locale the process uses.
#ifndef VXBASE_SETTINGS_VALUE_TEXT_INTERNAL_H
#define VXBASE_SETTINGS_VALUE_TEXT_INTERNAL_H

#include <cstdint>
#include <string>

namespace vx::detail {

// "%f": six decimals, an exact tie rounded away from zero (1/128 is
// "0.007813"), infinities "1.#INF00" / "-1.#INF00", NaN "1.#QNAN0".
std::string FormatSettingDouble(double value);

// "%d" at *p: white space skipped, an optional sign, then at least one digit;
// the number wraps modulo 2^32 as a 32-bit int would. Advances *p past what
// it read; false (and *p unchanged) when no digit follows.
bool ScanSettingInt(const char** p, std::int32_t* value);

// "%lf" at the start of `text`: white space skipped, then the longest
// decimal number (sign, digits, point, exponent). False when there is none,
// and when it is too large for a double (the reads' failure value then
// applies); a number too small for one reads as zero.
bool ScanSettingDouble(const char* text, double* value);

}  // namespace vx::detail

#endif
