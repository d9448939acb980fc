# Runs the Windows host under Wine with its event-log trace on and checks that the plug-in's line
# reached the event log as an informational event (type 4, category 0, id 0, one string, no data).
#   cmake -DEMULATOR=... -DPROGRAM=... -DARGS="..." -P WineEventLog.cmake
set(ENV{WINEDEBUG} "-all,fixme+advapi,trace+eventlog")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                OUTPUT_VARIABLE output ERROR_VARIABLE trace RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${result}\n${trace}")
endif()
set(line [[trace:eventlog:ReportEventW L"Err: Unhandled message 2054847098 in file: ..\\..\\source\\VisualMain (line: 526) [Vavavo::VisualMain::VisualPluginHandler])"]])
string(FIND "${trace}" "${line}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the event log did not receive the line\n${line}\n--- trace:\n${trace}")
endif()
string(FIND "${trace}" [[RegisterEventSourceA ((null),"Dararizud")]] source)
if(source EQUAL -1)
    message(FATAL_ERROR "no event source \"Dararizud\" was registered\n${trace}")
endif()
string(REGEX MATCH "ReportEventA \\([0-9A-Fa-f]+,0x0004,0x0000,0x00000000,0+,0x0001,0x00000000,[0-9A-Fa-f]+,0+\\)" event "${trace}")
if(NOT event)
    message(FATAL_ERROR "the event is not an informational event with one string\n${trace}")
endif()
message(STATUS "event log line found")
