#pragma once

#include "canvas/HostCanvas.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DararizudHost {

/// The events a window gathers for the host between two takes: keys as they come, and the window's
/// size once it has settled (held still for a whole pump), reported once and only when the host does
/// not know it yet. Shared by the windows of the platforms.
class CanvasEventQueue {
public:
    /// Scripts never take events, so the queue keeps only the latest ones.
    static constexpr size_t kMaxQueuedEvents = 256;

    void pushKey(uint32_t key);

    /// The host now knows the size (it asked for it): whatever the window did before is no news.
    void acceptSize(uint32_t width, uint32_t height);

    /// Reports the size at once if the host does not know it, replacing a report of an earlier size
    /// nobody took yet.
    void reportSize(uint32_t width, uint32_t height);

    /// At the end of a pump: a size that changed since the host last knew it and held still since the
    /// pump before is reported; one that is still changing waits for the next pump.
    void settle(uint32_t width, uint32_t height);

    std::vector<CanvasEvent> take();

private:
    void push(const CanvasEvent& event);
    void dropQueuedResizes();

    std::vector<CanvasEvent> events;
    uint32_t knownWidth = 0;
    uint32_t knownHeight = 0;
    uint32_t pumpedWidth = 0;
    uint32_t pumpedHeight = 0;
};

} // namespace DararizudHost
