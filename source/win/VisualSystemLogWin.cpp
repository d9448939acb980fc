// Windows log: one informational event of the plug-in's event source per line
// (category 0, event id 0, one insertion string, no data, no user SID).
#include "Tools/VisualSystemLog.h"

#include <windows.h>

namespace Vavavo {

bool VisualSystemLog::write(const char* source, const char* line) {
    HANDLE eventSource = RegisterEventSourceA(nullptr, source);
    if (eventSource == nullptr) {
        return false;
    }
    const char* strings[1] = {line};
    ReportEventA(eventSource, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(eventSource);
    return true;
}

int VisualSystemLog::lastErrorCode() {
    return static_cast<int>(GetLastError());
}

std::string VisualSystemLog::errorText(int code) {
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&message), 0, nullptr);
    std::string text;
    if (length != 0 && message != nullptr) {
        text.assign(message, length);
    }
    if (message != nullptr) {
        LocalFree(message);
    }
    return text;
}

} // namespace Vavavo
