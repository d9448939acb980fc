#pragma once

#include <string>
#include <sys/types.h>

/// A session bus of the test's own: a dbus-daemon started for it and ended with it. The test
/// process's DBUS_SESSION_BUS_ADDRESS points to it meanwhile, and so do the programs it starts.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address.empty(); }
    const std::string& failure() const { return problem; }

private:
    pid_t daemon = -1;
    std::string address;
    std::string problem;
};
