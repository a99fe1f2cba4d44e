// Comparison of texts by the user's collation, the counterpart of Windows'
// lstrcmpA. The user's locale here is the LC_COLLATE category that the
// environment names (LC_ALL, LC_COLLATE, LANG), read once, at first use;
// when it names no installed locale the "C" locale applies, which orders by
// unsigned byte values.
//
// Windows' lstrcmpA is a word sort: hyphens and apostrophes only break ties
// ("coop" < "co-op" < "cop"), case is secondary ("a" < "A" < "b"). The C
// library's collation orders as the locale's tables say, which for most
// locales is close to that but not identical, and for the "C" and C.UTF-8
// locales is plain byte (code point) order. Either way distinct texts may
// compare equal.
#ifndef VXBASE_PLATFORM_COLLATION_H
#define VXBASE_PLATFORM_COLLATION_H

namespace vx::platform {

// Negative, zero or positive as `a` sorts before, with or after `b`. Both
// must be non-null, NUL-terminated texts.
int CompareByUserCollation(const char* a, const char* b);

}  // namespace vx::platform

#endif
