# Runs dararizud-host (through EMULATOR when set) and checks its exit status, and that its output
# (standard output, then standard error, line ends normalised) matches the EXPECTED_OUTPUT pattern.
#   cmake -DEMULATOR=... -DPROGRAM=... -DARGS="a;b" -DEXPECTED_EXIT=N -DEXPECTED_OUTPUT=regex -P RunScript.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
string(REPLACE "\r" "" output "${output}${errors}")
if(NOT result EQUAL EXPECTED_EXIT)
    message(FATAL_ERROR "${PROGRAM} ${ARGS} exited with ${result}, expected ${EXPECTED_EXIT}\n${output}")
endif()
if(NOT output MATCHES "${EXPECTED_OUTPUT}")
    message(FATAL_ERROR "output does not match '${EXPECTED_OUTPUT}':\n${output}")
endif()
message(STATUS "exit ${result}, output matches")
