# Runs a program (through EMULATOR when set) and compares its standard output with EXPECTED.
# Line ends are normalised, so that a Windows program's output compares with the Linux one.
#   cmake -DEMULATOR=... -DPROGRAM=... -DARGS="a;b" -DEXPECTED=file -P RunAndCompare.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGS} exited with ${result}\n${output}\n${errors}")
endif()
string(REPLACE "\r" "" output "${output}")
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "output differs from ${EXPECTED}\n--- got:\n${output}\n--- expected:\n${expected}")
endif()
message(STATUS "output equals ${EXPECTED}")
