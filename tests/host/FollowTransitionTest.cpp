// The step from what the plug-in was told of a followed player and the player's next state to the
// messages a media player sends: every start order, stops with and without a track, pauses,
// seeks, refilled tracks and players that come and go.
#include "follow/FollowTransition.h"

#include <gtest/gtest.h>

using namespace DararizudHost;

namespace {

using Status = FollowedState::Status;
using Show = FollowTold::Show;

// Serves both as the time a position was read and as the time passed to next(), so no playing time
// is added: 5000000 us comes out as exactly 5000 ms.
constexpr int64_t kNow = 50000;
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.vlc";

FollowedState noPlayer() {
    return FollowedState();
}

/// The player's state: a track called title (none when empty) at 5 s, read just now.
FollowedState player(Status status, const std::string& title, const std::string& busName = kPlayer) {
    FollowedState state;
    state.busName = busName;
    state.identity = "VLC media player";
    state.status = status;
    // Without a title the id, artist and length stay at their defaults too, which is how a player
    // with nothing loaded looks here. The position is still 5 s, so a case that expects "setp 0"
    // shows that a stop sends zero whatever the player reports.
    if (!title.empty()) {
        state.trackId = "/track/" + title;
        state.title = title;
        state.artist = "Artist";
        state.lengthInUs = 120000000;
    }
    state.positionInUs = 5000000;
    state.positionReadAtMS = kNow;
    return state;
}

FollowTold nothingTold() {
    return FollowTold();
}

FollowTold waitingTold() {
    FollowTold told;
    told.show = Show::Waiting;
    return told;
}

FollowTold shown(Status status, const std::string& title, const std::string& busName = kPlayer) {
    FollowTold told;
    told.show = Show::Track;
    told.busName = busName;
    // Built from player() with the same arguments, so shown(s, "A") and player(s, "A") agree in
    // track, status and bus name. A case then differs only in what it changes by hand, and
    // "nothing new" really has nothing new. The seek serial is left at its default, which makes
    // any state with another serial a seek.
    const FollowedState state = player(status, title, busName);
    told.track.trackId = state.trackId;
    told.track.title = state.title;
    told.track.artist = state.artist;
    told.track.lengthInUs = state.lengthInUs;
    told.status = status;
    return told;
}

// Turns the messages into short words so that a case can list them in order and a mismatch prints
// readably. Only a position carries its value along; the contents of a track message are not
// compared, just that one was sent and where it stands.
std::vector<std::string> messagesOf(const FollowTransition::Result& result) {
    std::vector<std::string> words;
    for (const FollowMessage& message : result.messages) {
        switch (message.kind) {
        case FollowMessage::Kind::Waiting:
            words.push_back("waiting");
            break;
        case FollowMessage::Kind::Track:
            words.push_back("track");
            break;
        case FollowMessage::Kind::Play:
            words.push_back("Vply");
            break;
        case FollowMessage::Kind::Change:
            words.push_back("Ctrk");
            break;
        case FollowMessage::Kind::Stop:
            words.push_back("vstp");
            break;
        case FollowMessage::Kind::Position:
            words.push_back("setp " + std::to_string(message.positionInMS));
            break;
        }
    }
    return words;
}

} // namespace

TEST(FollowTransitionTest, SendsWhatAMediaPlayerSendsForEachToldStateAndPlayerState) {
    FollowedState seeked = player(Status::Playing, "A");
    // The serial marks the seek, not the position. Here both move, and 90000000 us must arrive as
    // 90000 ms.
    seeked.seekSerial = 1;
    seeked.positionInUs = 90000000;
    FollowedState longer = player(Status::Playing, "A");
    // 17 s more than the 120 s the plug-in was told, so the track has to be sent again, unlike the
    // 2.5 ms of the next state.
    longer.lengthInUs = 137000000; // the player corrected the length
    FollowedState jittered = player(Status::Playing, "A");
    jittered.lengthInUs += 2500; // VLC's length moves by milliseconds between readings
    FollowedState stoppedLonger = player(Status::Stopped, "A");
    stoppedLonger.lengthInUs = 137000000;
    FollowedState pausedSeeked = player(Status::Paused, "A");
    // The position stays at 5 s, so the serial alone tells this state from a plain pause.
    pausedSeeked.seekSerial = 1;
    FollowedState pastTheEnd = player(Status::Playing, "B");
    // 500 s into a track of 120 s: the position sent must be cut to 120000 ms.
    pastTheEnd.positionInUs = 500000000;

    // One step: what the plug-in was told, the player's new state, the messages expected in order,
    // and the status that must be remembered afterwards. That status can differ from the player's:
    // playing with an empty track after a stop sends nothing and stays Stopped, so that the "Vply"
    // is still owed once a track turns up.
    struct Case {
        const char* what;
        FollowTold told;
        FollowedState state;
        std::vector<std::string> messages;
        Status statusAfter;
    };
    // The cases pin down one order: the track or the waiting track first, then "Vply" or "Ctrk",
    // then "vstp" if the player is not playing, then the position. "Vply" goes out at the very
    // start, even for a paused player, and whenever playing begins from a standstill; a new track
    // in other cases gets "Ctrk". "vstp" is not repeated for a track already standing still, so a
    // pause followed by a stop sends just "setp 0". A stopped track is put at 0, a paused new one
    // at the player's position, and the waiting track gets no position.
    const std::vector<Case> cases = {
        // The start: no player yet, or one already there.
        {"no player at the start", nothingTold(), noPlayer(), {"waiting", "Vply", "vstp"}, Status::Stopped},
        {"a playing player at the start",
         nothingTold(),
         player(Status::Playing, "A"),
         {"track", "Vply", "setp 5000"},
         Status::Playing},
        {"a paused player at the start",
         nothingTold(),
         player(Status::Paused, "A"),
         {"track", "Vply", "vstp", "setp 5000"},
         Status::Paused},
        {"a player with nothing loaded at the start",
         nothingTold(),
         player(Status::Stopped, ""),
         {"waiting", "Vply", "vstp"},
         Status::Stopped},
        // The player comes after the waiting track (follow started first).
        {"a player that plays after the waiting track",
         waitingTold(),
         player(Status::Playing, "A"),
         {"track", "Vply", "setp 5000"},
         Status::Playing},
        {"a stopped player after the waiting track",
         waitingTold(),
         player(Status::Stopped, "A"),
         {"track", "Ctrk", "vstp", "setp 0"},
         Status::Stopped},
        {"still no player", waitingTold(), noPlayer(), {}, Status::Stopped},
        // Track changes.
        {"the next track while playing",
         shown(Status::Playing, "A"),
         player(Status::Playing, "B"),
         {"track", "Ctrk", "setp 5000"},
         Status::Playing},
        {"a track that plays after a stop",
         shown(Status::Stopped, "A"),
         player(Status::Playing, "B"),
         {"track", "Vply", "setp 5000"},
         Status::Playing},
        {"a track that plays after a pause",
         shown(Status::Paused, "A"),
         player(Status::Playing, "B"),
         {"track", "Vply", "setp 5000"},
         Status::Playing},
        {"a new track that comes paused",
         shown(Status::Playing, "A"),
         player(Status::Paused, "B"),
         {"track", "Ctrk", "vstp", "setp 5000"},
         Status::Paused},
        {"a new track's position is held to its length",
         shown(Status::Playing, "A"),
         pastTheEnd,
         {"track", "Ctrk", "setp 120000"},
         Status::Playing},
        // Empty tracks: a stop that clears the track, a player between files.
        {"a stop with an empty track",
         shown(Status::Playing, "A"),
         player(Status::Stopped, ""),
         {"vstp", "setp 0"},
         Status::Stopped},
        {"a pause with an empty track",
         shown(Status::Playing, "A"),
         player(Status::Paused, ""),
         {"vstp"},
         Status::Paused},
        {"a paused track stopped with an empty track",
         shown(Status::Paused, "A"),
         player(Status::Stopped, ""),
         {"setp 0"},
         Status::Stopped},
        {"playing on between files",
         shown(Status::Playing, "A"),
         player(Status::Playing, ""),
         {},
         Status::Playing},
        {"playing with an empty track after a stop",
         shown(Status::Stopped, "A"),
         player(Status::Playing, ""),
         {},
         Status::Stopped},
        // The same track: status changes and seeks.
        {"play after a stop",
         shown(Status::Stopped, "A"),
         player(Status::Playing, "A"),
         {"Vply", "setp 5000"},
         Status::Playing},
        {"play after a pause",
         shown(Status::Paused, "A"),
         player(Status::Playing, "A"),
         {"Vply", "setp 5000"},
         Status::Playing},
        {"a pause", shown(Status::Playing, "A"), player(Status::Paused, "A"), {"vstp"}, Status::Paused},
        {"a stop",
         shown(Status::Playing, "A"),
         player(Status::Stopped, "A"),
         {"vstp", "setp 0"},
         Status::Stopped},
        {"a stop after a pause",
         shown(Status::Paused, "A"),
         player(Status::Stopped, "A"),
         {"setp 0"},
         Status::Stopped},
        {"a seek", shown(Status::Playing, "A"), seeked, {"setp 90000"}, Status::Playing},
        {"a seek while paused after a stop",
         shown(Status::Stopped, "A"),
         pausedSeeked,
         {"setp 5000"},
         Status::Paused},
        {"nothing new", shown(Status::Playing, "A"), player(Status::Playing, "A"), {}, Status::Playing},
        // A track filled in later goes again with "Ctrk", and keeps its status.
        {"a corrected length while playing",
         shown(Status::Playing, "A"),
         longer,
         {"track", "Ctrk", "setp 5000"},
         Status::Playing},
        {"a length that moved by milliseconds", shown(Status::Playing, "A"), jittered, {}, Status::Playing},
        {"a corrected length while stopped",
         shown(Status::Stopped, "A"),
         stoppedLonger,
         {"track", "Ctrk", "vstp", "setp 0"},
         Status::Stopped},
        // Players that come and go.
        {"the player goes",
         shown(Status::Playing, "A"),
         noPlayer(),
         {"waiting", "Ctrk", "vstp"},
         Status::Stopped},
        {"another player with the same track",
         shown(Status::Playing, "A"),
         player(Status::Playing, "A", "org.mpris.MediaPlayer2.mpv"),
         {"track", "Ctrk", "setp 5000"},
         Status::Playing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The time is passed in and not read from a clock, which keeps the expected positions
        // exact.
        const FollowTransition::Result result = FollowTransition::next(c.told, c.state, kNow);
        EXPECT_EQ(messagesOf(result), c.messages);
        // Compared apart from the messages, since a wrong status would only show in the following
        // step, as a missing or doubled "Vply" or "vstp".
        EXPECT_EQ(result.told.status, c.statusAfter);
        // Told once is enough: the same state again sends nothing.
        const FollowTransition::Result again = FollowTransition::next(result.told, c.state, kNow);
        // Feeding the result back must give silence, also for the cases that sent nothing at
        // first. If next() forgot to note a seek serial, a corrected length or a waiting track,
        // that message would go out again at each reading of the player.
        EXPECT_EQ(messagesOf(again), std::vector<std::string>{});
    }
}

// Walks one player through its life, each step starting from the told state of the step before, so
// the order of the blocks matters. The lines are for the reader of the terminal, the caption for
// the window.
TEST(FollowTransitionTest, SaysWhomItFollowsAndWhatChanged) {
    FollowTransition::Result result = FollowTransition::next(nothingTold(), noPlayer(), kNow);
    EXPECT_EQ(result.lines, std::vector<std::string>{"no MPRIS player to follow; waiting for one"});
    EXPECT_EQ(result.caption, "Dararizud: waiting for an MPRIS player");

    // Arriving and starting to play gives one line about the player and none about playing.
    result = FollowTransition::next(result.told, player(Status::Playing, "A"), kNow);
    EXPECT_EQ(result.lines,
              std::vector<std::string>{"following VLC media player (org.mpris.MediaPlayer2.vlc)"});
    EXPECT_EQ(result.caption, "Dararizud: following VLC media player");

    result = FollowTransition::next(result.told, player(Status::Paused, "A"), kNow);
    EXPECT_EQ(result.lines, std::vector<std::string>{"paused"});
    // The player is still the same one, and the caption comes back empty.
    EXPECT_EQ(result.caption, "");

    FollowedState seeked = player(Status::Paused, "A");
    // The serial jumps from 0 to 4 in one step: several seeks between two readings make a single
    // line, for the last position.
    seeked.seekSerial = 4;
    // 90.5 s must read 1:30, with the half second dropped and not rounded up.
    seeked.positionInUs = 90500000;
    result = FollowTransition::next(result.told, seeked, kNow);
    EXPECT_EQ(result.lines, std::vector<std::string>{"seek to 1:30"});

    // The empty track does not count as the player going away: the line says "stopped", and the
    // told state keeps the bus name.
    result = FollowTransition::next(result.told, player(Status::Stopped, ""), kNow);
    EXPECT_EQ(result.lines, std::vector<std::string>{"stopped"});

    // An absent player has no bus name of its own, so the name in this line can only come from the
    // told state carried through the steps above.
    result = FollowTransition::next(result.told, noPlayer(), kNow);
    EXPECT_EQ(result.lines,
              std::vector<std::string>{
                  "the player org.mpris.MediaPlayer2.vlc is gone; waiting for an MPRIS player"});
}
