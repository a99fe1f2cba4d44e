// A client program outside the library's tree: it sees only the installed
// headers and uses the exported interface.
#include <vxbase.h>

#include <cstdio>

int main() {
  DLLVERSIONINFO info = {};
  if (DllGetVersion(&info) != S_OK || info.dwMajorVersion != 7) {
    std::fprintf(stderr, "DllGetVersion failed\n");
    return 1;
  }
  std::printf("vxbase %u.%u.%u\n", (unsigned)info.dwMajorVersion, (unsigned)info.dwMinorVersion,
              (unsigned)info.dwBuildNumber);
  return 0;
}
