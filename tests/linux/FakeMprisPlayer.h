#pragma once

#include <memory>
#include <string>

/// A media player on the session bus for the lyrics reader's tests: owns a bus name and answers
/// Metadata of org.mpris.MediaPlayer2.Player on /org/mpris/MediaPlayer2 with the dictionary it was
/// given, from a thread of its own, so that a reader in the same process gets its answer.
class FakeMprisPlayer {
public:
    /// metadata: an a{sv} in GVariant text form, such as "{'xesam:asText': <'la la'>}".
    /// exportObject false: the name is owned, but nothing answers on the player's path.
    FakeMprisPlayer(const std::string& busName, const std::string& metadata, bool exportObject = true);
    ~FakeMprisPlayer();
    FakeMprisPlayer(const FakeMprisPlayer&) = delete;
    FakeMprisPlayer& operator=(const FakeMprisPlayer&) = delete;

    /// Whether the player owns its name and answers; otherwise why not.
    bool isReady() const { return problem.empty(); }
    const std::string& failure() const { return problem; }

private:
    struct Native;
    std::unique_ptr<Native> native;
    std::string problem;
};
