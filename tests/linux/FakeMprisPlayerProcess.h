#pragma once

#include <string>
#include <sys/types.h>

/// A FakeMprisPlayer in a child process (dararizud_fake_mpris_player), for a player that belongs to
/// another process than the reader's. The child ends when this object goes.
class FakeMprisPlayerProcess {
public:
    FakeMprisPlayerProcess(const std::string& busName, const std::string& metadata);
    ~FakeMprisPlayerProcess();
    FakeMprisPlayerProcess(const FakeMprisPlayerProcess&) = delete;
    FakeMprisPlayerProcess& operator=(const FakeMprisPlayerProcess&) = delete;

    /// "ready" once the child owns its name; otherwise what went wrong.
    const std::string& status() const { return reply; }

private:
    pid_t child = -1;
    int input = -1;
    std::string reply;
};
