// Linux settings window: our program "dararizud-settings" beside the plug-in, started with one end of
// a socket pair as its standard input and output. It reads the state, shows the pages with its own
// toolkit in its own process (a toolkit in the host's process could clash with the host's own and
// its main loop), and writes one line per change, which poll() reads without waiting and applies on
// the host's thread; after a change it sends "status TEXT" when the line that says whether the
// preferences could be saved has changed. A program that crashes or is killed leaves at most a partial line,
// which is dropped: every change it completed was applied and saved when its line arrived.
#include "VisualSettingsSheet.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualSettingsChange.h"
#include "VisualSettingsController.h"
#include "VisualSettingsState.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\linux\\VisualSettingsSheetLinux";
constexpr const char* kProgramName = "dararizud-settings";
// A line longer than any change can be is not one: it is dropped whole.
constexpr size_t kMaxLineLength = 1024;
// How long clean-up lets the program end on its own before ending it.
constexpr auto kCloseWait = std::chrono::milliseconds(1000);

struct Sheet {
    pid_t process = -1;
    int socket = -1;
    std::string received;
    bool droppingLine = false;
    std::string unsent;
    /// The status line the program shows.
    std::string status;
};

Sheet& sheet() {
    static Sheet instance;
    return instance;
}

std::string& programOverride() {
    static std::string path;
    return path;
}

void anchor() {}

// The program beside this library.
std::string programPath() {
    if (!programOverride().empty()) {
        return programOverride();
    }
    Dl_info module = {};
    if (dladdr(reinterpret_cast<void*>(&anchor), &module) == 0 || module.dli_fname == nullptr) {
        return kProgramName;
    }
    std::string path = module.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(kProgramName) : path.substr(0, slash + 1) + kProgramName;
}

// Reaps the program when it has ended; true once it has (or was never ours to wait for).
bool reap(bool wait) {
    Sheet& state = sheet();
    if (state.process <= 0) {
        return true;
    }
    int status = 0;
    const pid_t done = waitpid(state.process, &status, wait ? 0 : WNOHANG);
    if (done == 0) {
        return false;
    }
    // ECHILD: a host that reaps every child itself got there first.
    state.process = -1;
    return true;
}

void closeSocket() {
    Sheet& state = sheet();
    if (state.socket >= 0) {
        close(state.socket);
        state.socket = -1;
    }
    state.received.clear();
    state.droppingLine = false;
    state.unsent.clear();
    state.status.clear();
}

// Tells the program a new status line (whether the preferences could be saved).
void sendStatus() {
    Sheet& state = sheet();
    const std::string status = VisualSettingsController::getSaveStatus();
    if (status != state.status) {
        state.status = status;
        state.unsent += "status " + status + "\n";
    }
}

// Sends what is waiting without blocking; MSG_NOSIGNAL, so a program that has gone raises no SIGPIPE
// in the host.
void flush() {
    Sheet& state = sheet();
    while (state.socket >= 0 && !state.unsent.empty()) {
        const ssize_t sent =
            send(state.socket, state.unsent.data(), state.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            state.unsent.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                state.unsent.clear();
            }
            return;
        }
    }
}

void applyLine(const std::string& line) {
    VisualSettingsChange change;
    if (!VisualSettingsChange::fromLine(line, change)) {
        VisualErrorHandling::writeLogFormat("Warn: the settings window sent a line that is no setting (%zu "
                                            "bytes) in file: %s (line: %d) [%s])",
                                            line.size(), kSourcePath, __LINE__,
                                            "Vavavo::VisualSettingsSheet::poll");
        return;
    }
    VisualSettingsController::apply(change);
    sendStatus();
}

void take(const char* bytes, size_t count) {
    Sheet& state = sheet();
    for (size_t at = 0; at < count; ++at) {
        const char c = bytes[at];
        if (c == '\n') {
            if (!state.droppingLine) {
                applyLine(state.received);
            }
            state.received.clear();
            state.droppingLine = false;
        } else if (!state.droppingLine) {
            state.received.push_back(c);
            if (state.received.size() > kMaxLineLength) {
                VisualErrorHandling::writeLogFormat("Warn: the settings window sent a line longer than %zu "
                                                    "bytes in file: %s (line: %d) [%s])",
                                                    kMaxLineLength, kSourcePath, __LINE__,
                                                    "Vavavo::VisualSettingsSheet::poll");
                state.received.clear();
                state.droppingLine = true;
            }
        }
    }
}

} // namespace

bool VisualSettingsSheet::open(const VisualSettingsState& state, void* hostWindow) {
    Sheet& current = sheet();
    if (isOpen()) {
        current.unsent += "raise\n";
        flush();
        return true;
    }
    reap(false);
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        VisualErrorHandling::writeLogFormat(
            "Err: no socket pair for the settings window (errno %d) in file: %s "
            "(line: %d) [%s])",
            errno, kSourcePath, __LINE__, "Vavavo::VisualSettingsSheet::open");
        return false;
    }
    const std::string path = programPath();
    char windowArgument[32] = {};
    std::snprintf(windowArgument, sizeof(windowArgument), "0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hostWindow)));
    std::string pathArgument = path;
    std::string optionArgument = "--transient-for";
    char* arguments[] = {pathArgument.data(), hostWindow != nullptr ? optionArgument.data() : nullptr,
                         hostWindow != nullptr ? windowArgument : nullptr, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's end becomes its standard input and output (dup2 clears close-on-exec).
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The host may block or ignore signals; the program starts with the defaults.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t process = -1;
    const int spawned = posix_spawn(&process, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        VisualErrorHandling::writeLogFormat(
            "Err: the settings window %s could not be started (%s) in file: %s "
            "(line: %d) [%s])",
            path.c_str(), std::strerror(spawned), kSourcePath, __LINE__, "Vavavo::VisualSettingsSheet::open");
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    closeSocket();
    current.process = process;
    current.socket = ends[0];
    current.unsent = state.toText();
    sendStatus();
    flush();
    return true;
}

bool VisualSettingsSheet::isOpen() {
    return sheet().socket >= 0;
}

void VisualSettingsSheet::poll() {
    Sheet& state = sheet();
    if (state.socket < 0) {
        reap(false);
        return;
    }
    flush();
    char buffer[4096];
    for (;;) {
        const ssize_t count = recv(state.socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count > 0) {
            take(buffer, static_cast<size_t>(count));
            flush();
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // Closed (or broken): the window is gone; a partial last line is dropped.
        closeSocket();
        reap(false);
        return;
    }
}

void VisualSettingsSheet::dispose() {
    Sheet& state = sheet();
    if (state.socket >= 0) {
        // Changes the user made up to now still count.
        poll();
    }
    // The end of its input tells the program to close its window.
    closeSocket();
    if (state.process <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
    while (!reap(false) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (state.process > 0) {
        kill(state.process, SIGKILL);
        reap(true);
    }
}

void VisualSettingsSheet::setProgramForTesting(const std::string& path) {
    programOverride() = path;
}

} // namespace Vavavo
