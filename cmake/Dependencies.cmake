# Third-party libraries from Debian's -dev packages (scripts/install-deps.sh
# installs them). Each is linked privately into the library; VX_DEP_TARGETS
# collects them.
set(VX_DEP_TARGETS)
if(WIN32)
  # On Windows the platform layer uses the system's own services instead:
  # CryptoAPI (advapi32), wininet (URLs and the sample engine's downloads),
  # the RPC runtime's UuidCreate, the shell, the registry, user32's message
  # boxes, the version resource reader and the symbol engine (dbghelp).
  list(APPEND VX_DEP_TARGETS advapi32 wininet rpcrt4 shell32 user32 ole32 version dbghelp)
else()
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
  pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
  list(APPEND VX_DEP_TARGETS PkgConfig::NETTLE PkgConfig::URIPARSER)
  # The crash report: libunwind walks the faulting stack, elfutils' libdw names
  # functions and source lines.
  pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
  pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
  list(APPEND VX_DEP_TARGETS PkgConfig::LIBUNWIND PkgConfig::LIBDW)
  # The sample engine downloads result pages with libcurl; the benchmarks also
  # compare the URL codecs with its own.
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
endif()
# Benchmarks compare the log with spdlog.
if(VX_BUILD_BENCH)
  find_package(spdlog REQUIRED)
  set(VX_BENCH_DEP_TARGETS PkgConfig::CURL spdlog::spdlog)
  # ...and the HTML tokenizer with libxml2's HTML parser.
  pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  list(APPEND VX_BENCH_DEP_TARGETS PkgConfig::LIBXML2)
  # The settings benchmarks compare the profile layer with SimpleIni's.
  pkg_check_modules(SIMPLEINI REQUIRED IMPORTED_TARGET simpleini)
  list(APPEND VX_BENCH_DEP_TARGETS PkgConfig::SIMPLEINI)
endif()
