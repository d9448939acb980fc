#pragma once

#include "canvas/HostCanvas.h"
#include "canvas/HostClock.h"
#include "canvas/PlayClock.h"
#include "canvas/PulseSchedule.h"
#include "follow/MprisPublisher.h"
#include "protocol/HostSession.h"
#include "scripts/ScriptCommand.h"
#include "scripts/ScriptError.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace DararizudHost {

/// Plays a host script against a plug-in: keeps the host's state (canvas, clocks, track and stream
/// blocks, pulse rate, last status) and turns each command into the protocol's messages, in the
/// order and with the records a real host uses. Host thread only.
class ScriptRunner {
public:
    struct Settings {
        std::string pluginPath;
        PluginMainProc entryPoint = nullptr; // when set: the plug-in linked into this process, not pluginPath
        std::string scriptName = "script";   // names the script in messages
        std::FILE* output = stdout;          // print lines
        std::FILE* diagnostics = stderr;     // warnings, such as text cut to fit a counted string
        std::FILE* trace = nullptr;          // when set: every message sent and the status it got
        bool settledWork = false; // headless canvases ask the plug-in to settle its workers each frame
    };

    /// Bytes of the zeroed audio data block a pulse with data points to.
    static constexpr size_t kAudioBlockSize = 4096;

    explicit ScriptRunner(Settings settings);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    /// Runs the commands in order, then ends the session (see finish). Stops at the first command
    /// that fails and says which line in error. A window closed by the user ends the run early and
    /// without error.
    bool run(const std::vector<ScriptCommand>& commands, ScriptError& error);

    /// Runs one command; false with the reason (without a line number) in error.
    bool runCommand(const ScriptCommand& command, std::string& error);

    /// Ends the session as a host does: "Vdct" if the plug-in is shown, then the visualizer's and
    /// the entry point's "clr " if it is initialised; then it stops publishing the player. Safe to
    /// call more than once.
    void finish();

    /// "Vart" with encoded image bytes held in memory (none: a null pointer); artPath, when not
    /// empty, is the file the player's metadata names as the art.
    bool sendCoverArt(const std::vector<uint8_t>& bytes, VisualCode format, const std::string& artPath,
                      std::string& error);

    /// Brings a full-screen window back; the next "Vact" goes without the full-screen bit.
    bool leaveFullScreen(std::string& error);
    bool isFullScreen() const { return fullScreen; }

    /// When the next pulse would go out if one were sent now.
    int64_t nextPulseDue() const { return pulses.slotFor(clock.now()); }

    /// Lets time pass until the host's clock reads time (virtual time jumps, real time sleeps while
    /// the window's events are handled).
    void waitUntil(int64_t time);

    bool isActive() const { return active; }
    bool isInitialised() const { return session.isLoaded(); }

    bool windowClosed() const { return canvasInUse && canvasInUse->closeRequested(); }
    int64_t now() const { return clock.now(); }
    uint32_t playPosition() const { return playClock.position(clock.now()); }
    /// Moves the play clock to what the listener hears, without a message: the clock then follows
    /// the sound rather than the host's time. Playing or stopped stays as it was.
    void followPlayPosition(uint32_t positionInMS) { playClock.setPosition(positionInMS, clock.now()); }
    uint32_t pulseRateHz() const { return pulses.rateHz(); }
    VisualStatus lastStatus() const { return lastMessageStatus; }
    int coverArtRequests() const { return session.coverArtRequests(); }
    HostCanvas* canvas() const { return canvasInUse.get(); }
    /// The player's name on the session bus (MPRIS) from the first play on; "" while unpublished.
    std::string mprisBusName() const { return mpris.busName(); }

private:
    bool send(VisualCode code, VisualPluginMessageInfo* record, VisualStatus& status, std::string& error);
    void noteStatus(VisualCode code, VisualStatus status, const char* via);
    bool needCanvas(std::string& error) const;
    bool pulse(const ScriptCommand& command, bool withData, std::string& error);
    bool coverArt(const ScriptCommand& command, std::string& error);
    bool expectPixel(const ScriptCommand& command, std::string& error);
    void encode(const std::string& text, const char* field, VisualCountedString& out);
    void noteSize(const ScriptCommand& command);
    bool lyrics(const ScriptCommand& command, std::string& error);
    void startMpris();
    void publishState();
    void publishPosition();
    MprisPublisher::PlaybackStatus statusAfterStop() const;
    std::string expand(const std::string& text) const;
    void pump();
    std::string where() const;

    Settings settings;
    HostSession session;
    HostClock clock;
    PlayClock playClock;
    PulseSchedule pulses;
    std::unique_ptr<HostCanvas> canvasInUse;
    bool fullScreen = false;
    bool active = false;

    VisualTrackInfo trackInfo{};
    VisualStreamInfo streamInfo{};
    bool hasStream = false;
    bool trackChanged = true;
    std::vector<uint8_t> audioBlock;
    std::vector<uint8_t> coverArtBytes;

    // The player as MPRIS shows it: the track being prepared by track, stream, lyrics and coverart
    // becomes the played one with play or change.
    MprisPublisher mpris;
    bool mprisStarted = false;
    std::string mprisProblem; // why there is no player on the bus
    bool mprisProblemTold = false;
    MprisPublisher::PlaybackStatus playbackStatus = MprisPublisher::PlaybackStatus::Stopped;
    MprisPublisher::Track preparedTrack;
    MprisPublisher::Track playedTrack;
    std::string streamTitle;
    uint64_t trackSerial = 0;

    bool anyStatus = false;
    VisualStatus lastMessageStatus = kVisualNoErr;
    VisualCode lastMessageCode = 0;
    int lastMessageLine = 0;
    int currentLine = 0;
};

} // namespace DararizudHost
