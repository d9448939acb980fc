#pragma once

#include "VisualIdentifier.h"

#include <cstdint>
#include <map>

namespace Vavavo {

/// The plug-in's clock: named and identified timers read from a sample of the high-resolution
/// counter that only update() takes (once per host message). All readings made while one message
/// is handled agree. Any thread; timers by identifier are private to their owner.
class VisualTiming {
public:
    static VisualTiming* getInstance();

    /// Samples the counter (or, with the manual clock, takes the manual sample).
    static void update();

    /// Milliseconds from the timer's reset to the sample; creates the timer. Moves the last count.
    static uint32_t getMillisecondsSinceReset(const VisualIdentifier& identifier);
    static uint32_t getMillisecondsSinceReset(const char* name);
    /// Milliseconds from the timer's last query or reset to the sample; creates the timer.
    static uint32_t getMillisecondsSinceLastCall(const VisualIdentifier& identifier);
    static uint32_t getMillisecondsSinceLastCall(const char* name);
    /// Starts the timer again at the sample; creates it.
    static void resetTimer(const VisualIdentifier& identifier);
    static void resetTimer(const char* name);
    /// Drops a private timer that its owner no longer needs.
    static void forgetTimer(const VisualIdentifier& identifier);

    /// Deletes all timers and the singleton; the next use starts afresh.
    static void dispose();

    /// Drives the clock by hand, in milliseconds, instead of the system counter: for tests and for
    /// hosts that render by a frame clock. The sample takes effect at the next update().
    static void setManualClock(bool enabled);
    static void setManualSampleInMS(int64_t milliseconds);

    /// A clock of the host's (milliseconds, never decreasing) that update() reads instead of the
    /// system counter, until it is removed with null. Host thread.
    using ExternalClock = int64_t (*)(void* cookie);
    static void setExternalClock(ExternalClock clock, void* cookie);

    VisualTiming(const VisualTiming&) = delete;
    VisualTiming& operator=(const VisualTiming&) = delete;

private:
    struct TimerRecord {
        int64_t startCount;
        int64_t lastCount;
    };
    enum class Since { kReset, kLastCall };

    VisualTiming();
    ~VisualTiming();
    static uint32_t query(const VisualIdentifier& identifier, Since since);
    static void restartOnNewClock();

    std::map<VisualIdentifier, TimerRecord> timers;
    int64_t currentCount;
    int64_t frequency;
};

} // namespace Vavavo
