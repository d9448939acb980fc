# Runs a session script through dararizud-host in a fresh folder of its own, where the frames it saves
# land, with a fresh settings folder holding PREFERENCES as the preferences file (when given).
#   cmake -DEMULATOR=... -DHOST=... -DPLUGIN=... -DSCRIPT=... -DWORK=dir [-DPREFERENCES=file] [-DFILES=a|b]
#         -P RunSession.cmake
# FILES are copied into the folder beside the script; -DBUS=ON runs the host on a session bus of its
# own (Linux); -DWINDOW=ON plays a headless script in a window instead, in real time.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(pluginArguments --plugin ${PLUGIN})
if(EMULATOR)
    # Windows: the roaming application-data folder of the Wine prefix's user.
    file(GLOB roaming LIST_DIRECTORIES true "$ENV{DARARIZUD_WINEPREFIX}/drive_c/users/*/AppData/Roaming")
    list(FILTER roaming EXCLUDE REGEX "/Public/")
    list(GET roaming 0 settings)
    set(pluginArguments) # the host loads the DLL beside itself
else()
    set(settings ${WORK}/config)
    set(ENV{XDG_CONFIG_HOME} ${settings})
endif()
file(REMOVE_RECURSE ${settings}/Vizizidud)
if(PREFERENCES)
    file(MAKE_DIRECTORY ${settings}/Vizizidud/Dararizud)
    configure_file(${PREFERENCES} ${settings}/Vizizidud/Dararizud/Preferences.txt COPYONLY)
endif()
# The host unloads the plug-in, and with it the system's OpenGL driver, whose allocations then look
# leaked to the leak checker; the same code runs in-process, with leak checks, in the unit tests.
if("$ENV{ASAN_OPTIONS}" MATCHES "detect_leaks=1")
    string(REPLACE "detect_leaks=1" "detect_leaks=0" asanOptions "$ENV{ASAN_OPTIONS}")
    set(ENV{ASAN_OPTIONS} "${asanOptions}")
endif()
get_filename_component(script ${SCRIPT} NAME)
if(WINDOW)
    file(READ ${SCRIPT} text)
    string(REGEX REPLACE "\ncanvas headless" "\ncanvas window" text "${text}")
    file(WRITE ${WORK}/${script} "${text}")
else()
    file(COPY ${SCRIPT} DESTINATION ${WORK})
endif()
if(FILES)
    string(REPLACE "|" ";" files "${FILES}")
    file(COPY ${files} DESTINATION ${WORK})
endif()
set(launcher ${EMULATOR})
if(BUS)
    # A session bus of its own, on which the host publishes its player (and the plug-in reads it).
    set(launcher dbus-run-session --)
endif()
execute_process(COMMAND ${launcher} ${HOST} ${pluginArguments} --trace run ${script}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${settings}/Vizizidud)
message(STATUS "${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "session ${script} failed (${result})\n${output}\n${errors}")
endif()
