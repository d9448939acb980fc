#pragma once

#include "follow/FollowSource.h"

#include <memory>
#include <string>
#include <vector>

namespace DararizudHost {

/// Follows a media player on the session bus (MPRIS): finds the org.mpris.MediaPlayer2.* players
/// of other processes, picks one (the one named, else the one that plays, else the one seen last),
/// and keeps its status, track and position as a FollowedState. The bus is served by a thread of
/// its own with a private connection, so that taking the state never waits for the bus. Linux
/// only; elsewhere start() fails.
class MprisFollower : public FollowSource {
public:
    struct Settings {
        /// Follows only this player: the end of its bus name (after "org.mpris.MediaPlayer2.",
        /// such as "vlc", which also matches "vlc.instance42") or its Identity.
        std::string wantedPlayer;
        /// Bus names never followed (besides the players of this process, always left out).
        std::vector<std::string> ignoredNames;
    };

    /// Whether the platform has a session bus to follow players on.
    static bool isAvailable();
    /// The clock of FollowedState::positionReadAtMS: a steady clock in milliseconds.
    static int64_t steadyNowMS();

    explicit MprisFollower(Settings settings);
    ~MprisFollower() override;
    MprisFollower(const MprisFollower&) = delete;
    MprisFollower& operator=(const MprisFollower&) = delete;

    /// Connects to the session bus and looks for players; false with the reason when there is no
    /// bus.
    bool start(std::string& error);
    /// Ends the thread and the connection. Safe to call more than once.
    void stop();

    bool take(FollowedState& state) override;
    /// Calls the followed player's method (PlayPause, Seek by ten seconds, Next, Previous) on the
    /// follower's thread, once its Can* property allows it.
    void control(Control what) override;

    /// How far SeekBack and SeekForward move.
    static constexpr int64_t kSeekStepInUs = 10000000;

private:
    struct Native;
    Settings settings;
    std::unique_ptr<Native> native;
};

} // namespace DararizudHost
