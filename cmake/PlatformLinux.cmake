# Linux platform layer: POSIX threads, syslog, the monotonic clock, dlopen.
find_package(Threads REQUIRED)
set(DARARIZUD_PLATFORM_LIBRARIES Threads::Threads ${CMAKE_DL_LIBS})
set(DARARIZUD_HOST_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS})
set(DARARIZUD_PLATFORM_SUFFIX Linux)
