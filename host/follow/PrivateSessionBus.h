#pragma once

#include <memory>
#include <string>

namespace DararizudHost {

/// A session bus of the host's own for shows that run by the frame clock rather than in real time
/// (renders, headless shows): the host's player and the plug-in meet on it, so the lyrics reach the
/// plug-in whether or not the desktop has a bus, and no program on the desktop's bus sees a player
/// whose position races ahead. Linux: a dbus-daemon the host starts on a socket in a folder of its own
/// and ends (it also ends with the host); Windows has no bus to give (the plug-in asks the player's
/// automation server there) and start() fails without a reason.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    /// Ends the bus (stop).
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    /// Starts the bus and points the process's DBUS_SESSION_BUS_ADDRESS to it. False with the reason
    /// (empty where the platform has no bus). Call it before any thread of the show reads the
    /// environment.
    bool start(std::string& error);
    /// Ends the bus, removes its folder and gives DBUS_SESSION_BUS_ADDRESS back its value of before.
    /// Safe to call more than once; call it once the show's threads have ended.
    void stop();
    /// The bus's address, "" when it is not running.
    std::string address() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace DararizudHost
