#pragma once

#include <string>
#include <vector>

// The lines the plug-in wrote to the system log while a capture was open, as the system received
// them. Linux: the test program itself defines sendto (for datagrams to the log socket) and
// openlog/syslog/closelog, so calls of the code under test land here. Windows: no capture; tests
// that need one skip.
class LogCapture {
public:
    struct Line {
        std::string ident;
        int option;
        int facility;
        int priority;
        std::string text;
        std::string datagram; // as sent to the log socket; empty for a line written with syslog(3)
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static bool isAvailable();
    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    /// Whether nothing called openlog or closelog, which set the whole process's log settings
    /// (its host's), while the capture was open.
    bool leftSyslogSettingsAlone() const;
};
