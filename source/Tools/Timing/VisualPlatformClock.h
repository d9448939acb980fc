#pragma once

#include <cstdint>

namespace Vavavo {

/// The system's high-resolution counter. Windows: QueryPerformanceCounter and
/// QueryPerformanceFrequency. Linux: CLOCK_MONOTONIC in nanoseconds.
class VisualPlatformClock {
public:
    static int64_t counter();
    static int64_t frequency();
};

} // namespace Vavavo
