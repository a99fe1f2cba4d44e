// Export macro of the VXBase shared library.
//
// The library is built with hidden visibility: only declarations marked
// VX_EXPORT are part of its binary interface. Client code sees the same
// macro as an import.
#ifndef VXBASE_PLATFORM_EXPORT_H
#define VXBASE_PLATFORM_EXPORT_H

#if defined(_WIN32)
#  if defined(VX_BUILDING_LIBRARY)
#    define VX_EXPORT __declspec(dllexport)
#  else
#    define VX_EXPORT __declspec(dllimport)
#  endif
#else
#  define VX_EXPORT __attribute__((visibility("default")))
#endif

#endif
