/*
 * Starts a program with posix_spawnp and later signals and reaps it. The child field carries the
 * state: above 0 while there is a process to reap, -1 when the start failed or stop() has
 * collected the end.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputPath,
                           const std::string& errorPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.empty() ? "/dev/null" : errorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers borrow from arguments, which outlives the spawn call. The list must hold at
    // least the program, which is searched for in PATH.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        child = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // stop() also returns -1 for a death by signal, so child tells whether the process is still
    // there. SIGKILL cannot be caught, so the blocking wait ends.
    if (child > 0 && stop(SIGTERM, 5000) == -1 && child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

int ChildProcess::stop(int signal, int timeoutMS) {
    // Without this check, kill(-1, ...) would signal every process the user may signal.
    if (child <= 0) {
        return exitStatus;
    }
    kill(child, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    // After a timeout child is kept, so stop() can be called again.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitStatus;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
