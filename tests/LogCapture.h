#pragma once

#include <string>
#include <vector>

// The lines the plug-in wrote to the system log while a capture was open, as the system received
// them. Linux: the test program itself defines openlog/syslog/closelog, so calls of the code under
// test land here. Windows: no capture; tests that need one skip.
class LogCapture {
public:
    struct Line {
        std::string ident;
        int option;
        int facility;
        int priority;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static bool isAvailable();
    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    /// Whether every line was written between an open and a close of the log.
    bool openedAndClosedPerLine() const;
};
