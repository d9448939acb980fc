#pragma once

namespace Vavavo {

/// Writes the plug-in's log lines to the operating system's log. Nothing is shown to the user
/// and logging never fails visibly. Any thread may call it at any time.
class VisualErrorHandling {
public:
    /// Writes one line as it is.
    static void writeLog(const char* text);

    /// Formats a line with the C formatting rules, then writes it.
    static void writeLogFormat(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    /// Writes "<operation> failed with error <code>: <system text>" for the thread's last error.
    static void writeLastError(const char* operationName);
};

} // namespace Vavavo
