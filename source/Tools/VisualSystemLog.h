#pragma once

#include <string>

namespace Vavavo {

/// The operating system's log and error texts. One implementation per platform:
/// Windows writes informational events of the event source; Linux sends syslog lines (tag = event
/// source with the process id, facility user, priority info) to the log socket itself, leaving the
/// process's own syslog settings (openlog) to the host.
class VisualSystemLog {
public:
    /// Writes one line under the given source. Returns false when the source could not be opened;
    /// the line is then lost. Any thread.
    static bool write(const char* source, const char* line);

    /// The calling thread's last operating-system error code (GetLastError or errno).
    static int lastErrorCode();

    /// The system's text for an error code, as the system gives it.
    static std::string errorText(int code);
};

} // namespace Vavavo
