// Linux clock: the monotonic clock, counted in nanoseconds.
#include "Tools/Timing/VisualPlatformClock.h"

#include <time.h>

namespace Vavavo {

int64_t VisualPlatformClock::counter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t VisualPlatformClock::frequency() {
    return 1000000000;
}

} // namespace Vavavo
