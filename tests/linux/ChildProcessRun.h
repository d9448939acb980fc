#pragma once

// Runs part of a test in a child process of its own (fork), for what the test program's own process
// must not do or see: mounts in a mount namespace of the child's own (a tiny or a read-only file
// system where a folder was), or several writers at once. The child's text comes back through a pipe;
// a child that has not ended within the time is killed.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

struct ChildRun {
    bool ended = false; ///< ended on its own, with exit status 0
    std::string output; ///< what the body returned
};

inline ChildRun runInChild(const std::function<std::string()>& body, int seconds = 20) {
    ChildRun run;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string text = body();
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t count = write(ends[1], text.data() + written, text.size() - written);
            if (count <= 0) {
                break;
            }
            written += static_cast<size_t>(count);
        }
        _exit(0);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wait = {ends[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const ssize_t count = read(ends[0], buffer, sizeof(buffer));
        if (count <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<size_t>(count));
    }
    close(ends[0]);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        poll(nullptr, 0, 1);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

/// In a child: a file system of the child's own at folder (a tmpfs of the given size), so that it can
/// be filled or made read-only without touching anyone else's. Empty on success, else why not.
inline std::string mountPrivateFolder(const std::string& folder, size_t kilobytes) {
    if (unshare(CLONE_NEWNS) != 0) {
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("mounts cannot be made private: ") + std::strerror(errno);
    }
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("no tmpfs: ") + std::strerror(errno);
    }
    return std::string();
}

/// In a child, after mountPrivateFolder: the folder's file system read-only or writable again.
inline bool remountPrivateFolder(const std::string& folder, bool readOnly) {
    return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
}
