#pragma once

#include "VisualIdentifier.h"

#include <memory>
#include <vector>

namespace Vavavo {

class VisualLockSet;
class VisualPlatformThread;

/// Starts every worker thread and owns the numbered locks 0 to 18.
/// createThread, reapFinishedThreads, getThreadCount and dispose: host thread only.
/// lock and unlock: any thread.
class VisualThreadingManager {
public:
    using ThreadFunction = void (*)(void* argument);
    using Completion = void (*)();

    static constexpr int kLockCount = 19;

    /// What a thread waits on: its own work, or a peer on the network (whose pace the show cannot
    /// settle, so waitForRunningThreads leaves it out).
    enum class ThreadKind { kComputing, kNetwork };

    /// The manager, created on first use; null if it could not be created.
    static VisualThreadingManager* getInstance();

    /// Enters and leaves the lock with the given id (0 to 18), creating the manager if needed.
    static void lock(int id);
    static void unlock(int id);

    /// Starts function(argument); completion runs on the host thread in the first reap after the
    /// thread ended. False when the manager is stopping or the thread could not start.
    static bool createThread(ThreadFunction function, void* argument, Completion completion,
                             ThreadKind kind = ThreadKind::kComputing);

    /// Runs the completions of finished threads and forgets them; active threads stay.
    static void reapFinishedThreads();

    static size_t getThreadCount();

    /// Waits until every started computing thread has ended, for at most limitInMS of real time (the
    /// show's clock may stand still meanwhile). False when some still run. Host thread.
    static bool waitForRunningThreads(uint32_t limitInMS);

    /// Refuses new threads, waits up to 1999 ms of real time for running computing ones (whatever the
    /// show's clock does), ends the rest and deletes the manager. Network threads are left to finish
    /// on their own.
    static void dispose();

    VisualThreadingManager(const VisualThreadingManager&) = delete;
    VisualThreadingManager& operator=(const VisualThreadingManager&) = delete;

private:
    struct ThreadRecord {
        std::unique_ptr<VisualPlatformThread> thread;
        VisualIdentifier identifier;
        Completion completion;
        ThreadKind kind;
    };

    VisualThreadingManager();
    ~VisualThreadingManager();

    std::vector<ThreadRecord> threads;
    bool stopping = false;
    std::unique_ptr<VisualLockSet> locks;
};

} // namespace Vavavo
