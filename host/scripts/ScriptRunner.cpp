/*
 * Turns script commands one at a time into plug-in messages through a HostSession and keeps what
 * has to outlive a message: canvas, clocks, track and stream blocks, pulse schedule and last
 * status. Most messages pass through one sending routine that needs a registered visualizer,
 * records the answer and then handles window events. Track details are gathered first and reach
 * the plug-in and the MPRIS player together at play or change. A plug-in's error answer is mostly
 * data for a later expectation, not a failed command. A canvas must exist before activation, and
 * init must come before messages.
 */
#include "scripts/ScriptRunner.h"

#include "canvas/HeadlessCanvas.h"
#include "canvas/WindowCanvas.h"
#include "media/FrameWriter.h"
#include "media/LyricsFile.h"
#include "media/LyricsLimit.h"
#include "protocol/CountedStringEncoder.h"
#include "protocol/PluginPreferences.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace DararizudHost {

namespace {

// Cover art is an encoded image; anything larger is a wrong file rather than a cover.
constexpr std::streamoff kLargestCoverArtBytes = 64 * 1024 * 1024;

// Reads the code from its highest byte down, so 0x56616374 gives "Vact". A byte outside printable
// ASCII becomes '?', which keeps the result at four characters.
std::string codeText(VisualCode code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// Clears the whole record, padding included, so whatever a command leaves unfilled reaches the
// plug-in as zero and not as stack remains.
VisualPluginMessageInfo zeroedRecord() {
    VisualPluginMessageInfo record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

// Keeps the earlier of two errors: (no error, -4) gives -4, while (-1, -4) gives -1. Folded over a
// series, it yields the first error in it.
VisualStatus firstFailure(VisualStatus first, VisualStatus second) {
    return first != kVisualNoErr ? first : second;
}

} // namespace

// The audio block gets its full size once, here, so pulses can hand out a pointer to it without
// allocating.
ScriptRunner::ScriptRunner(Settings runnerSettings)
    : settings(std::move(runnerSettings)), audioBlock(kAudioBlockSize, 0) {}

// Ends the session for callers that drive runCommand themselves and never call run or finish.
ScriptRunner::~ScriptRunner() {
    finish();
}

// Script lines are named by number; commands that no script holds (the player's) by the name alone.
std::string ScriptRunner::where() const {
    return currentLine > 0 ? settings.scriptName + ":" + std::to_string(currentLine) : settings.scriptName;
}

// Runs before each command of a script, after each message sent by send, after a key and as the
// callback of waits. That keeps the window responsive and the published position fresh while the
// host is busy.
void ScriptRunner::pump() {
    if (canvasInUse) {
        canvasInUse->pumpEvents();
    }
    publishPosition();
}

void ScriptRunner::startMpris() {
    if (mprisStarted) {
        return;
    }
    // Set before the start is tried, so a failed start is not repeated at every play. The flag is
    // cleared in finish, after which a later play tries again.
    mprisStarted = true;
    mprisProblem.clear();
    mprisProblemTold = false;
    mpris.start(mprisProblem);
}

void ScriptRunner::publishPosition() {
    // The play clock counts milliseconds and the player microseconds. Widening comes before the
    // multiplication because 4294968 ms, about 72 minutes, times 1000 no longer fits 32 bits. The
    // position is said to advance only in real time: virtual time jumps, so nobody could
    // extrapolate from it.
    mpris.publishPosition(static_cast<int64_t>(playClock.position(clock.now())) * 1000,
                          playClock.isRunning() && !clock.isVirtual());
}

// Publishes the played track, not the prepared one, so details given for the next track stay
// unseen until play or change copies them over.
void ScriptRunner::publishState() {
    MprisPublisher::State state;
    state.status = playbackStatus;
    state.track = playedTrack;
    state.positionInUs = static_cast<int64_t>(playClock.position(clock.now())) * 1000;
    state.positionAdvances = playClock.isRunning() && !clock.isVirtual();
    mpris.publish(state);
    // Said once, and only to scripts that give lyrics: without them nobody misses the player.
    if (mprisStarted && !mprisProblem.empty() && !mprisProblemTold &&
        !(playedTrack.lyrics.empty() && preparedTrack.lyrics.empty()) && settings.diagnostics) {
        mprisProblemTold = true;
        std::fprintf(settings.diagnostics,
                     "%s: warning: no MPRIS player for the plug-in to read lyrics from: %s\n",
                     where().c_str(), mprisProblem.c_str());
    }
}

MprisPublisher::PlaybackStatus ScriptRunner::statusAfterStop() const {
    // The host sends the same stop for pause and stop; inside the track it is a pause.
    const int64_t position = static_cast<int64_t>(playClock.position(clock.now())) * 1000;
    // With a length of 180000000 us, a stop at 60000 ms is a pause, while one at 0 or at 180000 ms
    // is a real stop. A length of 0 means unknown, and then every position past the start counts
    // as inside.
    const bool inside = position > 0 && (playedTrack.lengthInUs == 0 || position < playedTrack.lengthInUs);
    return inside ? MprisPublisher::PlaybackStatus::Paused : MprisPublisher::PlaybackStatus::Stopped;
}

bool ScriptRunner::run(const std::vector<ScriptCommand>& commands, ScriptError& error) {
    for (const ScriptCommand& command : commands) {
        // Events are handled before the check below, so a close request that has just arrived
        // stops the run before this command is carried out.
        pump();
        if (windowClosed()) {
            if (settings.diagnostics) {
                std::fprintf(settings.diagnostics, "%s:%d: the window was closed; the session ends here\n",
                             settings.scriptName.c_str(), command.line);
            }
            break;
        }
        std::string message;
        if (!runCommand(command, message)) {
            error.line = command.line;
            error.message = message;
            // The error is filled in before the session is ended. Both this path and the normal
            // end go through finish, so the plug-in gets its closing messages after a faulty
            // command too.
            finish();
            return false;
        }
    }
    finish();
    return true;
}

// Each call replaces the last status. A command that sends several messages therefore sets
// lastMessageStatus to the combined result afterwards, while code and line keep naming the last
// message sent.
void ScriptRunner::noteStatus(VisualCode code, VisualStatus status, const char* via) {
    anyStatus = true;
    lastMessageStatus = status;
    lastMessageCode = code;
    lastMessageLine = currentLine;
    if (settings.trace) {
        std::fprintf(settings.trace, "line %d: %s '%s' -> %d\n", currentLine, via, codeText(code).c_str(),
                     static_cast<int>(status));
    }
}

// The return value only tells whether there was a visualizer to send to. What the plug-in answered
// goes into status, and an error there still returns true, so callers that care must look at
// status themselves.
bool ScriptRunner::send(VisualCode code, VisualPluginMessageInfo* record, VisualStatus& status,
                        std::string& error) {
    if (!session.isRegistered()) {
        error = "the plug-in is not initialised (use init first)";
        return false;
    }
    status = session.send(code, record);
    noteStatus(code, status, "VisualPluginHandler");
    pump();
    return true;
}

bool ScriptRunner::needCanvas(std::string& error) const {
    if (!canvasInUse) {
        error = "there is no canvas yet (use canvas headless WxH or canvas window WxH first)";
        return false;
    }
    return true;
}

// Reads the canvas without checking for one, so call it only once a canvas is in place.
void ScriptRunner::noteSize(const ScriptCommand& command) {
    // Window systems may hold a window to a smallest or largest size; the canvas keeps what it got.
    if (settings.diagnostics &&
        (canvasInUse->width() != command.width || canvasInUse->height() != command.height)) {
        std::fprintf(settings.diagnostics,
                     "%s: warning: the window system made the canvas %ux%u, not %ux%u\n", where().c_str(),
                     canvasInUse->width(), canvasInUse->height(), command.width, command.height);
    }
}

void ScriptRunner::encode(const std::string& text, const char* field, VisualCountedString& out) {
    // A text that is too long is cut, not refused, and the command goes on after the warning. The
    // first unit of the counted string holds its length, which gives the number reported.
    if (!CountedStringEncoder::encode(text, out) && settings.diagnostics) {
        std::fprintf(settings.diagnostics, "%s: warning: %s cut to %u characters to fit the record\n",
                     where().c_str(), field, static_cast<unsigned>(out.units[0]));
    }
}

bool ScriptRunner::runCommand(const ScriptCommand& command, std::string& error) {
    using Kind = ScriptCommand::Kind;
    // Set before anything else, because warnings, the trace and the recorded status all take the
    // line from here.
    currentLine = command.line;
    VisualPluginMessageInfo record = zeroedRecord();
    VisualStatus status = kVisualNoErr;

    switch (command.kind) {
    case Kind::Canvas:
        // The plug-in was given this canvas's handle when it was activated, so destroying the
        // canvas now would leave it drawing into something gone.
        if (active) {
            error = "the canvas cannot change while the plug-in is shown (deactivate first)";
            return false;
        }
        // The old canvas goes before the new one is made. If the window then cannot be created
        // there is no canvas at all, and commands that need one say so. The full-screen flag
        // belonged to the old canvas and goes with it.
        canvasInUse.reset();
        fullScreen = false;
        if (command.window) {
            auto window = WindowCanvas::create(command.width, command.height, error);
            if (!window) {
                return false;
            }
            canvasInUse = std::move(window);
            // A window runs in real time; a headless canvas below runs in virtual time, so its
            // waits pass without sleeping.
            clock.setVirtual(false);
        } else {
            auto headless = std::make_unique<HeadlessCanvas>(command.width, command.height, clock);
            headless->setSettledWork(settings.settledWork || command.settled);
            canvasInUse = std::move(headless);
            clock.setVirtual(true);
        }
        noteSize(command);
        return true;

    case Kind::Resize:
        if (!needCanvas(error) || !canvasInUse->resize(command.width, command.height, error)) {
            return false;
        }
        noteSize(command);
        return true;

    case Kind::FullScreen:
        if (!needCanvas(error) || !canvasInUse->setFullScreen(error)) {
            return false;
        }
        // Only remembered here: the plug-in learns of it from the option bit of the next
        // activation.
        fullScreen = true;
        return true;

    case Kind::Init: {
        if (session.isLoaded()) {
            error = "the plug-in is initialised already (cleanup first)";
            return false;
        }
        // An entry point linked into the process takes precedence, and pluginPath is then not
        // looked at.
        if (settings.entryPoint != nullptr) {
            session.attach(settings.entryPoint);
        } else if (!session.load(settings.pluginPath, error)) {
            return false;
        }
        const VisualStatus mainStatus = session.initialise();
        noteStatus(kPluginInitMessage, mainStatus, "iTunesPluginMain");
        // Registration decides, not the status: an entry point that answers an error but did
        // register a visualizer carries on. Without one the session is shut down again, so it is
        // not left half initialised.
        if (!session.isRegistered()) {
            error = "the plug-in registered no visualizer (iTunesPluginMain 'init' answered " +
                    std::to_string(mainStatus) + ")";
            session.shutdown();
            return false;
        }
        const VisualStatus initStatus = session.sendVisualInit();
        noteStatus(kVisualPluginInitMessage, initStatus, "VisualPluginHandler");
        // Recording the second message overwrote the first status. If the entry point answered -1
        // and the visualizer no error, the last status becomes -1 again, so expecting a status
        // after init sees either failure.
        lastMessageStatus = firstFailure(mainStatus, initStatus);
        return true;
    }

    case Kind::Activate:
        if (!needCanvas(error)) {
            return false;
        }
        if (canvasInUse->isHeadless()) {
            // A canvas is handed over with a message of its own just before the activation: no
            // option bit of "Vact" is ours to mark it with.
            VisualPluginMessageInfo handOver = zeroedRecord();
            handOver.headlessCanvas.canvas =
                static_cast<VisualHeadlessCanvas*>(canvasInUse->activationHandle());
            if (!send(kVisualPluginHeadlessCanvasMessage, &handOver, status, error)) {
                return false;
            }
            // Here an error answer does fail the command, unlike with other messages: without the
            // canvas the activation that follows would have nothing to draw on.
            if (status != kVisualNoErr) {
                error = "the plug-in takes no headless canvas ('Dzhc' answered " + std::to_string(status) +
                        "); use canvas window";
                return false;
            }
            record.activate.window = nullptr;
        } else {
            record.activate.window = canvasInUse->activationHandle();
        }
        record.activate.options = fullScreen ? kVisualFullScreenOption : 0;
        if (!send(kVisualPluginActivateMessage, &record, status, error)) {
            return false;
        }
        // Set whatever status the activation got, so finish will send the matching deactivation
        // even after an error answer.
        active = true;
        return true;

    case Kind::Deactivate:
        if (!send(kVisualPluginDeactivateMessage, &record, status, error)) {
            return false;
        }
        active = false;
        return true;

    case Kind::Cleanup: {
        if (!session.isLoaded()) {
            error = "the plug-in is not initialised";
            return false;
        }
        const HostSession::ShutdownStatus shutdown = session.shutdown();
        noteStatus(kVisualPluginCleanupMessage, shutdown.visualCleanup, "VisualPluginHandler");
        noteStatus(kPluginCleanupMessage, shutdown.mainCleanup, "iTunesPluginMain");
        // As with init, the first error of the two wins, with the visualizer's answer ranking
        // before the entry point's.
        lastMessageStatus = firstFailure(shutdown.visualCleanup, shutdown.mainCleanup);
        active = false;
        return true;
    }

    case Kind::Track:
        // The block is a member because the play record carries a pointer to it. Clearing it first
        // keeps the tail of a longer earlier name from staying behind a shorter new one.
        std::memset(&trackInfo, 0, sizeof(trackInfo));
        encode(command.name, "the track name", trackInfo.name);
        encode(command.artist, "the artist", trackInfo.artist);
        encode(command.album, "the album", trackInfo.album);
        trackInfo.totalTimeInMS = command.totalTimeInMS;
        // Nothing is sent yet. The flag marks a track waiting for the next play or change, which
        // then takes it over and starts from position 0.
        trackChanged = true;
        // Starting from an empty track drops the art and lyrics of the one before, so coverart and
        // lyrics lines for a new track have to come after its track line.
        preparedTrack = MprisPublisher::Track();
        preparedTrack.title = command.name;
        preparedTrack.artist = command.artist;
        preparedTrack.album = command.album;
        preparedTrack.lengthInUs = static_cast<int64_t>(command.totalTimeInMS) * 1000;
        preparedTrack.lyrics = command.lyrics;
        if (LyricsLimit::cap(preparedTrack.lyrics) && settings.diagnostics) {
            std::fprintf(settings.diagnostics, "%s\n",
                         LyricsLimit::cutLine(where() + ": warning: lyrics=").c_str());
        }
        return true;

    case Kind::Stream:
        std::memset(&streamInfo, 0, sizeof(streamInfo));
        encode(command.title, "the stream title", streamInfo.streamTitle);
        encode(command.url, "the stream address", streamInfo.streamURL);
        encode(command.message, "the stream message", streamInfo.streamMessage);
        hasStream = true;
        trackChanged = true;
        // Kept as plain text beside the encoded block, because the player may need it as a title.
        streamTitle = command.title;
        return true;

    case Kind::NoStream:
        hasStream = false;
        // Dropping the stream counts as a new track too, so the next play begins at 0 and gets a
        // new serial.
        trackChanged = true;
        streamTitle.clear();
        return true;

    case Kind::Play:
    case Kind::Change: {
        record.play.trackInfo = &trackInfo;
        record.play.streamInfo = hasStream ? &streamInfo : nullptr;
        const bool play = command.kind == Kind::Play;
        // Before init nothing is published; the send below then fails with its message, and
        // trackChanged stays set for a later play.
        if (session.isRegistered()) {
            // The player shows the track before the plug-in hears of it: the plug-in reads the
            // lyrics as soon as a track starts.
            startMpris();
            if (trackChanged) {
                playedTrack = preparedTrack;
                // Only a new or altered track gets a new serial. Play after a stop, with nothing
                // prepared in between, keeps the serial and the position and so reads as a resume.
                playedTrack.serial = ++trackSerial;
                // A nameless track on a stream shows the stream's title; a track name, when given,
                // wins.
                if (playedTrack.title.empty() && hasStream) {
                    playedTrack.title = streamTitle;
                }
            }
            if (play) {
                playbackStatus = MprisPublisher::PlaybackStatus::Playing;
            }
            publishState();
        }
        if (!send(play ? kVisualPluginPlayMessage : kVisualPluginChangeTrackMessage, &record, status,
                  error)) {
            return false;
        }
        // A new track starts from its beginning; playing the same one again carries on.
        if (trackChanged) {
            playClock.setPosition(0, clock.now());
        }
        // A change leaves the play clock as it was: running if the host was playing, standing
        // still if it was stopped.
        if (play) {
            playClock.resume(clock.now());
        }
        trackChanged = false;
        return true;
    }

    case Kind::Stop:
        if (!send(kVisualPluginStopMessage, &record, status, error)) {
            return false;
        }
        // The clock is halted first, so the status is judged from a position that no longer moves.
        playClock.stop(clock.now());
        playbackStatus = statusAfterStop();
        publishState();
        return true;

    case Kind::Position:
        record.setPosition.positionInMS = command.number;
        if (!send(kVisualPluginSetPositionMessage, &record, status, error)) {
            return false;
        }
        playClock.setPosition(command.number, clock.now());
        // A stopped player moved to its start is stopped, one moved inside its track paused.
        if (!playClock.isRunning() && playbackStatus != MprisPublisher::PlaybackStatus::Playing) {
            playbackStatus = statusAfterStop();
        }
        // The new position is published first and the jump announced after it, so whoever hears of
        // the seek finds the right position already there.
        publishState();
        mpris.announceSeek();
        return true;

    case Kind::Pulse:
    case Kind::PulseNoData:
        return pulse(command, command.kind == Kind::Pulse, error);

    case Kind::Draw:
        return send(kVisualPluginDrawMessage, &record, status, error);
    case Kind::FrameChanged:
        return send(kVisualPluginFrameChangedMessage, &record, status, error);
    case Kind::WindowChanged:
        return send(kVisualPluginWindowChangedMessage, &record, status, error);
    case Kind::DisplayChanged:
        return send(kVisualPluginDisplayChangedMessage, &record, status, error);
    case Kind::Idle:
        return send(kVisualPluginIdleMessage, &record, status, error);
    case Kind::Enable:
        return send(kVisualPluginEnableMessage, &record, status, error);
    case Kind::Disable:
        return send(kVisualPluginDisableMessage, &record, status, error);
    case Kind::Configure:
        return send(kVisualPluginConfigureMessage, &record, status, error);
    case Kind::Send:
        // Sends any code with a zeroed record or none, and touches no other host state: an
        // activation sent this way does not mark the plug-in as shown.
        return send(command.code, command.nullRecord ? nullptr : &record, status, error);

    case Kind::CoverArt:
        return coverArt(command, error);

    case Kind::Lyrics:
        return lyrics(command, error);

    case Kind::Effect:
        // Only stores a preference; no message is sent, so this works before init as well.
        return PluginPreferences::setText("kCoverArtEffectPref", command.text, error);

    case Kind::ExpectCoverArtRequests:
        // Widened to signed 64 bits so that a large expected number is compared by value and does
        // not wrap to a negative one.
        if (session.coverArtRequests() != static_cast<int64_t>(command.number)) {
            error = "expected " + std::to_string(command.number) + " cover art requests, the plug-in made " +
                    std::to_string(session.coverArtRequests());
            return false;
        }
        return true;

    case Kind::Key:
        if (!needCanvas(error) || !canvasInUse->sendKey(command.character, error)) {
            return false;
        }
        pump();
        return true;

    case Kind::Wait:
        clock.waitUntil(clock.now() + command.number, [this] { pump(); });
        // The clock may have moved since the last callback, above all when virtual time jumped, so
        // the position is published once more.
        publishPosition();
        return true;

    case Kind::Save: {
        HostFrame frame;
        return needCanvas(error) && canvasInUse->captureFrame(frame, error) &&
               FrameWriter::writePng(frame, command.path, error);
    }

    case Kind::ExpectStatus:
        // Tells "nothing sent yet" apart from a message answered without error, since both leave
        // the status at its initial value.
        if (!anyStatus) {
            error = "no message has been sent yet";
            return false;
        }
        if (lastMessageStatus != command.status) {
            error = "expected status " + std::to_string(command.status) + ", but '" +
                    codeText(lastMessageCode) + "' (line " + std::to_string(lastMessageLine) + ") answered " +
                    std::to_string(lastMessageStatus);
            return false;
        }
        return true;

    case Kind::ExpectPixel:
        return expectPixel(command, error);

    case Kind::Print:
        if (settings.output) {
            std::fprintf(settings.output, "%s\n", expand(command.text).c_str());
            // Flushed at once, so the line is out even if the plug-in brings the process down at
            // the next message.
            std::fflush(settings.output);
        }
        return true;
    }
    error = "unknown command";
    return false;
}

// Sends the given number of pulses, each in its own slot, and stops quietly if the window is
// closed. A count of 0 sends nothing and leaves the last status alone.
bool ScriptRunner::pulse(const ScriptCommand& command, bool withData, std::string& error) {
    VisualStatus combined = kVisualNoErr;
    bool anySent = false;
    for (uint32_t i = 0; i < command.number && !windowClosed(); ++i) {
        const int64_t slot = pulses.slotFor(clock.now());
        clock.waitUntil(slot, [this] { pump(); });
        VisualPluginMessageInfo record = zeroedRecord();
        if (withData) {
            // Cleared again for each pulse, because the plug-in gets a writable pointer and may
            // have left something in the block.
            std::fill(audioBlock.begin(), audioBlock.end(), uint8_t(0));
            record.pulse.renderData = audioBlock.data();
        }
        record.pulse.currentPositionInMS = playClock.position(clock.now());
        // This field goes both ways: it tells the plug-in the present rate, and whatever stands in
        // it after the call is given to the schedule as the rate from then on. A plug-in that
        // leaves it alone keeps its rate.
        record.pulse.newPulseRateInHz = pulses.rateHz();
        VisualStatus status = kVisualNoErr;
        if (!send(kVisualPluginPulseMessage, &record, status, error)) {
            return false;
        }
        combined = firstFailure(combined, status);
        anySent = true;
        pulses.pulseSent(slot, record.pulse.newPulseRateInHz);
    }
    if (anySent) {
        // Answers of no error, -1, no error leave -1 as the last status; without this line the
        // final good pulse would hide the failure.
        lastMessageStatus = combined;
    }
    return true;
}

bool ScriptRunner::coverArt(const ScriptCommand& command, std::string& error) {
    std::vector<uint8_t> bytes;
    // Without a path the bytes stay empty, which sends a cover art message with a null pointer and
    // size 0.
    if (!command.path.empty()) {
        std::ifstream file(command.path, std::ios::binary);
        if (!file) {
            error = "cannot open the cover art file '" + command.path + "'";
            return false;
        }
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekg(0, std::ios::beg);
        if (size < 0 || size > kLargestCoverArtBytes) {
            error = "the cover art file '" + command.path + "' is larger than 64 MiB";
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // The size is compared with what was really read, so a short read or a file that changed
        // meanwhile is not sent as a broken image.
        if (file.bad() || static_cast<std::streamoff>(bytes.size()) != size) {
            error = "cannot read the cover art file '" + command.path + "'";
            return false;
        }
    }
    std::error_code ignored;
    // Made absolute because programs reading the player's metadata have working directories of
    // their own. If that fails the path comes back empty; the image is still sent, only without a
    // file name for the player.
    const std::string artPath =
        command.path.empty() ? std::string() : std::filesystem::absolute(command.path, ignored).string();
    return sendCoverArt(bytes, command.number, artPath, error);
}

bool ScriptRunner::sendCoverArt(const std::vector<uint8_t>& bytes, VisualCode format,
                                const std::string& artPath, std::string& error) {
    // Copied into a member so that the pointer in the record stays valid after the caller's bytes
    // are gone, until the next cover replaces it.
    coverArtBytes = bytes;
    preparedTrack.artPath = artPath;
    // With no track waiting, the art belongs to the one already played and shows at once.
    // Otherwise it stays with the prepared track until play or change.
    if (!trackChanged) {
        playedTrack.artPath = preparedTrack.artPath;
    }
    publishState();
    VisualPluginMessageInfo record = zeroedRecord();
    record.coverArt.coverArt = coverArtBytes.empty() ? nullptr : coverArtBytes.data();
    record.coverArt.coverArtSize = static_cast<uint32_t>(coverArtBytes.size());
    record.coverArt.coverArtFormat = format;
    VisualStatus status = kVisualNoErr;
    return send(kVisualPluginCoverArtMessage, &record, status, error);
}

bool ScriptRunner::leaveFullScreen(std::string& error) {
    if (!needCanvas(error) || !canvasInUse->leaveFullScreen(error)) {
        return false;
    }
    // Cleared only once the canvas has really left full screen. No message goes out here, so a
    // plug-in that is shown learns of it at its next activation.
    fullScreen = false;
    return true;
}

void ScriptRunner::waitUntil(int64_t time) {
    clock.waitUntil(time, [this] { pump(); });
    publishPosition();
}

bool ScriptRunner::lyrics(const ScriptCommand& command, std::string& error) {
    std::string text;
    // Without a path nothing is read and the empty text removes the lyrics. A file that cannot be
    // read leaves the old ones in place.
    if (!command.path.empty() && !LyricsFile::read(command.path, text, error)) {
        return false;
    }
    preparedTrack.lyrics = text;
    if (!trackChanged) {
        playedTrack.lyrics = text;
    }
    publishState();
    return true;
}

bool ScriptRunner::expectPixel(const ScriptCommand& command, std::string& error) {
    HostFrame frame;
    if (!needCanvas(error) || !canvasInUse->captureFrame(frame, error)) {
        return false;
    }
    // Coordinates count from 0, so in a frame 640 wide x may be at most 639. The check must
    // precede the pixel access below.
    if (command.x >= frame.width || command.y >= frame.height) {
        error = "pixel (" + std::to_string(command.x) + ", " + std::to_string(command.y) +
                ") is outside the frame of " + std::to_string(frame.width) + "x" +
                std::to_string(frame.height);
        return false;
    }
    const uint8_t* pixel = frame.pixel(command.x, command.y);
    const uint8_t expected[3] = {command.red, command.green, command.blue};
    for (int channel = 0; channel < 3; ++channel) {
        // The larger value minus the smaller gives the distance in either direction. With 200
        // expected and a tolerance of 3, 197 passes and 196 fails. Only the first three channels
        // count.
        const int difference = pixel[channel] > expected[channel] ? pixel[channel] - expected[channel]
                                                                  : expected[channel] - pixel[channel];
        if (difference > static_cast<int>(command.number)) {
            error = "pixel (" + std::to_string(command.x) + ", " + std::to_string(command.y) + ") is " +
                    std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + " " +
                    std::to_string(pixel[2]) + ", expected " + std::to_string(expected[0]) + " " +
                    std::to_string(expected[1]) + " " + std::to_string(expected[2]) + " (tolerance " +
                    std::to_string(command.number) + ")";
            return false;
        }
    }
    return true;
}

// With a rate of 30, "at {pulse-rate} Hz {x}" becomes "at 30 Hz {x}": names it does not know are
// put back with their braces. Inserted values are not searched again, since the scan goes on
// behind the closing brace.
std::string ScriptRunner::expand(const std::string& text) const {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('{', i);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        // An opening brace that is never closed is ordinary text, and the rest is copied as it
        // stands.
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const std::string name = text.substr(open + 1, close - open - 1);
        std::string value;
        if (name == "status") {
            value = std::to_string(lastMessageStatus);
        } else if (name == "time") {
            value = std::to_string(clock.now());
        } else if (name == "position") {
            value = std::to_string(playPosition());
        } else if (name == "pulse-rate") {
            value = std::to_string(pulses.rateHz());
        } else if (name == "coverart-requests") {
            value = std::to_string(session.coverArtRequests());
        } else if (name == "frames") {
            // Canvas values read as 0 while there is no canvas, so print lines work before the
            // canvas line.
            value = std::to_string(canvasInUse ? canvasInUse->framesReceived() : 0);
        } else if (name == "width") {
            value = std::to_string(canvasInUse ? canvasInUse->width() : 0);
        } else if (name == "height") {
            value = std::to_string(canvasInUse ? canvasInUse->height() : 0);
        } else {
            value = "{" + name + "}";
        }
        out += value;
        i = close + 1;
    }
    return out;
}

void ScriptRunner::finish() {
    // Sent straight through the session, not through send, so no window events are handled while
    // the session is ending. It has to come before the shutdown, after which no handler is left to
    // receive it.
    if (active && session.isRegistered()) {
        VisualPluginMessageInfo record = zeroedRecord();
        noteStatus(kVisualPluginDeactivateMessage, session.send(kVisualPluginDeactivateMessage, &record),
                   "VisualPluginHandler (end)");
    }
    active = false;
    if (session.isLoaded()) {
        const HostSession::ShutdownStatus shutdown = session.shutdown();
        noteStatus(kVisualPluginCleanupMessage, shutdown.visualCleanup, "VisualPluginHandler (end)");
        noteStatus(kPluginCleanupMessage, shutdown.mainCleanup, "iTunesPluginMain (end)");
    }
    // The player goes last, after the plug-in has had its cleanup messages. Clearing the flag lets
    // a later play in the same runner publish a player again.
    mpris.stop();
    mprisStarted = false;
}

} // namespace DararizudHost
