// What the library does as a loaded module: its version query and the one
// operating-system test that callers use.
#ifndef VXBASE_FOUNDATION_MODULE_H
#define VXBASE_FOUNDATION_MODULE_H

#include "platform/export.h"
#include "platform/win_types.h"

// Fills `info` with the library's version (7, 419, 7, platform 1) and sets
// its size field to 20. Returns S_OK, or E_FAIL (leaving `info` untouched)
// when the library's file or version cannot be read or `info` is null.
extern "C" VX_EXPORT HRESULT DllGetVersion(DLLVERSIONINFO* info);

// True when the system is of the NT family with a major version of 5 or more
// (Windows 2000 and later, and every system this library runs on that is not
// Windows); false when the version cannot be read.
VX_EXPORT bool IsWindows2000();

#endif
