// The formatting engine behind vxstring::Format: reads a printf format in the
// library's dialect, translates it to this platform's C library and estimates
// the formatted length from the arguments.
#ifndef VXBASE_FOUNDATION_VXSTRING_FORMAT_INTERNAL_H
#define VXBASE_FOUNDATION_VXSTRING_FORMAT_INTERNAL_H

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::detail {

struct PreparedFormat {
  // The format for this platform's vsnprintf; empty when `fmt` serves as it
  // stands (see Format()).
  std::string translated;
  bool changed = false;
  // An upper bound of the formatted length when `complete`; otherwise what
  // the walk counted before it met a conversion it cannot account for (a
  // positional argument, a flag or letter it does not know). The caller then
  // formats, measures and grows.
  std::uint64_t estimate = 0;
  bool complete = true;
  // A text argument (narrow or wide) points into [lo, hi). Only meaningful
  // when `complete`: otherwise the caller must assume it may.
  bool aliases = false;
  // The format mixes conversions that name their argument ("%1$s") with
  // conversions that take the next one ("%s"); the C library would read
  // arguments from the wrong places, so it is not formatted at all. Set too
  // for any conversion that names its argument where the C library has no
  // positional arguments (Windows: see kCLibraryHasPositionalArguments).
  bool mixed = false;
  // A wide text or character has no narrow form in this locale, and the C
  // library would print the rest without it (Windows: see
  // kCLibraryChecksWideText); it is not formatted at all, as where the C
  // library refuses it. Only found when `complete`.
  bool unconvertible = false;

  const char* Format(const char* fmt) const { return changed ? translated.c_str() : fmt; }
};

// Whether this platform's vsnprintf reads conversions that name their
// argument ("%2$s"). The Windows runtimes do not (only their "_p" functions
// do, with the runtime's own size prefixes and number forms, unlike the rest
// of Format's output), and mingw-w64's printf reads such a format from the
// wrong arguments: there, a format that names an argument gives "".
#ifdef _WIN32
constexpr bool kCLibraryHasPositionalArguments = false;
#else
constexpr bool kCLibraryHasPositionalArguments = true;
#endif

// Whether this platform's vsnprintf refuses (-1) a wide text or character
// with no narrow form. mingw-w64's ends the text there and goes on; the walk
// checks for it instead.
#ifdef _WIN32
constexpr bool kCLibraryChecksWideText = false;
#else
constexpr bool kCLibraryChecksWideText = true;
#endif

// The largest room (the terminating NUL included) to pass to this
// platform's vsnprintf. mingw-w64's reads it as an int: a larger one turns
// negative and its final NUL lands before the buffer.
#ifdef _WIN32
constexpr std::size_t kCLibraryMaxRoom = INT_MAX;
#else
constexpr std::size_t kCLibraryMaxRoom = SIZE_MAX;
#endif

// Walks `fmt` once, reading the arguments from a copy of `args`.
//
// The dialect: the C library's conversions, plus the size prefixes "I64"
// (64-bit integer), "I32" (32-bit integer), "I" (pointer-sized integer), "h"
// on 's', 'S', 'c', 'C' (narrow text or character; "%hS" is a narrow text),
// "l" on them (wide), upper-case 'S' and 'C' without a prefix (wide), and
// 'F' and 'N' (ignored); "I64", "I32" and "I" mean nothing on a text, a
// character or a pointer. A lone '%' at the end, or a conversion cut off by
// the end of the format, is dropped.
PreparedFormat PrepareFormat(const char* fmt, va_list args, const char* lo, const char* hi);

}  // namespace vx::detail

#endif
