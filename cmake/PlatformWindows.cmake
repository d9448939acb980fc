# Windows platform layer (MinGW-w64): event log (advapi32), kernel32 threads and clock; graphics with
# WGL and OpenGL 1.1 (opengl32, glu32, gdi32), windows (user32) and GDI+ for images; downloads with
# WinINet, web pages opened by the shell (shell32, with COM from ole32); the settings sheet with
# comctl32's property sheet and comdlg32's colour chooser.
# Everything from the toolchain is linked statically so that the binaries import system DLLs only.
set(DARARIZUD_PLATFORM_LIBRARIES advapi32 opengl32 glu32 gdi32 user32 gdiplus wininet shell32 ole32
    comctl32 comdlg32)
set(DARARIZUD_HOST_PLATFORM_LIBRARIES)
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
set(DARARIZUD_PLATFORM_SUFFIX Win)
# The update check reads the version record of the Windows build.
add_compile_definitions(DARARIZUD_VERSION_RECORD_NAME="current_version_win.txt")
