/*
 * Starts a forked dbus-daemon, reads its address and process id through a pipe, and exports the
 * address to this process; destruction signals the daemon by that id and clears the variable.
 */
#include "PrivateBus.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

PrivateBus::PrivateBus() {
    std::FILE* pipe = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>&1", "r");
    if (pipe == nullptr) {
        problem = "cannot run dbus-daemon";
        return;
    }
    char line[512] = {};
    char pidLine[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr &&
                      std::fgets(pidLine, sizeof pidLine, pipe) != nullptr;
    pclose(pipe);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // As stderr shares the pipe, the first line may be an error message: only a text beginning
    // with unix: is taken as an address, anything else goes into the failure.
    if (!read || text.rfind("unix:", 0) != 0) {
        problem = "dbus-daemon did not start: " + text;
        return;
    }
    daemon = static_cast<pid_t>(std::atoi(pidLine));
    address = text;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

PrivateBus::~PrivateBus() {
    if (daemon > 0) {
        kill(daemon, SIGTERM); // a forked daemon is no child of ours: nothing to wait for
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
