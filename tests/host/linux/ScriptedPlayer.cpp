/*
 * Runs the player program as a child with its standard input and output on two pipes, and talks to
 * it in strict turns: one command line out, one answer line back. The constructor reads the
 * child's first line as the status, so "ready" is used up before the first tell(). The destructor
 * closes the pipes before it waits, because the end of its input is what makes the child quit.
 */
#include "ScriptedPlayer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

ScriptedPlayer::ScriptedPlayer(const std::string& identity) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 0 and 1 stay
    // open. A child holding the writing end of its own input would never see it end.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        started = "no pipe";
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        started = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::string program = DARARIZUD_SCRIPTED_PLAYER_PATH;
    std::vector<char*> arguments = {program.data(), const_cast<char*>(identity.c_str()), nullptr};
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the child's writing end still open here, readLine would block forever after the child
    // died.
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
    if (spawned != 0) {
        child = -1;
        started = "cannot start " + program;
        return;
    }
    started = readLine();
}

ScriptedPlayer::~ScriptedPlayer() {
    if (input >= 0) {
        close(input);
    }
    if (output >= 0) {
        close(output);
    }
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
}

std::string ScriptedPlayer::readLine() {
    std::string line;
    char c = 0;
    // One byte at a time, so nothing past the line break is taken. At end of file the line is what
    // has come so far.
    while (read(output, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

std::string ScriptedPlayer::tell(const std::string& command) {
    if (child <= 0) {
        return started;
    }
    const std::string line = command + "\n";
    if (write(input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return "cannot write to the player";
    }
    return readLine();
}

std::string ScriptedPlayer::calls() {
    const std::string reply = tell("calls");
    // 7 is the length of "calls: "; an error is passed on whole.
    return reply.rfind("calls: ", 0) == 0 ? reply.substr(7) : reply;
}
