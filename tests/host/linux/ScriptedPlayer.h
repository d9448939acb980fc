#pragma once

#include <string>
#include <sys/types.h>

/// A media player on the session bus in a process of its own (dararizud_scripted_player), driven
/// by the test: the names it owns, the properties it announces or changes in silence, its seeks,
/// and the methods called on it. Ended when the object goes.
class ScriptedPlayer {
public:
    explicit ScriptedPlayer(const std::string& identity);
    ~ScriptedPlayer();
    ScriptedPlayer(const ScriptedPlayer&) = delete;
    ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;

    /// "ready" once it serves its object; otherwise what went wrong.
    const std::string& status() const { return started; }

    /// One command (see ScriptedPlayerMain.cpp) and its answer ("ok" when it went well).
    std::string tell(const std::string& command);
    bool own(const std::string& busName) { return tell("name " + busName) == "ok"; }
    /// Changes the player's properties and announces them in one PropertiesChanged.
    bool announce(const std::string& properties) { return tell("set " + properties) == "ok"; }
    /// The methods called since the last time ("PlayPause; Seek 10000000").
    std::string calls();

private:
    pid_t child = -1;
    int input = -1;
    int output = -1;
    std::string started;
    std::string readLine();
};
