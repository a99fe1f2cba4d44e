# Cross build for Windows with Debian's mingw-w64 compilers (the posix-threads
# variant, which gives std::thread and std::mutex). VX_MINGW_ARCH selects
# x86_64 (default) or i686. Test programs run under Wine through
# cmake/wine-run.sh, which keeps a private Wine prefix in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED VX_MINGW_ARCH)
  set(VX_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${VX_MINGW_ARCH})
set(VX_MINGW_TRIPLE ${VX_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${VX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not hand the host's libraries to the cross build.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VX_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
