// Linux log: one datagram per line to the system's log socket, in the traditional syslog format
// "<PRI>Mmm dd hh:mm:ss SOURCE[PID]: line", facility user, priority info. The plug-in is a guest
// in its host's process: openlog() and closelog() would change the ident, options and facility of
// the host's own lines, so they are never called. A line that the log does not take is lost, as
// syslog(3) loses it.
#include "Tools/VisualSystemLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace Vavavo {

namespace {

constexpr const char* kLogSocketPath = "/dev/log";

// The month of the timestamp in English whatever the host's locale, as the format requires.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string formatDatagram(const char* source, const char* line) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char header[96];
    std::snprintf(header, sizeof(header), "<%d>%s %2d %02d:%02d:%02d ", LOG_USER | LOG_INFO,
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string datagram = header;
    datagram += source;
    datagram += "[" + std::to_string(static_cast<long>(getpid())) + "]: ";
    datagram += line;
    return datagram;
}

sockaddr_un logAddress() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kLogSocketPath, sizeof(address.sun_path) - 1);
    return address;
}

bool sendDatagram(const std::string& datagram) {
    const int socketHandle = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) {
        return false;
    }
    const sockaddr_un address = logAddress();
    const ssize_t sent = sendto(socketHandle, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int sendError = errno;
    close(socketHandle);
    errno = sendError;
    return sent >= 0;
}

// Some systems keep a stream socket at the same place: one connection per line, ended by a zero.
bool sendOverStream(const std::string& datagram) {
    const int socketHandle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) {
        return false;
    }
    const sockaddr_un address = logAddress();
    const bool sent =
        connect(socketHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        send(socketHandle, datagram.c_str(), datagram.size() + 1, MSG_NOSIGNAL) >= 0;
    close(socketHandle);
    return sent;
}

} // namespace

bool VisualSystemLog::write(const char* source, const char* line) {
    // The caller's error code survives the write: it may be what the next line reports.
    const int savedError = errno;
    const std::string datagram = formatDatagram(source ? source : "", line ? line : "");
    bool written = sendDatagram(datagram);
    if (!written && errno == EPROTOTYPE) {
        written = sendOverStream(datagram);
    }
    errno = savedError;
    return written;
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
