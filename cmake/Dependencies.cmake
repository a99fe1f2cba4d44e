# Third-party libraries from Debian's -dev packages (scripts/install-deps.sh
# installs them). Each is linked privately into the library; VX_DEP_TARGETS
# collects them.
set(VX_DEP_TARGETS)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
list(APPEND VX_DEP_TARGETS PkgConfig::NETTLE PkgConfig::URIPARSER)
# Benchmarks compare the URL codecs with libcurl's, and the log with spdlog.
if(VX_BUILD_BENCH)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  find_package(spdlog REQUIRED)
  set(VX_BENCH_DEP_TARGETS PkgConfig::CURL spdlog::spdlog)
endif()
