# Third-party libraries from Debian's -dev packages (scripts/install-deps.sh
# installs them). Each is linked privately into the library; VX_DEP_TARGETS
# collects them.
set(VX_DEP_TARGETS)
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
