#include "VisualNotificationQueue.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"

#include <atomic>
#include <iterator>
#include <new>
#include <utility>

namespace Vavavo {

namespace {

constexpr int kCreationLock = 4;
constexpr int kCurrentLock = 5;
constexpr int kIncomingLock = 6;

// Swapped out by dispose under both sequence locks, so whoever reads it while holding one of
// them sees a queue that stays alive until the lock is left.
std::atomic<VisualNotificationQueue*> theVisualNotificationQueue{nullptr};

// Holds a numbered lock for one scope, also when an allocation throws.
class ScopedLock {
public:
    explicit ScopedLock(int id) : lockId(id) { VisualThreadingManager::lock(lockId); }
    ~ScopedLock() { VisualThreadingManager::unlock(lockId); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    int lockId;
};

} // namespace

VisualNotificationQueue* VisualNotificationQueue::getInstance() {
    VisualNotificationQueue* queue = theVisualNotificationQueue.load(std::memory_order_acquire);
    if (queue != nullptr) {
        return queue;
    }
    ScopedLock creation(kCreationLock);
    queue = theVisualNotificationQueue.load(std::memory_order_acquire);
    if (queue == nullptr) {
        try {
            queue = new VisualNotificationQueue;
        } catch (const std::bad_alloc&) {
            queue = nullptr;
        }
        if (queue == nullptr) {
            VisualErrorHandling::writeLogFormat(
                "ERR: init VisualNotificationQueue failed in file: %s (line: %d) [%s])",
                "..\\..\\source\\VisualNotificationQueue", 71,
                "Vavavo::VisualNotificationQueue::getInstance");
            return nullptr;
        }
        theVisualNotificationQueue.store(queue, std::memory_order_release);
    }
    return queue;
}

void VisualNotificationQueue::push(VisualNotification notification) {
    // A dispose may run between creating the queue and entering its lock: then create again.
    while (getInstance() != nullptr) {
        ScopedLock incomingLock(kIncomingLock);
        if (VisualNotificationQueue* queue = theVisualNotificationQueue.load(std::memory_order_acquire)) {
            queue->incoming.push_back(std::move(notification));
            return;
        }
    }
}

void VisualNotificationQueue::moveIncoming() {
    if (getInstance() == nullptr) {
        return;
    }
    ScopedLock incomingLock(kIncomingLock);
    ScopedLock currentLock(kCurrentLock);
    VisualNotificationQueue* queue = theVisualNotificationQueue.load(std::memory_order_acquire);
    if (queue == nullptr || queue->incoming.empty()) {
        return;
    }
    if (queue->current.empty()) {
        // The usual case, as every pass drains the current sequence: no element is touched.
        queue->current.swap(queue->incoming);
    } else {
        queue->current.insert(queue->current.end(), std::make_move_iterator(queue->incoming.begin()),
                              std::make_move_iterator(queue->incoming.end()));
        queue->incoming.clear();
    }
}

size_t VisualNotificationQueue::size() {
    if (getInstance() == nullptr) {
        return 0;
    }
    ScopedLock currentLock(kCurrentLock);
    VisualNotificationQueue* queue = theVisualNotificationQueue.load(std::memory_order_acquire);
    return queue != nullptr ? queue->current.size() : 0;
}

VisualNotification VisualNotificationQueue::pop() {
    if (getInstance() == nullptr) {
        return VisualNotification();
    }
    ScopedLock currentLock(kCurrentLock);
    VisualNotificationQueue* queue = theVisualNotificationQueue.load(std::memory_order_acquire);
    if (queue == nullptr || queue->current.empty()) {
        return VisualNotification();
    }
    VisualNotification first(std::move(queue->current.front()));
    queue->current.pop_front();
    return first;
}

void VisualNotificationQueue::dispose() {
    VisualNotificationQueue* queue = nullptr;
    {
        // Both sequence locks, in their order: no push, move or pop is inside the queue now.
        ScopedLock incomingLock(kIncomingLock);
        ScopedLock currentLock(kCurrentLock);
        queue = theVisualNotificationQueue.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete queue;
}

} // namespace Vavavo
