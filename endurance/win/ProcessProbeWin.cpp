// Windows: memory from GetProcessMemoryInfo, kernel handles from GetProcessHandleCount, GDI and USER
// objects from GetGuiResources, threads from a Toolhelp snapshot.
#include "ProcessProbe.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

namespace DararizudEndurance {

namespace {

// Returns -1 when the snapshot cannot be made, which sampleSelf turns into an error. A thread
// snapshot covers the whole system whatever process id is passed, so the owner of each entry has
// to be compared with pid.
int64_t countThreads(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int64_t count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == pid) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

// Wine answers GetProcessHandleCount with 0: count the handle values that name an object instead.
int64_t probeHandles() {
    int64_t count = 0;
    // Handle values are multiples of four, so this tries 16383 candidates, from 4 to 65532.
    // Handles above that range are not counted.
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}

} // namespace

// The order here must match the order of sample.values in sampleSelf, as the two lists are tied
// together by position alone. The flag is true for the amounts in KiB and false for the plain
// counts. The list is static, so the returned reference stays valid.
const std::vector<ProcessMeasure>& ProcessProbe::measures() {
    static const std::vector<ProcessMeasure> list = {{"working-set", "KiB", true}, {"private", "KiB", true},
                                                     {"handles", "", false},       {"gdi", "", false},
                                                     {"user", "", false},          {"threads", "", false}};
    return list;
}

// Fills the values only once every call that can report failure has succeeded; otherwise it
// returns false with the reason in error and leaves the sample as it was. The cycle number in
// sample.at is the caller's to set.
bool ProcessProbe::sampleSelf(ProcessSample& sample, std::string& error) {
    HANDLE self = GetCurrentProcess();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    // The size passed tells Windows that the extended structure is meant, so that PrivateUsage is
    // filled in as well.
    if (!GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory))) {
        error = "GetProcessMemoryInfo failed: error " + std::to_string(GetLastError());
        return false;
    }
    DWORD handles = 0;
    if (!GetProcessHandleCount(self, &handles)) {
        error = "GetProcessHandleCount failed: error " + std::to_string(GetLastError());
        return false;
    }
    // A running process holds some handles, so 0 is taken as no answer rather than as a count.
    if (handles == 0) {
        handles = static_cast<DWORD>(probeHandles());
    }
    // Wine leaves PrivateUsage at 0; its PagefileUsage holds the committed private bytes.
    const SIZE_T privateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    const int64_t threads = countThreads(GetCurrentProcessId());
    if (threads < 0) {
        error = "CreateToolhelp32Snapshot failed: error " + std::to_string(GetLastError());
        return false;
    }
    // Bytes become whole KiB by division that rounds down: 10000000 bytes give 9765.
    sample.values = {static_cast<int64_t>(memory.WorkingSetSize / 1024),
                     static_cast<int64_t>(privateBytes / 1024),
                     static_cast<int64_t>(handles),
                     static_cast<int64_t>(GetGuiResources(self, GR_GDIOBJECTS)),
                     static_cast<int64_t>(GetGuiResources(self, GR_USEROBJECTS)),
                     threads};
    return true;
}

// Compares by file name only, with the folder cut off at the last slash of either kind, so another
// loaded module of the same name would match too. GetModuleHandleA does not raise the module's
// reference count, so asking repeatedly does not keep the plug-in loaded.
bool ProcessProbe::isLibraryLoaded(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return GetModuleHandleA(name.c_str()) != nullptr;
}

} // namespace DararizudEndurance
