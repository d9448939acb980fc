#pragma once

#include <cstddef>
#include <string>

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

    /// Longest piece of outside text a log line quotes.
    static constexpr size_t kExcerptLength = 24;
    /// Outside text fit for a log line: its first kExcerptLength bytes, anything but printable ASCII
    /// shown as "?", and "..." when it was longer.
    static std::string excerpt(const std::string& text);
};

} // namespace Vavavo
