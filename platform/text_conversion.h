// Wide (UTF-16) text to the process's narrow text, the counterpart of
// Windows' WideCharToMultiByte with the thread's ANSI code page.
#ifndef VXBASE_PLATFORM_TEXT_CONVERSION_H
#define VXBASE_PLATFORM_TEXT_CONVERSION_H

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace vx::platform {

// The narrow code set of the process, chosen once, at first use: the
// character set of the LC_CTYPE locale that the environment names, or UTF-8
// when that is the plain "C" locale (ASCII) or names no installed locale.
const char* NarrowCodeSet();

// Converts `length` UTF-16 units (native byte order) to the narrow code set.
// As on Windows without an explicit default character, a character that the
// code set cannot represent, and an unpaired surrogate, become '?'. Fails
// (leaving `out` empty) only when no converter for the code set exists.
Status WideToNarrow(const unsigned short* text, std::size_t length, std::string* out);

}  // namespace vx::platform

#endif
