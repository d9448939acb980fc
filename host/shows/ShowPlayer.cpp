/*
 * Plays a ShowPlan from the first track to the last, in a window or headless. play() opens the
 * session and its helpers, and playTrack() runs each track as a loop of step() calls, carrying out
 * the plan's steps when their time comes. Each step() keeps the clock in line with the sound,
 * sends a pulse and handles the window's events. A Flow value passes back up through these calls
 * to say whether to go on, change track or quit. The two pause flags, one for the listener and one
 * for the plan, decide whether drawing slows down and the screen may blank.
 */
#include "shows/ShowPlayer.h"

#include <algorithm>

namespace DararizudHost {

namespace {

// keyHelp() states this distance as 10 s in its text, so the two must change together.
constexpr uint32_t kSeekStepInMS = 10000;

} // namespace

const char* ShowPlayer::keyHelp() {
    return "space pause/play, left/right seek 10 s, n next track, + or = louder, - softer, m mute, "
           "c settings, f or F11 full screen, Esc leave full screen, q quit";
}

// The session and the snapshots are built from the settings member, not from the moved parameter,
// so settings must be declared before both of them in the class.
ShowPlayer::ShowPlayer(Settings settingsIn)
    : settings(std::move(settingsIn)), session(settings.session),
      snapshots(settings.snapshotFolder, settings.snapshotEveryMS) {}

// This is polled between pulses and waits, so a request takes effect at the next check and does
// not cut off a command that is running.
bool ShowPlayer::stopRequested() const {
    return (settings.interrupt != nullptr && settings.interrupt->load()) || session.runner().windowClosed();
}

// Returns false so that a caller can report and return in one statement. It only clears ok, which
// nothing here sets again: after one failure play() returns false, even if the show runs to its
// end.
bool ShowPlayer::failed(const std::string& error) {
    std::fprintf(settings.session.diagnostics, "dararizud-host: %s\n", error.c_str());
    ok = false;
    return false;
}

// Opens the session first, since the snapshots, the sound and the screen saver depend on whether
// there is a window. After the tracks it takes a last snapshot, then lets go of the sound and the
// screen saver, and closes the session last.
bool ShowPlayer::play(const ShowPlan& plan) {
    std::string error;
    if (!settings.window && settings.beforeHeadless) {
        settings.beforeHeadless();
    }
    bool opened = session.open(settings.window, settings.width, settings.height, error);
    // Falls back only while no canvas exists. If the window came up and something later failed,
    // the error is reported instead of being retried headless.
    if (!opened && settings.window && settings.headlessWhenNoWindow && session.runner().canvas() == nullptr) {
        std::fprintf(settings.session.diagnostics, "dararizud-host: %s; playing headless instead\n",
                     error.c_str());
        // The checks for key help, sound, screen saver and resting all read this flag, so clearing
        // it turns the whole show headless, not just the session.
        settings.window = false;
        if (settings.beforeHeadless) {
            settings.beforeHeadless();
        }
        opened = session.open(false, settings.width, settings.height, error);
    }
    if (!opened) {
        failed(settings.window ? "cannot show the visualizer in a window: " + error : error);
        session.close();
        return false;
    }
    started = true;
    if (settings.window && settings.announceKeys) {
        std::fprintf(settings.session.output, "keys: %s\n", keyHelp());
        std::fflush(settings.session.output);
    }
    // A folder that cannot be prepared marks the show as failed but does not stop it.
    if (std::string folderError; !snapshots.prepare(folderError)) {
        failed(folderError);
    }
    if (settings.window && settings.sound) {
        std::string reason;
        audio = AudioOutput::connect("Dararizud", reason);
        // Kept apart from audio, which is reset at the end of the show.
        sounded = audio != nullptr;
        if (!audio && !reason.empty()) {
            std::fprintf(settings.session.diagnostics, "dararizud-host: no sound: %s; playing silently\n",
                         reason.c_str());
        }
    }
    if (settings.window && settings.keepScreenOn) {
        screenSaver = std::make_unique<ScreenSaverInhibitor>("Dararizud", "Playing a visualizer show",
                                                             settings.session.diagnostics);
    }
    snapshots.startAt(session.runner().now());
    size_t nextStep = 0;
    for (size_t index = 0; index < plan.tracks.size(); ++index) {
        // Set before the track starts, so a track that fails to start is counted too: during the
        // third track this is 3.
        tracksStarted = index + 1;
        const Flow flow = playTrack(plan, index, nextStep);
        // Continue and NextTrack both lead to the following track; only Quit leaves the loop.
        if (flow == Flow::Quit) {
            break;
        }
    }
    snapshotIfDue(true);
    audio.reset();
    screenSaver.reset(); // lets the screen blank again
    session.close();
    return ok;
}

void ShowPlayer::startSound() {
    if (!audio) {
        return;
    }
    // A track without a file, such as the demo's, must silence the one before it.
    if (track->path.empty()) {
        audio->stop();
        return;
    }
    std::string error;
    // Starts at the play clock's position rather than at 0, so both begin together. A failure is
    // only reported, and the show's result stays as it was.
    if (!audio->play(track->path, session.runner().playPosition(), error)) {
        std::fprintf(settings.session.diagnostics, "dararizud-host: %s; it plays silently\n", error.c_str());
    }
}

// The play clock takes the position that is heard, latency included, so that pauses, seeks and
// track changes stay in step with the sound. When nothing sounds the clock runs on by itself.
void ShowPlayer::followSound() {
    uint32_t heard = 0;
    if (audio && audio->position(heard)) {
        session.runner().followPlayPosition(heard);
    }
}

// Callers set userPaused or planPaused first, because the screen saver update reads them. It runs
// even when there is no sound.
void ShowPlayer::pauseSound(bool paused) {
    if (audio) {
        audio->setPaused(paused);
    }
    updateScreenSaver();
}

// Follows a Position command. Without it, followSound() would pull the clock back to the place
// that is still being heard.
void ShowPlayer::seekSound(uint32_t positionInMS) {
    if (audio) {
        audio->seek(positionInMS);
    }
}

// Runs after each pulse of a playing track as well as on pauses, so release() and inhibit() must
// bear being called again in an unchanged state.
void ShowPlayer::updateScreenSaver() {
    if (!screenSaver) {
        return;
    }
    const HostCanvas* canvas = session.runner().canvas();
    if (userPaused || planPaused || canvas == nullptr || !canvas->isShown()) {
        screenSaver->release();
    } else {
        screenSaver->inhibit();
    }
}

// nextStep belongs to play() and only moves forward through the whole plan, which is why the steps
// must be sorted by track and time. A step set beyond the end of its track never runs; the next
// track's start drops it.
ShowPlayer::Flow ShowPlayer::playTrack(const ShowPlan& plan, size_t index, size_t& nextStep) {
    track = &plan.tracks[index];
    std::string error;
    if (!session.startTrack(*track, error)) {
        failed(error);
        return Flow::Quit;
    }
    startSound();
    updateScreenSaver();
    // Steps of tracks that were skipped are dropped.
    while (nextStep < plan.steps.size() && plan.steps[nextStep].track < index) {
        ++nextStep;
    }
    ScriptRunner& runner = session.runner();
    while (runner.playPosition() < track->lengthInMS) {
        // Steps that are due together run in one go, before the next pulse. A jump past a step
        // does not cancel it: a listener who seeks from 5 s to 15 s still gets a pause planned for
        // 12 s, at 15 s.
        while (nextStep < plan.steps.size() && plan.steps[nextStep].track == index &&
               runner.playPosition() >= plan.steps[nextStep].atInMS) {
            const ShowStep& planned = plan.steps[nextStep++];
            // Asked for ahead of the step, so the picture shows the moment before the pause, jump
            // or change.
            snapshotIfDue(true);
            Flow flow = Flow::Continue;
            switch (planned.action) {
            case ShowStep::Action::Pause:
                flow = pauseFor(planned.value);
                break;
            case ShowStep::Action::Seek:
                if (!session.run(ScriptCommand::Kind::Position, error, planned.value)) {
                    failed(error);
                    return Flow::Quit;
                }
                seekSound(planned.value);
                break;
            case ShowStep::Action::Next:
                flow = Flow::NextTrack;
                break;
            }
            if (flow != Flow::Continue) {
                return flow;
            }
        }
        const Flow flow = step();
        if (flow != Flow::Continue) {
            return flow;
        }
    }
    return Flow::Continue;
}

// Counts on the host's clock, as the play position is meant to stand still, and goes on calling
// step() so that frames are drawn and keys answered meanwhile. With 0 milliseconds, Stop is
// followed directly by Play.
ShowPlayer::Flow ShowPlayer::pauseFor(uint32_t milliseconds) {
    std::string error;
    if (!session.run(ScriptCommand::Kind::Stop, error)) {
        failed(error);
        return Flow::Quit;
    }
    planPaused = true;
    pauseSound(true);
    rest.wake(session.runner().now());
    const int64_t until = session.runner().now() + milliseconds;
    while (session.runner().now() < until) {
        const Flow flow = step();
        if (flow != Flow::Continue) {
            return flow;
        }
    }
    planPaused = false;
    pauseSound(false);
    if (!session.run(ScriptCommand::Kind::Play, error)) {
        failed(error);
        return Flow::Quit;
    }
    return Flow::Continue;
}

// One pulse at its time (a resting show's time), then what the listener did meanwhile.
ShowPlayer::Flow ShowPlayer::step() {
    if (stopRequested()) {
        return Flow::Quit;
    }
    Flow flow = restUntilDue();
    if (flow != Flow::Continue) {
        return flow;
    }
    std::string error;
    // Comes before the pulse, so that the frame is drawn for the position being heard now.
    followSound();
    if (!session.run(ScriptCommand::Kind::Pulse, error, 1) || !session.answerCoverArtRequests(error)) {
        failed(error);
        return Flow::Quit;
    }
    snapshotIfDue(false);
    notePulse();
    flow = handleEvents();
    updateScreenSaver(); // the window may have been hidden or shown again
    // The listener's own pause holds the track until they play again.
    while (flow == Flow::Continue && userPaused) {
        if (stopRequested()) {
            return Flow::Quit;
        }
        flow = restUntilDue();
        // The listener may have resumed during the wait. Leaving here skips the paused pulse, and
        // the next step() draws the playing track.
        if (flow != Flow::Continue || !userPaused) {
            break;
        }
        if (!session.run(ScriptCommand::Kind::Pulse, error, 1) || !session.answerCoverArtRequests(error)) {
            failed(error);
            return Flow::Quit;
        }
        notePulse();
        flow = handleEvents();
    }
    // A stop request outranks a track change made in the same step.
    return stopRequested() ? Flow::Quit : flow;
}

bool ShowPlayer::rests() const {
    // Headless, time is virtual and nobody waits for the frames.
    return settings.window && (userPaused || planPaused);
}

// A resting show waits for its next frame while the window's events are handled: an event draws
// at once.
ShowPlayer::Flow ShowPlayer::restUntilDue() {
    // Short enough for a key to draw without a noticeable delay.
    constexpr int64_t kEventCheckInMS = 10;
    ScriptRunner& runner = session.runner();
    // Waits in slices of at most 10 ms and tests everything again after each one: a frame due in
    // 35 ms takes up to four slices. Resuming makes rests() false and ends the wait early; a show
    // that is not resting passes straight through.
    while (rests() && runner.now() < rest.nextDrawAt()) {
        if (stopRequested()) {
            return Flow::Quit;
        }
        runner.waitUntil(std::min(rest.nextDrawAt(), runner.now() + kEventCheckInMS));
        const Flow flow = handleEvents(); // an event wakes the schedule
        if (flow != Flow::Continue) {
            return flow;
        }
    }
    return Flow::Continue;
}

// Counts the pulses of the whole show, those of pauses included. Only a resting show reads its
// picture back for the schedule, and a failed read is passed on as null.
void ShowPlayer::notePulse() {
    ++pulseCount;
    if (rests()) {
        HostCanvas* canvas = session.runner().canvas();
        const bool read = canvas != nullptr && canvas->readPicture(picture);
        rest.frameDrawn(session.runner().now(), read ? &picture : nullptr);
    }
    if (settings.afterPulse && session.runner().canvas() != nullptr) {
        settings.afterPulse(pulseCount, *session.runner().canvas());
    }
}

ShowPlayer::Flow ShowPlayer::handleEvents() {
    HostCanvas* canvas = session.runner().canvas();
    if (canvas == nullptr) {
        return Flow::Continue;
    }
    std::string error;
    const std::vector<CanvasEvent> events = canvas->takeEvents();
    if (!events.empty()) {
        rest.wake(session.runner().now()); // whatever the event did shows at once
    }
    for (const CanvasEvent& event : events) {
        bool sent = true;
        if (event.kind == CanvasEvent::Kind::Resized) {
            sent = session.run(ScriptCommand::Kind::FrameChanged, error);
        } else {
            // Read anew for each event, since an earlier seek in the same batch may have moved it.
            const uint32_t position = session.runner().playPosition();
            switch (event.key) {
            case ' ':
                // The flag flips first and the command follows its new value: from playing, it
                // becomes true and Stop is sent.
                userPaused = !userPaused;
                sent = session.run(userPaused ? ScriptCommand::Kind::Stop : ScriptCommand::Kind::Play, error);
                pauseSound(userPaused);
                break;
            case CanvasEvent::kKeyLeft: {
                // Stops at 0 instead of wrapping below it: 25000 gives 15000, and 4000 gives 0.
                const uint32_t target = position > kSeekStepInMS ? position - kSeekStepInMS : 0;
                sent = session.run(ScriptCommand::Kind::Position, error, target);
                seekSound(target);
                break;
            }
            case CanvasEvent::kKeyRight: {
                // Capped at the track's end: 45000 in a track of 47000 gives 47000, where
                // playTrack() finds the track over.
                const uint32_t target = std::min(position + kSeekStepInMS, track->lengthInMS);
                sent = session.run(ScriptCommand::Kind::Position, error, target);
                seekSound(target);
                break;
            }
            case '+':
            case '=':
            case CanvasEvent::kKeyVolumeUp:
            case '-':
            case CanvasEvent::kKeyVolumeDown:
                if (audio) {
                    audio->changeVolume(event.key == '-' || event.key == CanvasEvent::kKeyVolumeDown ? -1
                                                                                                     : 1);
                    std::fprintf(settings.session.output, "volume %d%%\n", audio->volumePercent());
                    std::fflush(settings.session.output);
                }
                break;
            case 'm':
            case 'M':
                if (audio) {
                    audio->toggleMute();
                    std::fprintf(settings.session.output, "%s\n", audio->isMuted() ? "muted" : "sound on");
                    std::fflush(settings.session.output);
                }
                break;
            case 'n':
            case 'N':
                // The flag outlives the track, so it is cleared and playing resumed first;
                // otherwise the next track would be held at its first step.
                if (userPaused) {
                    userPaused = false;
                    sent = session.run(ScriptCommand::Kind::Play, error);
                    pauseSound(false);
                }
                if (sent) {
                    // Events after this one in the batch are not handled.
                    return Flow::NextTrack;
                }
                break;
            case 'c':
            case 'C':
                sent = session.run(ScriptCommand::Kind::Configure, error);
                break;
            default: {
                // The view's keys; the plug-in's keys, and keys nobody answers, are left alone.
                const ShowSession::ViewKey answer = session.answerViewKey(event.key, error);
                if (answer == ShowSession::ViewKey::Quit) {
                    return Flow::Quit;
                }
                sent = answer != ShowSession::ViewKey::Failed;
                break;
            }
            }
        }
        if (!sent) {
            // A window that will not switch is worth a word, not the end of the show.
            std::fprintf(settings.session.diagnostics, "dararizud-host: %s\n", error.c_str());
            // A failed command ends the show only when the runner is no longer active. Otherwise
            // ok is left alone and the next event is handled.
            if (!session.runner().isActive()) {
                ok = false;
                return Flow::Quit;
            }
        }
    }
    return Flow::Continue;
}

// With now false, the snapshot schedule decides whether one is due. A failed save makes the show's
// result false but lets it play on.
void ShowPlayer::snapshotIfDue(bool now) {
    std::string error;
    if (!snapshots.saveIfDue(session.runner().canvas(), session.runner().now(), now, error)) {
        failed(error);
    }
}

} // namespace DararizudHost
