#pragma once

namespace Vavavo {

/// One worker thread. One implementation per platform.
/// Windows: CreateThread, GetExitCodeThread, TerminateThread; every thread holds a reference to the
/// module its code is in until it ends (FreeLibraryAndExitThread), so that a host's FreeLibrary never
/// pulls the code from under a thread that was left running.
/// Linux: POSIX threads; a thread cannot be ended from outside, so abandon() and leave() detach it
/// and keep the library loaded for as long as the process lives.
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

    /// Lets go of what the plug-in's own copy of the threads library keeps for the calling thread, a
    /// thread it did not start: called on the host's thread when the host is done with the plug-in.
    /// Windows: the statically linked threads library gives every such thread that takes a lock a
    /// record (an event and a thread handle), freed only when the thread ends; the host's thread
    /// outlives the plug-in, so each unload would leave them behind. Linux: nothing to do.
    static void releaseCallingThread();

    /// For a thread that must not be ended from outside (it may be inside a system library that
    /// holds locks): it finishes on its own, keeping the library's code loaded until it has.
    void leave();

private:
    VisualPlatformThread() = default;
    struct Native;
    Native* native = nullptr;
};

} // namespace Vavavo
