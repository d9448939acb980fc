/*
 * Gathers window events for the host in one list, oldest first. Two remembered sizes decide what
 * becomes a resize event: the one the host knows and the one seen at the last pump. At most one
 * resize waits in the list, because each new report removes the earlier one.
 */
#include "canvas/CanvasEventQueue.h"

#include <algorithm>

namespace DararizudHost {

void CanvasEventQueue::push(const CanvasEvent& event) {
    if (events.size() >= kMaxQueuedEvents) {
        // When the queue is full the oldest event makes room: the 257th push drops the first.
        events.erase(events.begin());
    }
    events.push_back(event);
}

void CanvasEventQueue::pushKey(uint32_t key) {
    CanvasEvent event;
    event.kind = CanvasEvent::Kind::Key;
    event.key = key;
    push(event);
}

void CanvasEventQueue::dropQueuedResizes() {
    events.erase(
        std::remove_if(events.begin(), events.end(),
                       [](const CanvasEvent& event) { return event.kind == CanvasEvent::Kind::Resized; }),
        events.end());
}

void CanvasEventQueue::acceptSize(uint32_t width, uint32_t height) {
    dropQueuedResizes();
    knownWidth = pumpedWidth = width;
    knownHeight = pumpedHeight = height;
}

void CanvasEventQueue::reportSize(uint32_t width, uint32_t height) {
    dropQueuedResizes();
    if (width != knownWidth || height != knownHeight) {
        CanvasEvent resized;
        resized.kind = CanvasEvent::Kind::Resized;
        resized.width = width;
        resized.height = height;
        push(resized);
    }
    knownWidth = pumpedWidth = width;
    knownHeight = pumpedHeight = height;
}

void CanvasEventQueue::settle(uint32_t width, uint32_t height) {
    // With 800x600 known, a drag to 900x700 is only noted at the first pump and reported at the
    // second if unchanged.
    if (width != pumpedWidth || height != pumpedHeight) {
        pumpedWidth = width;
        pumpedHeight = height;
        return;
    }
    if (width != knownWidth || height != knownHeight) {
        reportSize(width, height);
    }
}

std::vector<CanvasEvent> CanvasEventQueue::take() {
    std::vector<CanvasEvent> taken;
    taken.swap(events);
    return taken;
}

} // namespace DararizudHost
