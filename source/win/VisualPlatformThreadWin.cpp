// Windows worker threads: CreateThread with default security and stack size; a thread still
// running when the wait of dispose() is over is terminated with exit code 0.
#include "Tools/VisualPlatformThread.h"

#include <windows.h>

namespace Vavavo {

namespace {

struct StartBlock {
    VisualPlatformThread::Function function;
    void* argument;
};

DWORD WINAPI threadMain(LPVOID block) {
    StartBlock start = *static_cast<StartBlock*>(block);
    delete static_cast<StartBlock*>(block);
    start.function(start.argument);
    return 0;
}

} // namespace

struct VisualPlatformThread::Native {
    HANDLE handle;
};

VisualPlatformThread* VisualPlatformThread::start(Function function, void* argument) {
    auto* block = new StartBlock{function, argument};
    HANDLE handle = CreateThread(nullptr, 0, threadMain, block, 0, nullptr);
    if (handle == nullptr) {
        delete block;
        return nullptr;
    }
    auto* result = new VisualPlatformThread;
    result->native = new Native{handle};
    return result;
}

VisualPlatformThread::~VisualPlatformThread() {
    CloseHandle(native->handle);
    delete native;
}

bool VisualPlatformThread::hasEnded() {
    DWORD exitCode = 0;
    if (!GetExitCodeThread(native->handle, &exitCode)) {
        return true;
    }
    return exitCode != STILL_ACTIVE;
}

bool VisualPlatformThread::abandon() {
    if (!hasEnded()) {
        TerminateThread(native->handle, 0);
    }
    return true;
}

} // namespace Vavavo
