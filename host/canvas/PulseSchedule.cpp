/*
 * Keeps pulses on an even cadence by computing each due time from a shared anchor.
 */
#include "canvas/PulseSchedule.h"

namespace DararizudHost {

int64_t PulseSchedule::slotFor(int64_t now) const {
    // At 60 Hz the interval is 16: with due 100, time 115 still gets slot 100, but 116 gets 116
    // and so a new anchor.
    if (!scheduled || now >= due + intervalInMS()) {
        return now;
    }
    return due;
}

void PulseSchedule::pulseSent(int64_t slot, uint32_t requestedRateHz) {
    const uint32_t newRate =
        requestedRateHz == 0 || requestedRateHz > kHighestRateHz ? rate : requestedRateHz;
    if (!scheduled || slot != due || newRate != rate) {
        anchor = slot;
        count = 0;
        rate = newRate;
    }
    scheduled = true;
    ++count;
    due = anchor + count * 1000 / rate;
}

} // namespace DararizudHost
