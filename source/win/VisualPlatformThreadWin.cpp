// Windows worker threads: CreateThread with default security and stack size; a thread still
// running when the wait of dispose() is over is terminated with exit code 0, unless it is left to
// finish on its own. Each thread holds a reference to its module while it runs.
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
    // Our own reference to the module: a host may unload the plug-in while a thread that was left
    // to finish still runs; the module then goes when this thread is done with it.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&threadMain),
                       &module);
    start.function(start.argument);
    if (module != nullptr) {
        FreeLibraryAndExitThread(module, 0);
    }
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

void VisualPlatformThread::releaseCallingThread() {
    // The module's TLS callbacks, as the loader calls them when a thread ends: the threads
    // library's frees the thread's record, the runtime's ends the thread's thread-local data.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&threadMain), &module)) {
        return;
    }
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (entry.VirtualAddress == 0) {
        return;
    }
    const auto* directory = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
    // The callbacks' addresses are already relocated, like every address in the directory.
    auto* const* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK const*>(directory->AddressOfCallBacks);
    for (; callback != nullptr && *callback != nullptr; ++callback) {
        (*callback)(module, DLL_THREAD_DETACH, nullptr);
    }
}

void VisualPlatformThread::leave() {
    // Nothing to do: the thread holds its module, and closing our handle does not end it.
}

bool VisualPlatformThread::abandon() {
    if (!hasEnded()) {
        TerminateThread(native->handle, 0);
    }
    return true;
}

} // namespace Vavavo
