/*
 * Starts the player program with its standard input and output on two pipes and waits for its
 * first line, which becomes the status. The input pipe is then held open for the life of the
 * object, and closing it is the signal for the child to end.
 */
#include "FakeMprisPlayerProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

FakeMprisPlayerProcess::FakeMprisPlayerProcess(const std::string& busName, const std::string& metadata) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the child from inheriting the pipe ends themselves; the copies made by
    // dup2 stay open. If the child held the writing end of its own input, it would never see that
    // input close.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        reply = "no pipe";
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        reply = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::string program = DARARIZUD_FAKE_MPRIS_PLAYER_PATH;
    std::vector<char*> arguments = {program.data(), const_cast<char*>(busName.c_str()),
                                    const_cast<char*>(metadata.c_str()), nullptr};
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the writing end closed, a child that dies early ends the read loop
    // below instead of leaving it waiting.
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    if (spawned != 0) {
        child = -1;
        close(fromChild[0]);
        reply = "cannot start " + program;
        return;
    }
    char c = 0;
    while (read(fromChild[0], &c, 1) == 1 && c != '\n') {
        reply += c;
    }
    close(fromChild[0]);
}

FakeMprisPlayerProcess::~FakeMprisPlayerProcess() {
    if (input >= 0) {
        // This has to come before waitpid: the child runs until its input closes, so the wait
        // would otherwise not end.
        close(input);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
}
