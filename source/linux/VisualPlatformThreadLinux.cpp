// Linux worker threads: POSIX threads, collected with pthread_tryjoin_np. There is no safe way to
// end a thread from outside, so a thread that outlives dispose() is detached and the library pins
// itself (RTLD_NODELETE) so that a host's dlclose() cannot unmap code that still runs.
#include "Tools/VisualPlatformThread.h"

#include <dlfcn.h>
#include <pthread.h>

namespace Vavavo {

namespace {

struct StartBlock {
    VisualPlatformThread::Function function;
    void* argument;
};

void* threadMain(void* block) {
    StartBlock start = *static_cast<StartBlock*>(block);
    delete static_cast<StartBlock*>(block);
    start.function(start.argument);
    return nullptr;
}

void pinThisLibrary() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&pinThisLibrary), &info) != 0 && info.dli_fname != nullptr) {
        // RTLD_NOLOAD: only raises the flags of the already loaded object; never closed on purpose.
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

} // namespace

struct VisualPlatformThread::Native {
    pthread_t thread;
    bool collected = false;
};

VisualPlatformThread* VisualPlatformThread::start(Function function, void* argument) {
    auto* block = new StartBlock{function, argument};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, threadMain, block) != 0) {
        delete block;
        return nullptr;
    }
    auto* result = new VisualPlatformThread;
    result->native = new Native{thread};
    return result;
}

VisualPlatformThread::~VisualPlatformThread() {
    if (!native->collected) {
        pthread_detach(native->thread);
    }
    delete native;
}

bool VisualPlatformThread::hasEnded() {
    if (!native->collected && pthread_tryjoin_np(native->thread, nullptr) == 0) {
        native->collected = true;
    }
    return native->collected;
}

bool VisualPlatformThread::abandon() {
    if (hasEnded()) {
        return true;
    }
    leave();
    return false;
}

void VisualPlatformThread::releaseCallingThread() {
    // The system's threads library is shared by the whole process and keeps nothing per module.
}

void VisualPlatformThread::leave() {
    if (hasEnded()) {
        return;
    }
    pinThisLibrary();
    pthread_detach(native->thread);
    native->collected = true;
}

} // namespace Vavavo
