# Fails when the shared library exports a symbol of its platform layer or of
# the test support code, or exports nothing of its own.
execute_process(COMMAND nm -D --defined-only -C ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]*(vx::platform|vx::detail|vxtest)[^\n]*" leaked "${syms}")
if(leaked)
  message(FATAL_ERROR "internal symbols exported:\n${leaked}")
endif()
string(FIND "${syms}" "DllGetVersion" found)
if(found EQUAL -1)
  message(FATAL_ERROR "DllGetVersion is not exported")
endif()
