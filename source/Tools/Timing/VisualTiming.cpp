/*
 * Answers every timer query from one stored clock reading instead of reading the clock each time,
 * so timers stand still between two calls of update(). Each timer keeps two counts, and a query
 * subtracts one of them from the stored reading and scales the result to milliseconds. The reading
 * comes from the manual clock if it is on, else from the external clock if one is set, else from
 * the platform counter; a switch restarts the timers. Where both locks are held, the timer map's
 * is taken before the count's.
 */
#include "VisualTiming.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualPlatformClock.h"

#include <atomic>
#include <memory>
#include <new>

namespace Vavavo {

namespace {

constexpr int kCreationLock = 7;
constexpr int kTimerMapLock = 8;
// Taken inside kTimerMapLock by query, resetTimer and restartOnNewClock. Nesting the two the other
// way round could deadlock.
constexpr int kCountLock = 9;
// Manual and external clocks count milliseconds, so at 1000 counts per second the scaling in query
// leaves a difference as it is.
constexpr int64_t kManualFrequency = 1000;

std::atomic<VisualTiming*> theVisualTiming{nullptr};

// Outlives the singleton, so that a manual clock survives dispose().
std::atomic<bool> manualClock{false};
std::atomic<int64_t> manualSample{0};

// Set and read on the host thread only (between activation and deactivation).
VisualTiming::ExternalClock externalClock = nullptr;
void* externalClockCookie = nullptr;

// Must pick the source by the same conditions as readCounter, or counts would be divided by
// another clock's frequency.
bool countsInMilliseconds() {
    return manualClock.load(std::memory_order_acquire) || externalClock != nullptr;
}

int64_t readCounter() {
    if (manualClock.load(std::memory_order_acquire)) {
        return manualSample.load(std::memory_order_acquire);
    }
    if (externalClock != nullptr) {
        return externalClock(externalClockCookie);
    }
    return VisualPlatformClock::counter();
}

int64_t readFrequency() {
    return countsInMilliseconds() ? kManualFrequency : VisualPlatformClock::frequency();
}

std::unique_ptr<VisualIdentifier> identifierOf(const char* name) {
    return std::unique_ptr<VisualIdentifier>(VisualIdentifier::createIdentifierFromName(name));
}

} // namespace

// Timers created before the first host message count from the moment the clock was created.
VisualTiming::VisualTiming() : currentCount(readCounter()), frequency(readFrequency()) {}

VisualTiming::~VisualTiming() = default;

VisualTiming* VisualTiming::getInstance() {
    VisualTiming* timing = theVisualTiming.load(std::memory_order_acquire);
    if (timing != nullptr) {
        return timing;
    }
    VisualThreadingManager::lock(kCreationLock);
    // Another thread may have created the clock while this one waited for the lock.
    timing = theVisualTiming.load(std::memory_order_acquire);
    if (timing == nullptr) {
        timing = new (std::nothrow) VisualTiming;
        if (timing == nullptr) {
            VisualErrorHandling::writeLog("ERR: init VisualTiming failed");
        }
        // The release store publishes the finished object to threads that take the path without
        // the lock. After a failed allocation null is stored, so a later call tries again.
        theVisualTiming.store(timing, std::memory_order_release);
    }
    VisualThreadingManager::unlock(kCreationLock);
    return timing;
}

void VisualTiming::update() {
    VisualTiming* timing = getInstance();
    if (timing == nullptr) {
        return;
    }
    // Read before locking, so an external clock's callback does not run under the count lock here.
    const int64_t sample = readCounter();
    VisualThreadingManager::lock(kCountLock);
    timing->currentCount = sample;
    VisualThreadingManager::unlock(kCountLock);
}

uint32_t VisualTiming::query(const VisualIdentifier& identifier, Since since) {
    VisualTiming* timing = getInstance();
    if (timing == nullptr) {
        return 0;
    }
    // Held to the end, so that forgetTimer cannot erase the record while it is in use.
    VisualThreadingManager::lock(kTimerMapLock);
    auto found = timing->timers.find(identifier);
    if (found == timing->timers.end()) {
        VisualThreadingManager::lock(kCountLock);
        const int64_t now = timing->currentCount;
        VisualThreadingManager::unlock(kCountLock);
        // A new timer starts at the current sample, so its first query gives 0 unless an update()
        // comes in between.
        found = timing->timers.emplace(identifier, TimerRecord{now, now}).first;
    }
    VisualThreadingManager::lock(kCountLock);
    TimerRecord& record = found->second;
    // With a millisecond clock, a reset at 1000 and samples at 1016 and 1050, successive kLastCall
    // queries give 16 and 34, while kReset gives 50 at the second sample.
    const int64_t from = since == Since::kReset ? record.startCount : record.lastCount;
    // In integers: seconds as a double times 1000 reads 1001 ms as 1000 now and then.
    const int64_t milliseconds = (timing->currentCount - from) * 1000 / timing->frequency;
    record.lastCount = timing->currentCount;
    VisualThreadingManager::unlock(kCountLock);
    VisualThreadingManager::unlock(kTimerMapLock);
    // Wraps after 2^32 milliseconds, about 49.7 days.
    return static_cast<uint32_t>(milliseconds);
}

uint32_t VisualTiming::getMillisecondsSinceReset(const VisualIdentifier& identifier) {
    return query(identifier, Since::kReset);
}

uint32_t VisualTiming::getMillisecondsSinceReset(const char* name) {
    // The temporary identifier lives until the end of the full expression, so the reference is
    // valid throughout the call.
    return getMillisecondsSinceReset(*identifierOf(name));
}

uint32_t VisualTiming::getMillisecondsSinceLastCall(const VisualIdentifier& identifier) {
    return query(identifier, Since::kLastCall);
}

uint32_t VisualTiming::getMillisecondsSinceLastCall(const char* name) {
    return getMillisecondsSinceLastCall(*identifierOf(name));
}

void VisualTiming::resetTimer(const VisualIdentifier& identifier) {
    VisualTiming* timing = getInstance();
    if (timing == nullptr) {
        return;
    }
    VisualThreadingManager::lock(kTimerMapLock);
    VisualThreadingManager::lock(kCountLock);
    const int64_t now = timing->currentCount;
    // Creates the timer or overwrites both counts, so either kind of query counts from here.
    timing->timers[identifier] = TimerRecord{now, now};
    VisualThreadingManager::unlock(kCountLock);
    VisualThreadingManager::unlock(kTimerMapLock);
}

void VisualTiming::resetTimer(const char* name) {
    resetTimer(*identifierOf(name));
}

void VisualTiming::forgetTimer(const VisualIdentifier& identifier) {
    // Loads the pointer directly rather than through getInstance, so forgetting a timer after
    // dispose() does not create a new clock.
    VisualTiming* timing = theVisualTiming.load(std::memory_order_acquire);
    if (timing == nullptr) {
        return;
    }
    VisualThreadingManager::lock(kTimerMapLock);
    timing->timers.erase(identifier);
    VisualThreadingManager::unlock(kTimerMapLock);
}

void VisualTiming::dispose() {
    // No lock: at clean-up the threading manager is already gone and must not be made again.
    delete theVisualTiming.exchange(nullptr, std::memory_order_acq_rel);
}

void VisualTiming::setManualClock(bool enabled) {
    // The switch must be stored before the restart, which reads the clock through it.
    manualClock.store(enabled, std::memory_order_release);
    restartOnNewClock();
}

void VisualTiming::setExternalClock(ExternalClock clock, void* cookie) {
    externalClock = clock;
    externalClockCookie = cookie;
    restartOnNewClock();
}

void VisualTiming::restartOnNewClock() {
    // Without an instance there is nothing to restart: the constructor reads the clock in force
    // when it runs.
    if (VisualTiming* timing = theVisualTiming.load(std::memory_order_acquire)) {
        // Counts of the two clocks do not mix: timers made before the switch restart at the switch.
        VisualThreadingManager::lock(kTimerMapLock);
        VisualThreadingManager::lock(kCountLock);
        // Frequency, sample and timers change under both locks, so a query cannot scale old counts
        // by the new frequency.
        timing->frequency = readFrequency();
        timing->currentCount = readCounter();
        for (auto& entry : timing->timers) {
            entry.second = TimerRecord{timing->currentCount, timing->currentCount};
        }
        VisualThreadingManager::unlock(kCountLock);
        VisualThreadingManager::unlock(kTimerMapLock);
    }
}

void VisualTiming::setManualSampleInMS(int64_t milliseconds) {
    manualSample.store(milliseconds, std::memory_order_release);
}

} // namespace Vavavo
