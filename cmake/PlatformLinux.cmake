# Linux platform layer: POSIX threads, syslog, the monotonic clock, dlopen; graphics with EGL and
# desktop OpenGL through GLVND (libOpenGL, libEGL), GLU, and Xlib for the host's window; images with
# libjpeg-turbo, libpng, giflib, libwebp and libtiff; text with Pango on Cairo and fontconfig; the
# player's lyrics over D-Bus (MPRIS) with GIO; downloads with libcurl.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(DARARIZUD_IMAGE REQUIRED IMPORTED_TARGET libturbojpeg libpng libwebp libwebpdemux libtiff-4)
find_package(GIF REQUIRED)
pkg_check_modules(DARARIZUD_TEXT REQUIRED IMPORTED_TARGET pangocairo pangoft2 cairo fontconfig)
pkg_check_modules(DARARIZUD_GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(X11 REQUIRED)
find_package(CURL REQUIRED)
if(NOT TARGET OpenGL::GLU)
    pkg_check_modules(DARARIZUD_GLU REQUIRED IMPORTED_TARGET glu)
    add_library(OpenGL::GLU ALIAS PkgConfig::DARARIZUD_GLU)
endif()
set(DARARIZUD_PLATFORM_LIBRARIES Threads::Threads ${CMAKE_DL_LIBS}
    OpenGL::OpenGL OpenGL::EGL OpenGL::GLU X11::X11
    PkgConfig::DARARIZUD_IMAGE GIF::GIF PkgConfig::DARARIZUD_TEXT PkgConfig::DARARIZUD_GIO CURL::libcurl)
set(DARARIZUD_HOST_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS} PkgConfig::DARARIZUD_GIO)
set(DARARIZUD_PLATFORM_SUFFIX Linux)
# The update check reads the version record of the Linux build.
add_compile_definitions(DARARIZUD_VERSION_RECORD_NAME="current_version_linux.txt")
