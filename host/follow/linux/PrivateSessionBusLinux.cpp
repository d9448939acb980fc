// Linux: a dbus-daemon of the host's own, with a configuration of its own (one socket in a private
// folder, no service activation, everything allowed for the user it runs as: the socket's folder is
// the user's alone). It runs in a process group of its own, so that Ctrl+C in the terminal reaches only
// the host, which then finishes its show on the bus; it dies with the host's thread that started it
// (PR_SET_PDEATHSIG), so even a killed host leaves no daemon behind.
#include "follow/PrivateSessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace DararizudHost {

namespace {

// The timeout message in start() spells this value out as "5 s", so change both together.
constexpr int kStartTimeoutMS = 5000;
constexpr int kStopTimeoutMS = 2000;

/// Characters that need no escaping in a bus address, an XML text or a file name.
bool isPlainPath(const std::string& path) {
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '_' || c == '-' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return !path.empty();
}

/// The program's path through PATH, found before the fork (the child may only exec).
std::string programPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

std::string systemError(const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
}

} // namespace

// What a running bus needs for its undoing. A non-empty address means that start() succeeded and
// changed the environment; daemon > 0 means there is a child still to be reaped; folder holds the
// configuration, the socket and the daemon's messages.
struct PrivateSessionBus::Native {
    pid_t daemon = -1;
    std::string folder;
    std::string address;
    bool hadAddress = false;
    std::string previousAddress;

    // Asks with SIGTERM, then looks every 5 ms for up to 2 s whether the child has ended, and only
    // then kills it and waits without a limit. waitpid also reaps the child, so no zombie stays.
    // Resetting daemon to -1 makes a second call do nothing and keeps a recycled process number
    // from being signalled.
    void endDaemon() {
        if (daemon <= 0) {
            return;
        }
        kill(daemon, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMS);
        int status = 0;
        while (waitpid(daemon, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(daemon, SIGKILL);
                waitpid(daemon, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        daemon = -1;
    }

    // Clearing the name makes a repeated call harmless. Errors are dropped, since a leftover
    // folder must not fail a stop or hide the reason of a failed start.
    void removeFolder() {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            folder.clear();
        }
    }
};

PrivateSessionBus::PrivateSessionBus() : native(std::make_unique<Native>()) {}

PrivateSessionBus::~PrivateSessionBus() {
    stop();
}

// Makes the folder, writes the configuration, forks the daemon, waits for its address and only
// then changes the environment. A failure on the way undoes the earlier steps and fills error, so
// start() can be called again; a call while the bus runs returns true at once.
bool PrivateSessionBus::start(std::string& error) {
    if (!native->address.empty()) {
        return true;
    }
    const std::string daemonPath = programPath("dbus-daemon");
    if (daemonPath.empty()) {
        error = "cannot start a session bus of its own: there is no dbus-daemon program";
        return false;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Falls back to /tmp when the variable is unset or holds a character that would need escaping,
    // and below also when the folder is missing or not writable.
    std::string base = runtime != nullptr && isPlainPath(runtime) ? runtime : "/tmp";
    struct stat info {};
    if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access(base.c_str(), W_OK) != 0) {
        base = "/tmp";
    }
    std::string folderTemplate = base + "/dararizud-bus-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer with its own terminating
    // zero. It creates the folder with access for this user alone.
    std::vector<char> folderName(folderTemplate.begin(), folderTemplate.end());
    folderName.push_back('\0');
    if (mkdtemp(folderName.data()) == nullptr) {
        error = "cannot start a session bus of its own: " +
                systemError(("cannot make a folder in " + base).c_str());
        return false;
    }
    native->folder = folderName.data();
    const std::string configPath = native->folder + "/bus.conf";
    {
        // The stream lives in a block of its own so that the file is flushed and closed before the
        // daemon is started to read it.
        std::ofstream config(configPath, std::ios::binary);
        config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:path="
               << native->folder
               << "/socket</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n";
        if (!config) {
            error = "cannot start a session bus of its own: cannot write " + configPath;
            native->removeFolder();
            return false;
        }
    }

    int addressPipe[2];
    // With close-on-exec on both ends the daemon inherits neither by accident; the child passes on
    // just descriptor 3.
    if (pipe2(addressPipe, O_CLOEXEC) != 0) {
        error = "cannot start a session bus of its own: " + systemError("no pipe");
        native->removeFolder();
        return false;
    }
    // The strings for the child are built before the fork, because allocating memory in the child
    // could deadlock if another thread held the allocator's lock.
    const std::string configArgument = "--config-file=" + configPath;
    const std::string messagesPath = native->folder + "/messages.txt";
    // The 3 in --print-address is the descriptor that the child sets up below; the two must agree.
    // The pointers refer to strings that live until this method returns.
    const char* const arguments[] = {daemonPath.c_str(),     "--nofork",          "--nopidfile",
                                     configArgument.c_str(), "--print-address=3", nullptr};
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe after a fork from here on.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended between fork and prctl, the death signal would never come. The
        // parent's number has changed by then, so the child gives up.
        if (getppid() != parent) {
            _exit(127);
        }
        setpgid(0, 0);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) {
            dup2(nothing, 0);
        }
        // Its chatter (such as a file limit root may not raise) into its folder, told only when it fails.
        const int messages = open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (messages >= 0) {
            dup2(messages, 2);
        }
        // dup2 onto itself keeps the close-on-exec flag: clear it then.
        if (addressPipe[1] == 3 ? fcntl(3, F_SETFD, 0) < 0 : dup2(addressPipe[1], 3) < 0) {
            _exit(127);
        }
        execv(arguments[0], const_cast<char* const*>(arguments));
        // Reached only when execv fails. Exiting closes the child's end of the pipe, which the
        // parent sees as an end without an address.
        _exit(127);
    }
    // The parent must give up its copy of the writing end, or read() would never report the end of
    // the pipe after the daemon dies.
    close(addressPipe[1]);
    if (child < 0) {
        close(addressPipe[0]);
        error = "cannot start a session bus of its own: " + systemError("cannot start dbus-daemon");
        native->removeFolder();
        return false;
    }
    native->daemon = child;

    // The daemon writes its address once it listens; it closes the pipe when it fails.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMS);
    bool timedOut = false;
    // The address may arrive in pieces, so they are collected up to the first newline. The
    // deadline is fixed before the loop, so interrupted calls and partial reads don't lengthen the
    // wait.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{addressPipe[0], POLLIN, 0};
        // With no time left poll is skipped, since a negative timeout would make it wait for ever;
        // the 0 then counts as a timeout.
        const int ready = left.count() > 0 ? poll(&readable, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[256];
        const ssize_t count = read(addressPipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        line.append(buffer, size_t(count));
    }
    close(addressPipe[0]);
    const size_t end = line.find('\n');
    if (end == std::string::npos || line.rfind("unix:", 0) != 0) {
        // The daemon is ended before its messages are read, so that the file is complete, and the
        // folder goes after that, since the file lies in it.
        native->endDaemon();
        std::ifstream messagesFile(messagesPath);
        std::string message;
        for (std::string next; std::getline(messagesFile, next);) {
            // Keeps the last line that isn't empty as the reason to report.
            message = next.empty() ? message : next;
        }
        native->removeFolder();
        error = std::string("cannot start a session bus of its own: dbus-daemon ") +
                (timedOut ? "gave no address in 5 s" : "ended without an address") +
                (message.empty() ? "" : " (" + message + ")");
        return false;
    }
    native->address = line.substr(0, end);
    const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Tells an unset variable from an empty one, so that stop() can restore exactly what was
    // there.
    native->hadAddress = previous != nullptr;
    native->previousAddress = previous != nullptr ? previous : "";
    // From here on sessionBusAddress() and whatever else reads the variable in this process, or
    // inherits it, finds this bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", native->address.c_str(), 1);
    return true;
}

// Restores the environment first, so that nobody is sent to a bus that is going away, then ends
// the daemon, and last removes the folder with its socket. Without a running bus it does nothing,
// so the destructor may follow an explicit stop.
void PrivateSessionBus::stop() {
    if (native->address.empty() && native->daemon <= 0) {
        return;
    }
    if (!native->address.empty()) {
        if (native->hadAddress) {
            setenv("DBUS_SESSION_BUS_ADDRESS", native->previousAddress.c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        native->address.clear();
    }
    native->endDaemon();
    native->removeFolder();
}

std::string PrivateSessionBus::address() const {
    return native->address;
}

} // namespace DararizudHost
