# cmake --install into a fresh prefix: the files land where menus, the shell and the host look for
# them, the desktop entry is valid, and the installed host loads the installed plug-in.
# -DBUILD_DIR=... -DPREFIX=... [-DVALIDATOR=desktop-file-validate]
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()
include(GNUInstallDirs)
foreach(path bin/dararizud-host ${CMAKE_INSTALL_LIBDIR}/dararizud/Dararizud.so
             ${CMAKE_INSTALL_LIBDIR}/dararizud/dararizud-settings share/applications/dararizud.desktop
             share/icons/hicolor/scalable/apps/dararizud.svg)
    if(NOT EXISTS ${PREFIX}/${path})
        file(GLOB_RECURSE found RELATIVE ${PREFIX} ${PREFIX}/*)
        message(FATAL_ERROR "not installed: ${path}; the prefix holds: ${found}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/dararizud.desktop entry)
foreach(line "Exec=dararizud-host" "Categories=AudioVideo;Audio;Player;" "Icon=dararizud")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks '${line}':\n${entry}")
    endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/scalable/apps/dararizud.svg icon)
if(NOT icon MATCHES "<svg[^>]*viewBox=")
    message(FATAL_ERROR "the icon is no SVG image")
endif()
if(VALIDATOR)
    execute_process(COMMAND ${VALIDATOR} ${PREFIX}/share/applications/dararizud.desktop
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR output MATCHES "error")
        message(FATAL_ERROR "desktop-file-validate: ${output}")
    endif()
endif()
# Without --plugin, from another folder: the host finds the plug-in by where it is itself.
execute_process(COMMAND ${PREFIX}/bin/dararizud-host info WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "visualizer init: status 0")
    message(FATAL_ERROR "the installed host did not load the installed plug-in (${status}):\n${output}\n${errors}")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and checked in ${PREFIX}")
