// Captures the plug-in's log lines inside the test program: it defines sendto(2) so that the
// datagrams the code under test (linked in, or loaded with dlopen) sends to the system's log
// socket land here; every other datagram goes on to the C library. It also defines the syslog(3)
// functions, to notice any call that would change the host's own log settings, and to keep the
// lines written through them.
#include "LogCapture.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr const char* kLogSocketPath = "/dev/log";

struct CaptureState {
    std::mutex mutex;
    bool capturing = false;
    bool settingsTouched = false;
    std::string ident;
    int option = 0;
    int facility = 0;
    std::vector<LogCapture::Line> lines;
};

CaptureState& state() {
    static CaptureState captured;
    return captured;
}

bool isLogSocket(const sockaddr* address, socklen_t length) {
    if (address == nullptr || length <= offsetof(sockaddr_un, sun_path) || address->sa_family != AF_UNIX) {
        return false;
    }
    const auto* unixAddress = reinterpret_cast<const sockaddr_un*>(address);
    const size_t pathLength = strnlen(unixAddress->sun_path, length - offsetof(sockaddr_un, sun_path));
    return std::string(unixAddress->sun_path, pathLength) == kLogSocketPath;
}

// "<PRI>Mmm dd hh:mm:ss TAG[PID]: text"; fields that do not parse stay empty or 0.
LogCapture::Line parseDatagram(const std::string& datagram) {
    LogCapture::Line line{};
    line.datagram = datagram;
    const size_t close = datagram.find('>');
    if (datagram.empty() || datagram[0] != '<' || close == std::string::npos) {
        line.text = datagram;
        return line;
    }
    const int pri = std::atoi(datagram.substr(1, close - 1).c_str());
    line.facility = pri & LOG_FACMASK;
    line.priority = pri & LOG_PRIMASK;
    constexpr size_t kTimestampLength = 16; // "Mmm dd hh:mm:ss "
    const size_t tagStart = close + 1 + kTimestampLength;
    const size_t colon = datagram.find(": ", tagStart);
    if (tagStart > datagram.size() || colon == std::string::npos) {
        return line;
    }
    std::string tag = datagram.substr(tagStart, colon - tagStart);
    const size_t bracket = tag.find('[');
    if (bracket != std::string::npos && tag.back() == ']') {
        if (std::atol(tag.substr(bracket + 1).c_str()) == static_cast<long>(getpid())) {
            line.option |= LOG_PID;
        }
        tag.resize(bracket);
    }
    line.ident = tag;
    line.text = datagram.substr(colon + 2);
    return line;
}

} // namespace

extern "C" ssize_t sendto(int socketHandle, const void* buffer, size_t length, int flags,
                          const sockaddr* address, socklen_t addressLength) {
    if (!isLogSocket(address, addressLength)) {
        using SendTo = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
        static const auto next = reinterpret_cast<SendTo>(dlsym(RTLD_NEXT, "sendto"));
        return next(socketHandle, buffer, length, flags, address, addressLength);
    }
    // The system's log never sees a test's lines.
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.capturing) {
        s.lines.push_back(parseDatagram(std::string(static_cast<const char*>(buffer), length)));
    }
    return static_cast<ssize_t>(length);
}

extern "C" void openlog(const char* ident, int option, int facility) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.settingsTouched = s.settingsTouched || s.capturing;
    s.ident = ident ? ident : "";
    s.option = option;
    s.facility = facility;
}

extern "C" void closelog(void) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.settingsTouched = s.settingsTouched || s.capturing;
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
    s.lines.push_back({s.ident, s.option, s.facility, priority, buffer, std::string()});
}

LogCapture::LogCapture() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.capturing = true;
    s.settingsTouched = false;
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

bool LogCapture::leftSyslogSettingsAlone() const {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return !s.settingsTouched;
}
