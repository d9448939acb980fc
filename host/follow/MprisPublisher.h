#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace DararizudHost {

/// Publishes the host as a media player on the session bus (MPRIS: org.mpris.MediaPlayer2 and
/// org.mpris.MediaPlayer2.Player on /org/mpris/MediaPlayer2), as players on Linux do: the plug-in
/// reads the lyrics of the playing track from it. The bus is served on a thread of the publisher's
/// own, so that it answers while the host thread is blocked inside a plug-in call. Linux only; on
/// Windows start() fails without a reason and nothing is published.
class MprisPublisher {
public:
    enum class PlaybackStatus { Stopped, Playing, Paused };

    /// The track as MPRIS metadata has it. Empty texts and a length of 0 are left out.
    struct Track {
        uint64_t serial = 0; // 0: no track (empty metadata); otherwise names the track's id
        std::string title;
        std::string artist;
        std::string album;
        int64_t lengthInUs = 0;
        std::string artPath; // absolute path of the cover art file
        std::string lyrics;  // xesam:asText

        bool operator==(const Track& other) const;
        bool operator!=(const Track& other) const { return !(*this == other); }
    };

    struct State {
        PlaybackStatus status = PlaybackStatus::Stopped;
        Track track;
        int64_t positionInUs = 0;
        bool positionAdvances = false; // the position runs on in real time from positionInUs
    };

    /// First choice of bus name; when another connection owns it, ".instance<pid>" is appended.
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.dararizud";
    static constexpr const char* kIdentity = "Dararizud Host";

    MprisPublisher();
    ~MprisPublisher();
    MprisPublisher(const MprisPublisher&) = delete;
    MprisPublisher& operator=(const MprisPublisher&) = delete;

    /// Connects to the session bus, exports the objects and owns a name; returns once the player
    /// answers. False with the reason when there is no session bus or no name could be owned
    /// (error stays empty where the platform has no MPRIS). Host thread.
    bool start(std::string& error);
    /// Gives up the name and the connection and ends the thread. Safe to call more than once.
    void stop();
    bool isPublishing() const;
    /// The bus name owned, "" when not publishing.
    std::string busName() const;

    /// The state that the player's properties show from now on. A change of track or status is
    /// announced (PropertiesChanged); the position is only ever read. Any thread; never waits for
    /// the bus.
    void publish(const State& state);
    /// Only the position of the state (the track and status stay): cheap enough for every pulse.
    void publishPosition(int64_t positionInUs, bool positionAdvances);
    /// Announces a jump of the position (Seeked) to the published position.
    void announceSeek();

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace DararizudHost
