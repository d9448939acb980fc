// Linux log: syslog(3) lines with the event source as ident, facility user, priority info.
// Opened and closed per line, as the Windows event source is registered and deregistered,
// so that a host's own openlog() is disturbed for as short a time as possible.
#include "Tools/VisualSystemLog.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace Vavavo {

namespace {
// openlog/closelog change process-wide state: two threads logging at once must not close
// each other's ident in the middle of a line.
std::mutex& syslogMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

bool VisualSystemLog::write(const char* source, const char* line) {
    std::lock_guard<std::mutex> guard(syslogMutex());
    openlog(source, LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", line);
    closelog();
    return true;
}

int VisualSystemLog::lastErrorCode() {
    return errno;
}

std::string VisualSystemLog::errorText(int code) {
    char buffer[256] = {0};
    // GNU strerror_r returns the text, which may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    return text ? std::string(text) : std::string();
}

} // namespace Vavavo
