#include "follow/FollowSession.h"

#include "follow/FollowTransition.h"
#include "media/MediaTagReader.h"
#include "media/TimedLyrics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace DararizudHost {

namespace {

int64_t realNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The longest position or length the track block and the play clock hold.
uint32_t clampedMS(int64_t us) {
    return static_cast<uint32_t>(std::clamp<int64_t>(us / 1000, 0, UINT32_MAX));
}

// How long a new track waits for its file to be read (a long file on a slow disk may take this).
constexpr int64_t kFileWaitInMS = 1500;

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

void FollowSession::apply(const FollowedState& playerState) {
    for (const std::string& problem : playerState.problems) {
        warn(problem);
    }
    current = playerState;
    current.problems.clear();
    askForFile(current);
    // The plug-in reads a track's lyrics once, when it hears of the track: what the file adds
    // (its lyrics above all) must be there by then, so a new track waits a little for its file.
    const bool toldOfIt = told.show == FollowTold::Show::Track && told.track.url == current.url;
    heldForFile = !toldOfIt && fileCounts(current) && fileState == FileState::Pending && fileIsThere &&
                  steadyNow() - fileAskedAtMS < kFileWaitInMS;
    if (heldForFile) {
        return;
    }
    // What the player leaves out comes from its file, once that is read.
    const FollowedState state = withFileFields(current);
    const FollowTransition::Result step = FollowTransition::next(told, state, steadyNow());
    told = step.told;
    if (!step.caption.empty()) {
        caption(step.caption);
    }
    for (const std::string& line : step.lines) {
        say(line);
    }
    for (const FollowMessage& message : step.messages) {
        if (quit) {
            return;
        }
        switch (message.kind) {
        case FollowMessage::Kind::Waiting:
            showWaiting();
            break;
        case FollowMessage::Kind::Track:
            fillTrack(state);
            break;
        case FollowMessage::Kind::Play:
            command(ScriptCommand::Kind::Play);
            break;
        case FollowMessage::Kind::Change:
            command(ScriptCommand::Kind::Change);
            break;
        case FollowMessage::Kind::Stop:
            command(ScriptCommand::Kind::Stop);
            break;
        case FollowMessage::Kind::Position: {
            uint32_t position = message.positionInMS;
            if (currentTrack.lengthInMS > 0) {
                position = std::min(position, currentTrack.lengthInMS);
            }
            command(ScriptCommand::Kind::Position, position);
            break;
        }
        }
    }
    if (!step.messages.empty() || !step.lines.empty()) {
        snapshots.want();
    }
}

bool FollowSession::fileCounts(const FollowedState& state) const {
    return !fileUrl.empty() && state.url == fileUrl;
}

void FollowSession::askForFile(const FollowedState& state) {
    const std::string localFile = ArtDownloader::localPath(state.url);
    if (localFile.empty() || state.url == fileUrl) {
        return;
    }
    // Untimed lyrics of the player's lose to timed ones of the file, so those are looked for too.
    const bool lacksSomething = state.title.empty() || state.artist.empty() || state.album.empty() ||
                                state.artUrl.empty() || !TimedLyrics::looksTimed(state.lyrics) ||
                                state.lengthInUs <= 0;
    if (!lacksSomething) {
        return;
    }
    fileUrl = state.url;
    fileState = FileState::Pending;
    fileTrack = MediaTrack();
    std::error_code ignored;
    fileIsThere = std::filesystem::is_regular_file(localFile, ignored);
    fileAskedAtMS = steadyNow();
    fileRequest = files.request(localFile);
}

FollowedState FollowSession::withFileFields(const FollowedState& state) const {
    FollowedState merged = state;
    if (!fileCounts(state) || fileState != FileState::Ready) {
        return merged;
    }
    for (auto [from, into] :
         {std::pair{&fileTrack.title, &merged.title}, std::pair{&fileTrack.artist, &merged.artist},
          std::pair{&fileTrack.album, &merged.album}, std::pair{&fileTrack.lyrics, &merged.lyrics}}) {
        if (into->empty()) {
            *into = *from;
        }
    }
    if (!TimedLyrics::looksTimed(merged.lyrics) && TimedLyrics::looksTimed(fileTrack.lyrics)) {
        merged.lyrics = fileTrack.lyrics;
    }
    if (merged.lengthInUs <= 0) {
        merged.lengthInUs = static_cast<int64_t>(fileTrack.lengthInMS) * 1000;
    }
    return merged;
}

void FollowSession::takeFiles() {
    TrackFileReader::Result result;
    while (files.take(result)) {
        if (result.id != fileRequest) {
            continue; // a file of a track that is gone
        }
        const std::string who = current.busName.empty() ? std::string("the player") : current.busName;
        if (!result.read) {
            // Not an audio file the host plays: nothing of it, nor of the files beside it, is read.
            fileState = FileState::Failed;
            warn(who + ": the file it plays is not read: " + result.error);
        } else {
            fileState = FileState::Ready;
            fileTrack = std::move(result.track);
            for (const std::string& problem : fileTrack.problems) {
                warn(problem);
            }
        }
        if (!fileCounts(current)) {
            continue;
        }
        // The file's cover, when the player names none.
        if (current.artUrl.empty() && artState == ArtState::Pending && artUrlFetched.empty()) {
            if (fileState == FileState::Ready && !fileTrack.coverArt.empty()) {
                useCover(fileTrack.coverArt, fileTrack.coverArtFormat, fileTrack.coverArtPath);
            } else {
                artState = ArtState::None;
            }
        }
        // The fields it fills in go to the plug-in with the track, or as a refilled track.
        if (told.show == FollowTold::Show::Track || heldForFile) {
            apply(current);
        }
    }
}

void FollowSession::useCover(const std::vector<uint8_t>& bytes, VisualCode format, const std::string& path) {
    previousCover = bytes;
    previousFormat = format;
    currentTrack.coverArt = previousCover;
    currentTrack.coverArtFormat = format;
    artPath = path;
    artState = ArtState::Ready;
    // A cover that arrives after the plug-in stopped asking goes over at once, as a new one.
    if (showSession.runner().coverArtRequests() == answeredRequests) {
        --answeredRequests;
    }
    snapshots.want();
}

void FollowSession::fillTrack(const FollowedState& state) {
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
    // The player's lyrics as they are (time tags and all), unless they are untimed and the file's are timed.
    track.lyrics = state.lyrics;
    if (!current.lyrics.empty() && track.lyrics == current.lyrics) {
        track.lyricsSource = "the player";
    } else if (!track.lyrics.empty()) {
        track.lyricsSource = fileTrack.lyricsSource;
    }
    currentTrack = track;

    std::string error;
    if (!showSession.runner().runCommand(ShowSession::trackCommand(track), error)) {
        warn(error);
        ok = false;
        quit = true;
        return;
    }
    // The cover: fetched when its address changes, else the file's; until it is there the
    // plug-in's request waits.
    if (state.artUrl.empty() && fileCounts(state) && fileState == FileState::Pending) {
        artState = ArtState::Pending;
        artPath.clear();
        artUrlFetched.clear();
        previousCover.clear();
    } else if (state.artUrl.empty() && fileCounts(state) && fileState == FileState::Ready &&
               !fileTrack.coverArt.empty()) {
        artUrlFetched.clear();
        artState = ArtState::Ready;
        previousCover = fileTrack.coverArt;
        previousFormat = fileTrack.coverArtFormat;
        artPath = fileTrack.coverArtPath;
    } else if (state.artUrl.empty()) {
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
    line += track.lengthInMS > 0 ? ", " + FollowTransition::clockText(track.lengthInMS) : ", length unknown";
    if (!track.lyricsSource.empty()) {
        line += ", lyrics from " + track.lyricsSource;
    }
    say(line + ", " + FollowTransition::statusWord(state.status));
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
    }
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
                 " is not a JPEG, PNG, BMP, GIF, WebP or TIFF image; no cover");
            continue;
        }
        useCover(result.bytes, format, result.path);
    }
}

void FollowSession::answerCoverArt() {
    ScriptRunner& runner = showSession.runner();
    if (runner.coverArtRequests() == answeredRequests || artState == ArtState::Pending) {
        return;
    }
    answeredRequests = runner.coverArtRequests();
    if (told.show == FollowTold::Show::Nothing) {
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
    takeFiles();
    const bool fileTookTooLong = heldForFile && steadyNow() - fileAskedAtMS >= kFileWaitInMS;
    if (fileTookTooLong) {
        apply(current); // the track goes over without it; what it adds comes as a refill
    }
    answerCoverArt();
    return news || fileTookTooLong || artState != artBefore || answeredRequests != requestsBefore;
}

bool FollowSession::rests() const {
    // A headless show that runs ahead of real time has nobody to rest for.
    const HostCanvas* canvas = showSession.runner().canvas();
    // Waiting for a player, or one that is paused, stopped or gone: the picture barely moves.
    const bool playing =
        told.show == FollowTold::Show::Track && told.status == FollowedState::Status::Playing;
    return !playing && canvas != nullptr && (!canvas->isHeadless() || settings.realTime);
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

// The keys of play that drive the followed player; -1 for other keys.
int FollowSession::controlOf(uint32_t key) {
    switch (key) {
    case ' ':
        return static_cast<int>(FollowSource::Control::PlayPause);
    case CanvasEvent::kKeyLeft:
        return static_cast<int>(FollowSource::Control::SeekBack);
    case CanvasEvent::kKeyRight:
        return static_cast<int>(FollowSource::Control::SeekForward);
    case 'n':
        return static_cast<int>(FollowSource::Control::Next);
    case 'p':
        return static_cast<int>(FollowSource::Control::Previous);
    default:
        return -1;
    }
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
        } else if (event.key == 'c') {
            sent = showSession.run(ScriptCommand::Kind::Configure, error); // the plug-in's settings
        } else if (const int control = controlOf(event.key); control >= 0) {
            // The player's keys drive the player, as in play; the show follows what it does.
            source.control(static_cast<FollowSource::Control>(control));
        } else {
            // The view's keys; the plug-in's keys are left alone.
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
    if (settings.window && settings.announceKeys) {
        say("keys: space play/pause, left/right seek, n next, p previous (the player's), c settings, f or "
            "F11 "
            "full screen, Esc leave full screen, q quit");
    }
    while (step()) {
    }
    snapshot(true);
    close();
    return ok;
}

void FollowSession::close() {
    // A player's show ends with the music stopping.
    if (told.status == FollowedState::Status::Playing && showSession.runner().isInitialised()) {
        told.status = FollowedState::Status::Paused;
        std::string ignored;
        showSession.run(ScriptCommand::Kind::Stop, ignored);
    }
    showSession.close();
}

} // namespace DararizudHost
