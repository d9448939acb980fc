// Defines the syslog(3) functions in the test program so that the code under test, linked in or
// loaded with dlopen, writes to this capture instead of the system's log.
#include "LogCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace {

struct CaptureState {
    std::mutex mutex;
    bool capturing = false;
    bool open = false;
    bool balanced = true;
    std::string ident;
    int option = 0;
    int facility = 0;
    std::vector<LogCapture::Line> lines;
};

CaptureState& state() {
    static CaptureState captured;
    return captured;
}

} // namespace

extern "C" void openlog(const char* ident, int option, int facility) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.open) {
        s.balanced = false;
    }
    s.open = true;
    s.ident = ident ? ident : "";
    s.option = option;
    s.facility = facility;
}

extern "C" void closelog(void) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.open = false;
}

extern "C" void syslog(int priority, const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.capturing) {
        return;
    }
    if (!s.open) {
        s.balanced = false;
    }
    s.lines.push_back({s.ident, s.option, s.facility, priority, buffer});
}

LogCapture::LogCapture() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.capturing = true;
    s.balanced = true;
    s.lines.clear();
}

LogCapture::~LogCapture() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.capturing = false;
}

bool LogCapture::isAvailable() {
    return true;
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.lines;
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) {
        result.push_back(line.text);
    }
    return result;
}

bool LogCapture::openedAndClosedPerLine() const {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.balanced && !s.open;
}
