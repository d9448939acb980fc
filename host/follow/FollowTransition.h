#pragma once

#include "follow/FollowedState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// What the plug-in has been told of the followed player: what it shows (nothing yet, the waiting
/// track, a track of the player's), the player, the track's fields, whether it plays ("Vply") or
/// stands paused or stopped ("vstp"), and the last seek it heard of.
struct FollowTold {
    enum class Show { Nothing, Waiting, Track };
    Show show = Show::Nothing;
    std::string busName; // "" while waiting
    FollowedState track; // the track fields of what is shown
    FollowedState::Status status = FollowedState::Status::Stopped;
    uint64_t seekSerial = 0;
};

/// One thing to do for the plug-in, in order.
struct FollowMessage {
    enum class Kind {
        Waiting,  // fill the track block with the waiting track
        Track,    // fill the track block with the player's track
        Play,     // "Vply"
        Change,   // "Ctrk"
        Stop,     // "vstp"
        Position, // "setp" with positionInMS
    };
    Kind kind = Kind::Play;
    uint32_t positionInMS = 0;
};

/// The step from what the plug-in was told and what the player now shows to the messages that
/// bring the plug-in there, as a media player sends them: "Vply" whenever playing starts (the first
/// track, a track or a resume after a pause or stop, a player that comes back), "Ctrk" for a new
/// or refilled track while playing goes on, "vstp" for a pause or a stop (with "setp 0" for a
/// stop), "setp" for a seek. A track the player announces empty (between files, or with a stop)
/// keeps the last one on show. Pure: no clock but the one given.
class FollowTransition {
public:
    struct Result {
        FollowTold told;                     // after the messages
        std::vector<FollowMessage> messages; // to send, in order
        std::vector<std::string> lines;      // to print ("following ...", "paused", "seek to 1:30")
        std::string caption;                 // the window's new title; "" keeps it
    };

    /// nowMS: the steady clock of FollowedState::positionReadAtMS.
    static Result next(const FollowTold& told, const FollowedState& state, int64_t nowMS);

    /// "playing", "paused", "stopped".
    static const char* statusWord(FollowedState::Status status);
    /// m:ss of a time in milliseconds.
    static std::string clockText(int64_t ms);
};

} // namespace DararizudHost
