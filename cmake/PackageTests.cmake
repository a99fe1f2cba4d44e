# Tests of the built package as a whole: what the shared library exports, and
# a client program built against the installed headers, pkg-config file and
# CMake package.
add_test(NAME Package.ExportedSymbols
  COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:vxbase> -P ${CMAKE_SOURCE_DIR}/testing/package/check_exports.cmake)
set(VX_CLIENT_FLAGS "")
if(VX_SANITIZE)
  set(VX_CLIENT_FLAGS "-fsanitize=address,undefined")
elseif(VX_SANITIZE_THREAD)
  set(VX_CLIENT_FLAGS "-fsanitize=thread")
endif()
add_test(NAME Package.InstalledClient
  COMMAND bash ${CMAKE_SOURCE_DIR}/testing/package/installed_client_test.sh
          ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/testing/package "${VX_CLIENT_FLAGS}")
set_tests_properties(Package.InstalledClient PROPERTIES TIMEOUT 600)
