#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace DararizudHost {

/// The host's time in milliseconds from the start of the session, never decreasing. Virtual time
/// (for headless canvases) moves only when the host waits, without sleeping, so that sessions are
/// deterministic; real time follows the system's steady clock and waiting sleeps. Host thread.
class HostClock {
public:
    HostClock();

    /// Switches between virtual and real time; the reading carries on from where it was.
    void setVirtual(bool isVirtual);
    bool isVirtual() const { return virtualTime; }

    int64_t now() const;

    /// Returns once now() >= target. Virtual time jumps there; real time sleeps in short steps and
    /// calls pump between them so that a window stays responsive.
    void waitUntil(int64_t target, const std::function<void()>& pump = {});

private:
    int64_t realElapsed() const;

    bool virtualTime = true;
    int64_t virtualNow = 0;
    int64_t realOffset = 0; // what now() said when real time was switched on, less the elapsed time
    std::chrono::steady_clock::time_point realStart;
};

} // namespace DararizudHost
