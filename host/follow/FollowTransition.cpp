/*
 * Compares what the plug-in was last told with the player's new state and lists the messages,
 * printed lines and caption that lead from one to the other. next() takes the first case that
 * fits: no player, a player without a track, a new or refilled track, and last a mere change of
 * status or a seek. Nothing is sent or remembered here, so the caller has to carry out the
 * messages in order and hand the returned told to the next call; otherwise the same change is
 * reported again.
 */
#include "follow/FollowTransition.h"

#include <algorithm>
#include <cstdio>

namespace DararizudHost {

namespace {

using Status = FollowedState::Status;
using Kind = FollowMessage::Kind;

// An id, artist or length alone does not make a track; a title or an address is needed.
bool hasTrack(const FollowedState& state) {
    return !state.title.empty() || !state.url.empty();
}

// All three must agree, so a stream that changes its title under one id and address counts as a
// new track.
bool sameTrack(const FollowedState& a, const FollowedState& b) {
    return a.trackId == b.trackId && a.title == b.title && a.url == b.url;
}

// Lengths that differ by less are one length: VLC's moves by milliseconds from one reading to the next.
constexpr int64_t kSameLengthInUs = 1000000;

bool lengthChanged(int64_t before, int64_t now) {
    // Zero or less means unknown. A length that becomes known, or is lost, counts as a change
    // however short it is.
    if ((before > 0) != (now > 0)) {
        return true;
    }
    // The length before is the one last told, not the one last read, so slow drift adds up:
    // 200000000 to 200999999 is no change, 201000000 is one.
    return before > 0 && (before > now ? before - now : now - before) >= kSameLengthInUs;
}

// Players fill in a track bit by bit (the length once known, the cover once found).
bool refilled(const FollowedState& before, const FollowedState& now) {
    return lengthChanged(before.lengthInUs, now.lengthInUs) || before.artist != now.artist ||
           before.album != now.album || before.lyrics != now.lyrics || before.artUrl != now.artUrl;
}

uint32_t positionOf(const FollowedState& state, int64_t nowMS) {
    int64_t ms = state.positionAt(nowMS) / 1000;
    // A reading that runs on can pass the end of the track: 65 s read 2 s ago while playing gives
    // 67000 ms, cut to 66500 for a track of 66.5 s. An unknown length sets no limit.
    if (state.lengthInUs > 0) {
        ms = std::min(ms, state.lengthInUs / 1000);
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, UINT32_MAX));
}

void add(FollowTransition::Result& result, Kind kind, uint32_t positionInMS = 0) {
    FollowMessage message;
    message.kind = kind;
    message.positionInMS = positionInMS;
    result.messages.push_back(message);
}

// After a track block: "Vply" when playing starts with it (the plug-in hears of nothing before,
// or it stood paused or stopped), "Ctrk" otherwise. The plug-in plays a changed track it hears of
// with "Ctrk" too, so a track that does not play is stopped at once.
void sendTrack(FollowTransition::Result& result, const FollowTold& told, const FollowedState& state,
               int64_t nowMS) {
    const bool startsPlaying = told.show == FollowTold::Show::Nothing ||
                               (state.status == Status::Playing && told.status != Status::Playing);
    add(result, startsPlaying ? Kind::Play : Kind::Change);
    if (state.status == Status::Playing) {
        add(result, Kind::Position, positionOf(state, nowMS));
    } else {
        add(result, Kind::Stop);
        // Goes after the stop. A pause keeps its place, a stop returns to the start.
        add(result, Kind::Position, state.status == Status::Paused ? positionOf(state, nowMS) : 0);
    }
}

// Status, position and seek count stay at their defaults: FollowTold keeps its own status and seek
// count, and a stored position would only grow old.
FollowedState trackFieldsOf(const FollowedState& state) {
    FollowedState track;
    track.trackId = state.trackId;
    track.title = state.title;
    track.artist = state.artist;
    track.album = state.album;
    track.url = state.url;
    track.artUrl = state.artUrl;
    track.lyrics = state.lyrics;
    track.lengthInUs = state.lengthInUs;
    return track;
}

} // namespace

const char* FollowTransition::statusWord(Status status) {
    switch (status) {
    case Status::Playing:
        return "playing";
    case Status::Paused:
        return "paused";
    case Status::Stopped:
        break;
    }
    return "stopped";
}

std::string FollowTransition::clockText(int64_t ms) {
    // Negative times show as 0:00, and hours are not split off: 3725000 ms gives 62:05.
    const int64_t seconds = std::max<int64_t>(0, ms) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

FollowTransition::Result FollowTransition::next(const FollowTold& told, const FollowedState& state,
                                                int64_t nowMS) {
    Result result;
    result.told = told;
    FollowTold& after = result.told;

    if (state.busName.empty()) {
        // Once the waiting track is on show, further states without a player add no messages.
        if (told.show != FollowTold::Show::Waiting) {
            result.lines.push_back(told.busName.empty() ? "no MPRIS player to follow; waiting for one"
                                                        : "the player " + told.busName +
                                                              " is gone; waiting for an MPRIS player");
            result.caption = "Dararizud: waiting for an MPRIS player";
            add(result, Kind::Waiting);
            add(result, told.show == FollowTold::Show::Nothing ? Kind::Play : Kind::Change);
            add(result, Kind::Stop);
            // Forgets the player's name too, so the same player coming back counts as a changed
            // one and its track is sent anew.
            after = FollowTold();
            after.show = FollowTold::Show::Waiting;
        }
        return result;
    }

    const bool playerChanged = told.show == FollowTold::Show::Nothing || told.busName != state.busName;
    if (playerChanged) {
        result.lines.push_back("following " + state.identity + " (" + state.busName + ")");
        result.caption = "Dararizud: following " + (state.identity.empty() ? state.busName : state.identity);
        after.busName = state.busName;
        after.seekSerial = state.seekSerial;
    }

    if (!hasTrack(state)) {
        // An empty track: between files, with nothing loaded, or with a stop. What is shown stays,
        // but a pause or a stop stops it; playing starts again with the next track.
        if (told.show == FollowTold::Show::Nothing) {
            add(result, Kind::Waiting);
            add(result, Kind::Play);
            add(result, Kind::Stop);
            after.show = FollowTold::Show::Waiting;
            after.status = Status::Stopped;
        } else if (state.status != Status::Playing && told.status == Status::Playing) {
            result.lines.push_back(statusWord(state.status));
            add(result, Kind::Stop);
            if (state.status == Status::Stopped) {
                add(result, Kind::Position, 0);
            }
            after.status = state.status;
        } else if (state.status == Status::Stopped && told.status == Status::Paused) {
            // The pause already sent the stop, so only the position goes back to the start.
            result.lines.push_back(statusWord(state.status));
            add(result, Kind::Position, 0);
            after.status = state.status;
        }
        if (playerChanged) {
            // Without this, a second player with the same id, title and address as the track on
            // show would seem to have nothing new to send.
            after.track = FollowedState(); // the next track of this player is a new one
        }
        // A seek made without a track counts as heard, or it would be sent late once the same
        // track is back.
        after.seekSerial = state.seekSerial;
        return result;
    }

    const bool newTrack =
        playerChanged || told.show != FollowTold::Show::Track || !sameTrack(told.track, state);
    // A cover found while playing goes on gives Track, Change and Position. The position puts the
    // plug-in back in place after the resent track, and covers a seek that came in the same state.
    if (newTrack || refilled(told.track, state)) {
        add(result, Kind::Track);
        sendTrack(result, told, state, nowMS);
        if (!newTrack && state.status != told.status) {
            result.lines.push_back(statusWord(state.status));
        }
        after.show = FollowTold::Show::Track;
        after.track = trackFieldsOf(state);
        after.status = state.status;
        after.seekSerial = state.seekSerial;
        return result;
    }

    bool positionSent = false;
    if (state.status != told.status) {
        result.lines.push_back(statusWord(state.status));
        if (state.status == Status::Playing) {
            add(result, Kind::Play);
            add(result, Kind::Position, positionOf(state, nowMS));
            positionSent = true;
        } else {
            // From paused to stopped the plug-in already stands still, so it gets the position 0
            // and no second stop.
            if (told.status == Status::Playing) {
                add(result, Kind::Stop);
            }
            if (state.status == Status::Stopped) {
                add(result, Kind::Position, 0);
                positionSent = true;
            }
        }
        after.status = state.status;
    }
    // Resuming and stopping have sent a position already. A seek while paused, or together with a
    // pause, still goes out here: 90500 ms prints "seek to 1:30".
    if (state.seekSerial != told.seekSerial && !positionSent) {
        const uint32_t position = positionOf(state, nowMS);
        add(result, Kind::Position, position);
        result.lines.push_back("seek to " + clockText(position));
    }
    after.seekSerial = state.seekSerial;
    return result;
}

} // namespace DararizudHost
