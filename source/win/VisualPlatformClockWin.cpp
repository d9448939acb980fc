// Windows clock: the performance counter.
#include "Tools/Timing/VisualPlatformClock.h"

#include <windows.h>

namespace Vavavo {

// Ticks since an unspecified start: only differences between readings mean anything, and dividing
// one by frequency() gives seconds.
int64_t VisualPlatformClock::counter() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

int64_t VisualPlatformClock::frequency() {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
}

} // namespace Vavavo
