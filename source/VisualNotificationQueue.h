#pragma once

#include "VisualNotification.h"

#include <cstddef>
#include <deque>

namespace Vavavo {

/// The mailbox between every poster and the render pass. Posts land in an incoming sequence
/// (lock 6); the render pass moves them into the current sequence (lock 5) once per pass and
/// drains that, so a post never waits for the drain and what is posted during a drain is handled
/// in the next pass. Creation of the queue is guarded by lock 4. Every operation acts on the
/// process-wide queue and creates it when there is none.
class VisualNotificationQueue {
public:
    /// The queue; null (and a log line) if it could not be created. Any thread.
    static VisualNotificationQueue* getInstance();

    /// Appends notification to the incoming sequence. Any thread.
    static void push(VisualNotification notification);
    /// Appends everything incoming, in order, to the current sequence. Drawing thread.
    static void moveIncoming();
    /// Number of notifications in the current sequence. Drawing thread.
    static size_t size();
    /// Removes and returns the first notification of the current sequence; when it is empty,
    /// a notification without key. Drawing thread.
    static VisualNotification pop();
    /// Deletes the queue with the notifications it still holds; posts from other threads that
    /// run meanwhile go either into the old queue or into a new one. Drawing thread.
    static void dispose();

    VisualNotificationQueue(const VisualNotificationQueue&) = delete;
    VisualNotificationQueue& operator=(const VisualNotificationQueue&) = delete;

private:
    VisualNotificationQueue() = default;
    ~VisualNotificationQueue() = default;

    std::deque<VisualNotification> incoming;
    std::deque<VisualNotification> current;
};

} // namespace Vavavo
