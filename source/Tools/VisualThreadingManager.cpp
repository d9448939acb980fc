#include "VisualThreadingManager.h"

#include "VisualErrorHandling.h"
#include "VisualLockSet.h"
#include "VisualPlatformThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace Vavavo {

namespace {
constexpr uint32_t kDisposeWaitInMS = 1999;
std::atomic<VisualThreadingManager*> theVisualThreadingManager{nullptr};

// Managers that a still running thread may use; kept for the life of the process.
std::vector<VisualThreadingManager*>& managersLeftInUse() {
    static auto* managers = new std::vector<VisualThreadingManager*>;
    return *managers;
}
} // namespace

VisualThreadingManager::VisualThreadingManager() : locks(new VisualLockSet) {}

VisualThreadingManager::~VisualThreadingManager() = default;

VisualThreadingManager* VisualThreadingManager::getInstance() {
    VisualThreadingManager* manager = theVisualThreadingManager.load(std::memory_order_acquire);
    if (manager != nullptr) {
        return manager;
    }
    // No numbered lock can guard the owner of the locks: the first creator to publish wins.
    auto* created = new (std::nothrow) VisualThreadingManager;
    if (created == nullptr) {
        VisualErrorHandling::writeLogFormat(
            "ERR: init VisualThreadingManager failed in file: %s (line: %d) [%s])",
            "..\\..\\source\\Tools\\VisualThreadingManager", 246,
            "Vavavo::VisualThreadingManager::getInstance");
        return nullptr;
    }
    if (theVisualThreadingManager.compare_exchange_strong(manager, created, std::memory_order_acq_rel)) {
        return created;
    }
    delete created;
    return manager;
}

void VisualThreadingManager::lock(int id) {
    if (id < 0 || id >= kLockCount) {
        return;
    }
    if (VisualThreadingManager* manager = getInstance()) {
        manager->locks->lock(id);
    }
}

void VisualThreadingManager::unlock(int id) {
    if (id < 0 || id >= kLockCount) {
        return;
    }
    if (VisualThreadingManager* manager = getInstance()) {
        manager->locks->unlock(id);
    }
}

bool VisualThreadingManager::createThread(ThreadFunction function, void* argument, Completion completion,
                                          ThreadKind kind) {
    VisualThreadingManager* manager = theVisualThreadingManager.load(std::memory_order_acquire);
    if (manager == nullptr || manager->stopping || function == nullptr) {
        return false;
    }
    ThreadRecord record{nullptr, VisualIdentifier(), completion, kind};
    record.thread.reset(VisualPlatformThread::start(function, argument));
    if (!record.thread) {
        return false;
    }
    manager->threads.push_back(std::move(record));
    return true;
}

void VisualThreadingManager::reapFinishedThreads() {
    VisualThreadingManager* manager = theVisualThreadingManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        return;
    }
    // Completions may start new threads: walk by index and collect the ended records first.
    std::vector<Completion> completions;
    for (auto it = manager->threads.begin(); it != manager->threads.end();) {
        if (it->thread->hasEnded()) {
            completions.push_back(it->completion);
            it = manager->threads.erase(it);
        } else {
            ++it;
        }
    }
    for (Completion completion : completions) {
        if (completion != nullptr) {
            completion();
        }
    }
}

size_t VisualThreadingManager::getThreadCount() {
    VisualThreadingManager* manager = theVisualThreadingManager.load(std::memory_order_acquire);
    return manager ? manager->threads.size() : 0;
}

bool VisualThreadingManager::waitForRunningThreads(uint32_t limitInMS) {
    VisualThreadingManager* manager = theVisualThreadingManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitInMS);
    for (;;) {
        const bool anyRunning =
            std::any_of(manager->threads.begin(), manager->threads.end(), [](const ThreadRecord& record) {
                return record.kind == ThreadKind::kComputing && !record.thread->hasEnded();
            });
        if (!anyRunning) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void VisualThreadingManager::dispose() {
    VisualThreadingManager* manager = theVisualThreadingManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        return;
    }
    manager->stopping = true;

    // Threads that wait on the network are never waited for nor ended from outside (an end forced
    // inside the system's Internet client can deadlock it); they finish on their own and touch
    // nothing of this manager.
    auto anyRunning = [manager] {
        for (auto& record : manager->threads) {
            if (record.kind == ThreadKind::kComputing && !record.thread->hasEnded()) {
                return true;
            }
        }
        return false;
    };
    // Real time, not the show's clock: a host's clock or a manual one need not move while the
    // host waits here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisposeWaitInMS);
    while (anyRunning() && std::chrono::steady_clock::now() <= deadline) {
        std::this_thread::yield();
    }

    bool leftRunning = false;
    for (auto& record : manager->threads) {
        if (record.kind == ThreadKind::kNetwork) {
            record.thread->leave();
        } else if (!record.thread->hasEnded() && !record.thread->abandon()) {
            leftRunning = true;
        }
    }
    // Threads that ended without being reaped lose their completions, as threads that were ended.
    manager->threads.clear();
    theVisualThreadingManager.store(nullptr, std::memory_order_release);
    if (leftRunning) {
        // A thread that still runs may be inside lock() or unlock() of this manager: keep it.
        VisualErrorHandling::writeLog(
            "Warn: a worker thread did not end within 2000 ms and was left to finish on its own");
        managersLeftInUse().push_back(manager);
        return;
    }
    delete manager;
}

} // namespace Vavavo
