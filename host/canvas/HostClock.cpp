/*
 * Keeps one millisecond reading over two sources, a stored virtual value and the steady clock plus
 * an offset.
 */
#include "canvas/HostClock.h"

#include <algorithm>
#include <thread>

namespace DararizudHost {

namespace {
// Short enough that a window answers promptly, long enough not to spin.
constexpr int64_t kLongestSleepInMS = 5;
} // namespace

HostClock::HostClock() : realStart(std::chrono::steady_clock::now()) {}

int64_t HostClock::realElapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart)
        .count();
}

void HostClock::setVirtual(bool isVirtual) {
    if (isVirtual == virtualTime) {
        return;
    }
    // Read before the mode flips, as now() depends on it. Going real at 5000 with 1200 elapsed
    // gives the offset 3800, so the reading stays 5000.
    const int64_t current = now();
    virtualTime = isVirtual;
    if (virtualTime) {
        virtualNow = current;
    } else {
        realOffset = current - realElapsed();
    }
}

int64_t HostClock::now() const {
    return virtualTime ? virtualNow : realOffset + realElapsed();
}

void HostClock::waitUntil(int64_t target, const std::function<void()>& pump) {
    if (virtualTime) {
        // A target already past leaves the time alone, so it never runs backwards.
        virtualNow = std::max(virtualNow, target);
        return;
    }
    for (int64_t current = now(); current < target; current = now()) {
        if (pump) {
            pump();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(target - current, kLongestSleepInMS)));
    }
    // Also reached when the target had already passed, so a real-time wait pumps at least once.
    if (pump) {
        pump();
    }
}

} // namespace DararizudHost
