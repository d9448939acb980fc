# cmake --install BUILD --prefix P: the host in P/bin, the plug-in and its settings program together in
# P/lib/dararizud (the host looks there, the plug-in finds the settings program beside itself), and
# the desktop entry and icon for menus.
include(GNUInstallDirs)
set(DARARIZUD_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/dararizud)
install(TARGETS dararizud-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Dararizud LIBRARY DESTINATION ${DARARIZUD_INSTALL_PLUGIN_DIR})
if(TARGET dararizud-settings)
    install(TARGETS dararizud-settings RUNTIME DESTINATION ${DARARIZUD_INSTALL_PLUGIN_DIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/dararizud.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/dararizud.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
