#pragma once

#include <cstdint>
#include <vector>

namespace DararizudEndurance {

/// What a process holds at one moment, in the order of ProcessProbe::measures().
struct ProcessSample {
    int64_t at = 0; // the cycle or show minute the sample belongs to
    std::vector<int64_t> values;
};

/// One thing a probe measures, and how much it may grow after the warm-up before that counts as a
/// leak. Counts (descriptors, handles, threads) are flat when they stay within the bound either way.
struct ProcessMeasure {
    const char* name;
    const char* unit;
    bool isMemory; // bounded by the memory allowance, in KiB; the others by the count allowance
};

} // namespace DararizudEndurance
