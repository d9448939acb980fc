#pragma once

#include "canvas/FrameSnapshots.h"
#include "canvas/RestSchedule.h"
#include "follow/ArtDownloader.h"
#include "follow/FollowSource.h"
#include "follow/FollowTransition.h"
#include "follow/TrackFileReader.h"
#include "media/MediaTrack.h"
#include "shows/ShowSession.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DararizudHost {

/// Shows the visualizer for whatever a media player on the bus plays: turns the changes of the
/// followed player's state into the messages a media player sends ("Vply" and "Ctrk" with the
/// track block, "vstp" for a pause or a stop, "setp" for a seek, "Vart" for the cover when the
/// plug-in asks), and republishes the track, lyrics included, as the host's own player. When no
/// player is there the show goes on with a track that says so. Host thread; never waits for the
/// bus or for a download.
class FollowSession {
public:
    struct Settings {
        ShowSession::Settings session;
        bool window = true;
        uint32_t width = 960;
        uint32_t height = 540;
        /// Headless: frames are saved here every snapshotEveryMS of show time and at each change of
        /// track, status or cover. Empty: none are saved.
        std::string snapshotFolder;
        uint32_t snapshotEveryMS = 2000;
        /// Headless: keeps the virtual clock at the pace of real time (a player plays in real time).
        bool realTime = true;
        /// Set from elsewhere (a signal) to end the show.
        const std::atomic<bool>* interrupt = nullptr;
        ArtDownloader::Settings art;
        /// In a window: print the keys it answers once it is open.
        bool announceKeys = false;
        /// The clock of FollowedState::positionReadAtMS.
        std::function<int64_t()> steadyClock;
    };

    /// Shown as the title while no player is followed.
    static constexpr const char* kWaitingTitle = "waiting for an MPRIS player";

    FollowSession(Settings settings, FollowSource& source);
    ~FollowSession();
    FollowSession(const FollowSession&) = delete;
    FollowSession& operator=(const FollowSession&) = delete;

    /// Makes the canvas and shows the plug-in on it.
    bool open(std::string& error);
    /// One turn of the show: the player's news, the cover, one pulse, the window's events. While
    /// the followed player is paused, stopped or gone, the turn first rests as long as the
    /// picture allows (RestSchedule), taking news and events as they come. False
    /// when the show ends (q, a closed window, an interrupt, a failed message).
    bool step();
    /// Opens, steps until the end, closes. False when it could not start or a message failed.
    bool run();
    /// Ends the session ("vstp", "Vdct", the two "clr "). Safe to call twice.
    void close();

    /// Maps one state of the player to messages (step() does this with the source's news).
    void apply(const FollowedState& state);

    bool hasFailed() const { return !ok; }
    int snapshotsSaved() const { return snapshots.saved(); }
    const MediaTrack& track() const { return currentTrack; }
    ShowSession& session() { return showSession; }

private:
    void fillTrack(const FollowedState& state);
    void askForFile(const FollowedState& state);
    bool fileCounts(const FollowedState& state) const;
    FollowedState withFileFields(const FollowedState& state) const;
    void takeFiles();
    void useCover(const std::vector<uint8_t>& bytes, VisualCode format, const std::string& path);
    void showWaiting();
    void caption(const std::string& text);
    void takeArt();
    void answerCoverArt();
    bool handleEvents();
    static int controlOf(uint32_t key);
    bool ended() const;
    bool takeNews();
    bool rests() const;
    bool restUntilDue();
    void pace();
    void snapshot(bool now);
    bool command(ScriptCommand::Kind kind, uint32_t number = 0);
    void say(const std::string& line);
    void warn(const std::string& line);
    int64_t steadyNow() const;

    Settings settings;
    FollowSource& source;
    ShowSession showSession;
    ArtDownloader art;

    FollowedState current; // the player's last state, as it published it
    FollowTold told;       // what the plug-in has been told of it
    MediaTrack currentTrack;

    enum class ArtState { None, Pending, Ready };
    ArtState artState = ArtState::None;
    uint64_t artRequest = 0;
    std::string artPath;       // the cover's file when it came from one, for the republished track
    std::string artUrlFetched; // the address of the cover fetched or being fetched
    std::vector<uint8_t> previousCover;
    VisualCode previousFormat = 0;
    int answeredRequests = 0;

    // The local file the player plays, read for what the player leaves out.
    enum class FileState { Pending, Ready, Failed };
    TrackFileReader files;
    uint64_t fileRequest = 0;
    std::string fileUrl; // the address whose file was asked for, "" for none
    FileState fileState = FileState::Failed;
    MediaTrack fileTrack;
    bool fileIsThere = false;  // a regular file, worth waiting for
    int64_t fileAskedAtMS = 0; // steady clock
    bool heldForFile = false;  // the player's state waits for its file before it goes over

    bool ok = true;
    bool quit = false;
    FrameSnapshots snapshots;
    int64_t realStartMS = 0;
    int64_t virtualStart = 0;
    RestSchedule rest;
    std::vector<uint8_t> picture; // of the last resting frame, for the schedule
};

} // namespace DararizudHost
