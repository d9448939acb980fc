# Linux platform layer: POSIX threads, syslog, the monotonic clock, dlopen; graphics with EGL and
# desktop OpenGL through GLVND (libOpenGL, libEGL), GLU, and Xlib for the host's window.
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(X11 REQUIRED)
if(NOT TARGET OpenGL::GLU)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(DARARIZUD_GLU REQUIRED IMPORTED_TARGET glu)
    add_library(OpenGL::GLU ALIAS PkgConfig::DARARIZUD_GLU)
endif()
set(DARARIZUD_PLATFORM_LIBRARIES Threads::Threads ${CMAKE_DL_LIBS}
    OpenGL::OpenGL OpenGL::EGL OpenGL::GLU X11::X11)
set(DARARIZUD_HOST_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS})
set(DARARIZUD_PLATFORM_SUFFIX Linux)
