/*
 * Turns the steps of a show into script commands and passes them, one at a time, to the one runner
 * the session owns. Opening comes first, then tracks, with pulses and view changes between them,
 * and closing ends it all. Steps that can make the plug-in ask for its cover finish by comparing
 * the runner's request count with the last one answered. Failures come back as false with the
 * reason in the caller's error string, except during closing, which carries on regardless.
 */
#include "shows/ShowSession.h"

namespace DararizudHost {

namespace {

ScriptRunner::Settings runnerSettings(const ShowSession::Settings& settings) {
    ScriptRunner::Settings result;
    result.pluginPath = settings.pluginPath;
    result.entryPoint = settings.entryPoint;
    result.scriptName = "dararizud-host";
    result.output = settings.output;
    result.diagnostics = settings.diagnostics;
    result.trace = settings.trace;
    result.settledWork = settings.settledWork;
    return result;
}

} // namespace

ShowSession::ShowSession(const Settings& settings) : scriptRunner(runnerSettings(settings)) {}

ShowSession::~ShowSession() {
    close();
}

bool ShowSession::run(ScriptCommand::Kind kind, std::string& error, uint32_t number) {
    ScriptCommand command;
    command.kind = kind;
    command.number = number;
    return scriptRunner.runCommand(command, error);
}

// The steps are chained, so the first failure skips the rest and leaves its reason in error. A
// cover request made here is counted as answered although no track has started.
bool ShowSession::open(bool window, uint32_t width, uint32_t height, std::string& error) {
    ScriptCommand canvas;
    canvas.kind = ScriptCommand::Kind::Canvas;
    canvas.window = window;
    canvas.width = width;
    canvas.height = height;
    return scriptRunner.runCommand(canvas, error) && run(ScriptCommand::Kind::Init, error) &&
           run(ScriptCommand::Kind::Activate, error) && answerCoverArtRequests(error);
}

ScriptCommand ShowSession::trackCommand(const MediaTrack& track) {
    ScriptCommand info;
    info.kind = ScriptCommand::Kind::Track;
    info.name = track.title;
    info.artist = track.artist;
    info.album = track.album;
    info.totalTimeInMS = track.lengthInMS;
    info.lyrics = track.lyrics;
    return info;
}

bool ShowSession::startTrack(const MediaTrack& track, std::string& error) {
    if (!scriptRunner.runCommand(trackCommand(track), error)) {
        return false;
    }
    // Only the address is kept, and later cover requests read through it: the caller's track must
    // outlive its turn as the current one.
    currentTrack = &track;
    const bool first = !playing;
    // Set before the command runs, so after a failed Play the next track is sent as Change, and
    // close() still sends Stop.
    playing = true;
    return run(first ? ScriptCommand::Kind::Play : ScriptCommand::Kind::Change, error) &&
           answerCoverArtRequests(error);
}

bool ShowSession::answerCoverArtRequests(std::string& error) {
    if (scriptRunner.coverArtRequests() == answeredRequests) {
        return true;
    }
    // Requests are counted, not queued: if the count went from 2 to 4 since the last call, one
    // cover is sent and 4 is stored. It is stored before sending, so a failed send is not repeated
    // until the plug-in asks again.
    answeredRequests = scriptRunner.coverArtRequests();
    if (currentTrack == nullptr) {
        return true; // nothing plays yet: the plug-in asks again with the first track
    }
    return scriptRunner.sendCoverArt(currentTrack->coverArt, currentTrack->coverArtFormat, std::string(),
                                     error);
}

ShowSession::ViewKey ShowSession::answerViewKey(uint32_t key, std::string& error) {
    switch (key) {
    case 'f':
    case 'F':
    case CanvasEvent::kKeyF11:
        return toggleFullScreen(error) ? ViewKey::Answered : ViewKey::Failed;
    case CanvasEvent::kKeyEscape:
        // Outside full screen the toggle is not reached, so Escape counts as answered and does not
        // end the show.
        if (scriptRunner.isFullScreen() && !toggleFullScreen(error)) {
            return ViewKey::Failed;
        }
        return ViewKey::Answered;
    case 'q':
    case 'Q':
        return ViewKey::Quit;
    default:
        return ViewKey::Other;
    }
}

bool ShowSession::toggleFullScreen(std::string& error) {
    // Read before Deactivate, so the direction is settled by the state the listener saw.
    const bool leave = scriptRunner.isFullScreen();
    if (!run(ScriptCommand::Kind::Deactivate, error)) {
        return false;
    }
    const bool switched =
        leave ? scriptRunner.leaveFullScreen(error) : run(ScriptCommand::Kind::FullScreen, error);
    // Shown again even when the window could not switch, so the show goes on as it was.
    std::string activateError;
    // Uses its own string so that a successful Activate cannot disturb the reason of a failed
    // switch; only its own failure replaces that reason.
    if (!run(ScriptCommand::Kind::Activate, activateError)) {
        error = activateError;
        return false;
    }
    return switched && answerCoverArtRequests(error);
}

void ShowSession::close() {
    if (closed) {
        return;
    }
    // Set first, so the destructor's call after an explicit close() does nothing.
    closed = true;
    std::string ignored;
    if (playing && scriptRunner.isInitialised()) {
        run(ScriptCommand::Kind::Stop, ignored);
    }
    scriptRunner.finish();
}

} // namespace DararizudHost
