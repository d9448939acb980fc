#pragma once

namespace Vavavo {

/// One worker thread. One implementation per platform.
/// Windows: CreateThread, GetExitCodeThread, TerminateThread.
/// Linux: POSIX threads; a thread cannot be ended from outside, so abandon() detaches it and keeps
/// the library loaded for as long as the process lives, so that unloading never pulls its code away.
class VisualPlatformThread {
public:
    using Function = void (*)(void* argument);

    /// Starts function(argument) with default attributes; null if the system could not start it.
    static VisualPlatformThread* start(Function function, void* argument);

    ~VisualPlatformThread();
    VisualPlatformThread(const VisualPlatformThread&) = delete;
    VisualPlatformThread& operator=(const VisualPlatformThread&) = delete;

    /// Whether the thread has ended (and its resources were collected). Called by one thread.
    bool hasEnded();

    /// For a thread that did not end in time. Returns true if the thread is gone (Windows
    /// terminates it with exit code 0); false if it goes on running on its own (Linux).
    bool abandon();

private:
    VisualPlatformThread() = default;
    struct Native;
    Native* native = nullptr;
};

} // namespace Vavavo
