#pragma once

#include <cstdint>

namespace DararizudHost {

/// When the next pulse is due. Pulses follow a cadence of 1000 / rate milliseconds counted from the
/// cadence's first pulse, so that rounding never drifts (30 Hz: 0, 33, 66, 100, 133, ...). A new
/// rate, or a gap of a whole interval or more, starts a new cadence.
class PulseSchedule {
public:
    static constexpr uint32_t kDefaultRateHz = 60;
    static constexpr uint32_t kHighestRateHz = 1000;

    /// The time at which the next pulse goes out, given the time now: the due time if it is still
    /// ahead or less than an interval behind, else now.
    int64_t slotFor(int64_t now) const;

    /// Records a pulse sent in the given slot and the rate the plug-in asked for with it (0, or a
    /// rate above 1000 Hz, keeps the current one).
    void pulseSent(int64_t slot, uint32_t requestedRateHz);

    uint32_t rateHz() const { return rate; }

    /// Milliseconds of one interval at the current rate, rounded down.
    int64_t intervalInMS() const { return 1000 / rate; }

private:
    uint32_t rate = kDefaultRateHz;
    bool scheduled = false;
    int64_t anchor = 0;
    int64_t count = 0;
    int64_t due = 0;
};

} // namespace DararizudHost
