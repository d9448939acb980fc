#include "follow/FollowSession.h"

#include "media/MediaTagReader.h"
#include "media/SideLyrics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace DararizudHost {

namespace {

const char* statusWord(FollowedState::Status status) {
    switch (status) {
    case FollowedState::Status::Playing:
        return "playing";
    case FollowedState::Status::Paused:
        return "paused";
    case FollowedState::Status::Stopped:
        break;
    }
    return "stopped";
}

int64_t realNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string clockText(int64_t ms) {
    const int64_t seconds = std::max<int64_t>(0, ms) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// The longest position or length the track block and the play clock hold.
uint32_t clampedMS(int64_t us) {
    return static_cast<uint32_t>(std::clamp<int64_t>(us / 1000, 0, UINT32_MAX));
}

} // namespace

FollowSession::FollowSession(Settings settingsIn, FollowSource& sourceIn)
    : settings(std::move(settingsIn)), source(sourceIn), showSession(settings.session), art(settings.art),
      snapshots(settings.snapshotFolder, settings.snapshotEveryMS) {
    if (!settings.steadyClock) {
        settings.steadyClock = realNowMS;
    }
}

FollowSession::~FollowSession() {
    close();
}

int64_t FollowSession::steadyNow() const {
    return settings.steadyClock();
}

void FollowSession::say(const std::string& line) {
    std::fprintf(settings.session.output, "%s\n", line.c_str());
    std::fflush(settings.session.output);
}

void FollowSession::warn(const std::string& line) {
    std::fprintf(settings.session.diagnostics, "dararizud-host: %s\n", line.c_str());
    std::fflush(settings.session.diagnostics);
}

bool FollowSession::command(ScriptCommand::Kind kind, uint32_t number) {
    std::string error;
    if (!showSession.run(kind, error, number)) {
        warn(error);
        ok = false;
        quit = true;
        return false;
    }
    return true;
}

bool FollowSession::open(std::string& error) {
    if (!showSession.open(settings.window, settings.width, settings.height, error)) {
        return false;
    }
    if (std::string folderError; !snapshots.prepare(folderError)) {
        warn(folderError);
        ok = false;
    }
    realStartMS = realNowMS();
    virtualStart = showSession.runner().now();
    snapshots.startAt(virtualStart);
    return true;
}

void FollowSession::apply(const FollowedState& state) {
    for (const std::string& problem : state.problems) {
        warn(problem);
    }
    const bool playerChanged = !anyState || state.busName != current.busName;
    anyState = true;
    if (playerChanged) {
        if (state.busName.empty()) {
            say(current.busName.empty()
                    ? "no MPRIS player to follow; waiting for one"
                    : "the player " + current.busName + " is gone; waiting for an MPRIS player");
            current = state;
            caption("Dararizud: waiting for an MPRIS player");
            showWaiting();
            return;
        }
        say("following " + state.identity + " (" + state.busName + ")");
        caption("Dararizud: following " + (state.identity.empty() ? state.busName : state.identity));
    }
    if (state.busName.empty()) {
        current = state;
        return;
    }
    const bool newTrack = playerChanged || state.trackId != current.trackId || state.title != current.title ||
                          state.url != current.url;
    if (state.title.empty() && state.url.empty()) {
        // Players publish an empty track between files (or with nothing loaded): the show stays
        // with the last track until the next one is known.
        if (playerChanged && !trackPlaying) {
            showWaiting();
        }
        if (playerChanged) {
            current = FollowedState();
        }
        current.busName = state.busName;
        current.identity = state.identity;
        current.status = state.status;
        return;
    }
    if (newTrack) {
        current = state;
        startTrack(state);
        return;
    }
    const FollowedState before = current;
    current = state;
    bool positionSent = false;
    if (state.status != before.status) {
        say(statusWord(state.status));
        snapshots.want();
        if (state.status == FollowedState::Status::Playing) {
            paused = false;
            positionSent = command(ScriptCommand::Kind::Play);
            if (positionSent) {
                sendPosition(state);
            }
        } else {
            if (!paused) {
                paused = true;
                command(ScriptCommand::Kind::Stop);
            }
            if (state.status == FollowedState::Status::Stopped) {
                positionSent = command(ScriptCommand::Kind::Position, 0);
            }
        }
    }
    if (state.seekSerial != before.seekSerial && !positionSent) {
        sendPosition(state);
        say("seek to " + clockText(state.positionAt(steadyNow()) / 1000));
        snapshots.want();
    }
    if (state.lengthInUs != before.lengthInUs || state.artist != before.artist ||
        state.album != before.album || state.lyrics != before.lyrics || state.artUrl != before.artUrl) {
        // Players fill in a track bit by bit (the length once known, the cover once found): the
        // plug-in hears of the track once more, as of a changed one.
        startTrack(state);
    }
}

void FollowSession::startTrack(const FollowedState& state) {
    MediaTrack track;
    const std::string localFile = ArtDownloader::localPath(state.url);
    track.path = localFile;
    track.title = state.title;
    if (track.title.empty() && !localFile.empty()) {
        track.title = MediaTagReader::titleFromFileName(localFile);
    }
    if (track.title.empty()) {
        track.title = state.url;
    }
    track.artist = state.artist;
    track.album = state.album;
    track.lengthInMS = clampedMS(state.lengthInUs);
    track.lyrics = state.lyrics;
    if (!track.lyrics.empty()) {
        track.lyricsSource = "the player";
    } else if (!localFile.empty()) {
        SideLyrics::readInto(localFile, track);
        for (const std::string& problem : track.problems) {
            warn(problem);
        }
    }
    currentTrack = track;

    std::string error;
    if (!showSession.runner().runCommand(ShowSession::trackCommand(track), error)) {
        warn(error);
        ok = false;
        quit = true;
        return;
    }
    // The cover: fetched when its address changes; until it is there the plug-in's request waits.
    if (state.artUrl.empty()) {
        artState = ArtState::None;
        artPath.clear();
        artUrlFetched.clear();
        previousCover.clear();
    } else if (state.artUrl != artUrlFetched) {
        artState = ArtState::Pending;
        artPath.clear();
        previousCover.clear();
        artUrlFetched = state.artUrl;
        artRequest = art.request(state.artUrl);
    }
    currentTrack.coverArt = previousCover;
    currentTrack.coverArtFormat = previousCover.empty() ? 0 : previousFormat;
    std::string line = "track: " + track.title;
    if (!track.artist.empty()) {
        line += " by " + track.artist;
    }
    if (!track.album.empty()) {
        line += " (" + track.album + ")";
    }
    line += track.lengthInMS > 0 ? ", " + clockText(track.lengthInMS) : ", length unknown";
    if (!track.lyricsSource.empty()) {
        line += ", lyrics from " + track.lyricsSource;
    }
    say(line + ", " + statusWord(state.status));
    const bool first = !trackPlaying;
    trackPlaying = true;
    paused = false;
    if (!command(first ? ScriptCommand::Kind::Play : ScriptCommand::Kind::Change)) {
        return;
    }
    if (state.status != FollowedState::Status::Playing) {
        paused = true;
        command(ScriptCommand::Kind::Stop);
    }
    if (state.status != FollowedState::Status::Stopped) {
        sendPosition(state);
    }
    snapshots.want();
}

// The window's title says which player the show follows, or that it waits for one.
void FollowSession::caption(const std::string& text) {
    if (HostCanvas* canvas = showSession.runner().canvas()) {
        canvas->setCaption(text);
    }
}

void FollowSession::showWaiting() {
    artState = ArtState::None;
    artPath.clear();
    artUrlFetched.clear();
    previousCover.clear();
    currentTrack = MediaTrack();
    currentTrack.title = kWaitingTitle;
    ScriptCommand info;
    info.kind = ScriptCommand::Kind::Track;
    info.name = kWaitingTitle;
    std::string error;
    if (!showSession.runner().runCommand(info, error)) {
        warn(error);
        ok = false;
        quit = true;
        return;
    }
    const bool first = !trackPlaying;
    trackPlaying = true;
    if (command(first ? ScriptCommand::Kind::Play : ScriptCommand::Kind::Change)) {
        paused = true;
        command(ScriptCommand::Kind::Stop);
    }
    snapshots.want();
}

void FollowSession::sendPosition(const FollowedState& state) {
    uint32_t position = clampedMS(state.positionAt(steadyNow()));
    if (currentTrack.lengthInMS > 0) {
        position = std::min(position, currentTrack.lengthInMS);
    }
    command(ScriptCommand::Kind::Position, position);
}

void FollowSession::takeArt() {
    ArtDownloader::Result result;
    while (art.take(result)) {
        if (result.id != artRequest || artState != ArtState::Pending) {
            continue; // a cover of a track that is gone
        }
        artState = ArtState::None;
        const std::string who = current.busName.empty() ? std::string("the player") : current.busName;
        if (!result.problem.empty()) {
            warn(who + ": no cover art from " + result.url + ": " + result.problem);
            continue;
        }
        const VisualCode format = MediaTagReader::imageFormatOf(result.bytes);
        if (format == 0) {
            warn(who + ": the cover art at " + result.url +
                 " is not a JPEG, PNG, BMP or GIF image; no cover");
            continue;
        }
        previousCover = std::move(result.bytes);
        previousFormat = format;
        currentTrack.coverArt = previousCover;
        currentTrack.coverArtFormat = format;
        artPath = result.path;
        artState = ArtState::Ready;
        // A cover that arrives after the plug-in stopped asking goes over at once, as a new one.
        if (showSession.runner().coverArtRequests() == answeredRequests) {
            --answeredRequests;
        }
        snapshots.want();
    }
}

void FollowSession::answerCoverArt() {
    ScriptRunner& runner = showSession.runner();
    if (runner.coverArtRequests() == answeredRequests || artState == ArtState::Pending) {
        return;
    }
    answeredRequests = runner.coverArtRequests();
    if (!trackPlaying) {
        return; // the plug-in asks again with the first track
    }
    std::string error;
    if (!runner.sendCoverArt(currentTrack.coverArt, currentTrack.coverArtFormat, artPath, error)) {
        warn(error);
        ok = false;
        quit = true;
    }
}

void FollowSession::pace() {
    ScriptRunner& runner = showSession.runner();
    HostCanvas* canvas = runner.canvas();
    if (!settings.realTime || canvas == nullptr || !canvas->isHeadless()) {
        return; // a window's clock is real time already
    }
    const int64_t ahead = (runner.nextPulseDue() - virtualStart) - (realNowMS() - realStartMS);
    if (ahead > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ahead, 100)));
    }
}

bool FollowSession::ended() const {
    return quit || (settings.interrupt != nullptr && settings.interrupt->load()) ||
           showSession.runner().windowClosed();
}

bool FollowSession::takeNews() {
    const int requestsBefore = answeredRequests;
    const ArtState artBefore = artState;
    FollowedState state;
    const bool news = source.take(state);
    if (news) {
        apply(state);
    }
    takeArt();
    answerCoverArt();
    return news || artState != artBefore || answeredRequests != requestsBefore;
}

bool FollowSession::rests() const {
    // A headless show that runs ahead of real time has nobody to rest for.
    const HostCanvas* canvas = showSession.runner().canvas();
    return paused && canvas != nullptr && (!canvas->isHeadless() || settings.realTime);
}

// A resting show waits for its next frame while the player's news and the window's events are
// taken: either draws at once.
bool FollowSession::restUntilDue() {
    // Short enough for news or a key to draw without a noticeable delay.
    constexpr int64_t kNewsCheckInMS = 10;
    ScriptRunner& runner = showSession.runner();
    while (rests() && runner.now() < rest.nextDrawAt()) {
        if (ended()) {
            return false;
        }
        runner.waitUntil(std::min(rest.nextDrawAt(), runner.now() + kNewsCheckInMS));
        if (runner.canvas()->isHeadless()) {
            // Virtual time jumped: real time catches up.
            const int64_t ahead = (runner.now() - virtualStart) - (realNowMS() - realStartMS);
            if (ahead > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ahead, kNewsCheckInMS)));
            }
        }
        if (takeNews()) {
            rest.wake(runner.now());
        }
        if (!handleEvents()) {
            quit = true;
            return false;
        }
    }
    return !ended();
}

bool FollowSession::step() {
    if (ended()) {
        return false;
    }
    const bool wasResting = rests();
    if (takeNews() || (rests() && !wasResting)) {
        rest.wake(showSession.runner().now());
    }
    if (quit || !restUntilDue()) {
        return false;
    }
    pace();
    if (!command(ScriptCommand::Kind::Pulse, 1)) {
        return false;
    }
    if (rests()) {
        HostCanvas* canvas = showSession.runner().canvas();
        const bool read = canvas != nullptr && canvas->readPicture(picture);
        rest.frameDrawn(showSession.runner().now(), read ? &picture : nullptr);
    }
    answerCoverArt();
    snapshot(false);
    return handleEvents() && !quit;
}

bool FollowSession::handleEvents() {
    HostCanvas* canvas = showSession.runner().canvas();
    if (canvas == nullptr) {
        return true;
    }
    std::string error;
    const std::vector<CanvasEvent> events = canvas->takeEvents();
    if (!events.empty()) {
        rest.wake(showSession.runner().now()); // whatever the event did shows at once
    }
    for (const CanvasEvent& event : events) {
        bool sent = true;
        if (event.kind == CanvasEvent::Kind::Resized) {
            sent = showSession.run(ScriptCommand::Kind::FrameChanged, error);
        } else {
            // The view's keys; the plug-in's keys are left alone, and the player is driven from the
            // player.
            const ShowSession::ViewKey answer = showSession.answerViewKey(event.key, error);
            if (answer == ShowSession::ViewKey::Quit) {
                return false;
            }
            sent = answer != ShowSession::ViewKey::Failed;
        }
        if (!sent) {
            warn(error);
            if (!showSession.runner().isActive()) {
                ok = false;
                return false;
            }
        }
    }
    return true;
}

void FollowSession::snapshot(bool now) {
    std::string error;
    if (!snapshots.saveIfDue(showSession.runner().canvas(), showSession.runner().now(), now, error)) {
        warn(error);
        ok = false;
    }
}

bool FollowSession::run() {
    std::string error;
    if (!open(error)) {
        warn(settings.window ? "cannot show the visualizer in a window: " + error : error);
        close();
        return false;
    }
    while (step()) {
    }
    snapshot(true);
    close();
    return ok;
}

void FollowSession::close() {
    // A player's show ends with the music stopping.
    if (trackPlaying && !paused && showSession.runner().isInitialised()) {
        paused = true;
        std::string ignored;
        showSession.run(ScriptCommand::Kind::Stop, ignored);
    }
    showSession.close();
}

} // namespace DararizudHost
