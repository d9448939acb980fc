#pragma once

#include "canvas/FrameSnapshots.h"
#include "canvas/RestSchedule.h"
#include "follow/ScreenSaverInhibitor.h"
#include "media/AudioOutput.h"
#include "shows/ShowPlan.h"
#include "shows/ShowSession.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DararizudHost {

/// Plays a show as a media player does: the tracks one after another at the pace of the host's
/// clock, pulses at the rate the plug-in asks for, the plan's pauses, seeks and track changes, and
/// in a window the listener's keys. In a window a paused show rests: it draws only as often as
/// its picture changes (RestSchedule). Headless, time is virtual (the show runs as fast as the
/// plug-in draws) and frames are saved now and then. Host thread.
class ShowPlayer {
public:
    struct Settings {
        ShowSession::Settings session;
        bool window = true;
        uint32_t width = 960;
        uint32_t height = 540;
        /// Headless: frames are saved into this folder every snapshotEveryMS of show time and at
        /// each step of the plan. Empty: none are saved.
        std::string snapshotFolder;
        uint32_t snapshotEveryMS = 5000;
        /// In a window: print the keys it answers once it is open.
        bool announceKeys = false;
        /// When the window cannot be opened (no display): play headless instead, after a note.
        bool headlessWhenNoWindow = false;
        /// In a window: the tracks' files sound through the system's sound server, and the play
        /// position follows what is heard. Without a server the show plays silently after one line.
        bool sound = false;
        /// In a window: the screen is kept from blanking while the show plays.
        bool keepScreenOn = false;
        /// Set from elsewhere (a signal) to end the show early.
        const std::atomic<bool>* interrupt = nullptr;
        /// Called after every pulse with its count from 1, before the window's events are read:
        /// where tests act as the listener.
        std::function<void(uint64_t pulse, HostCanvas& canvas)> afterPulse;
        /// Called once before the show opens a headless canvas (asked for, or instead of a window),
        /// before the plug-in hears of a track: where the host gives a headless show its own bus.
        std::function<void()> beforeHeadless;
    };

    /// Keys the window answers; the plug-in has its own ([i], [d]).
    static const char* keyHelp();

    explicit ShowPlayer(Settings settings);

    /// Plays the plan; false when the show could not start or a message failed (said on the
    /// diagnostics stream). Closing the window or an interrupt ends it early without failure.
    bool play(const ShowPlan& plan);

    int snapshotsSaved() const { return snapshots.saved(); }
    /// The host's clock (ms): real time in a window, the virtual clock headless.
    int64_t now() const { return session.runner().now(); }
    /// Whether the show got its canvas and the plug-in (and so played, or began to).
    bool hasStarted() const { return started; }
    /// How many of the plan's tracks were started (fewer when the show ended early).
    size_t tracksPlayed() const { return tracksStarted; }
    /// Whether the show ran in a window (false after falling back to headless).
    bool playedInWindow() const { return settings.window; }
    /// Whether the files sounded (a sound server was there).
    bool hasSound() const { return sounded; }

private:
    enum class Flow { Continue, NextTrack, Quit };

    Flow playTrack(const ShowPlan& plan, size_t index, size_t& nextStep);
    Flow pauseFor(uint32_t milliseconds);
    Flow step();
    Flow handleEvents();
    bool rests() const;
    Flow restUntilDue();
    void notePulse();
    bool failed(const std::string& error);
    void snapshotIfDue(bool now);
    bool stopRequested() const;
    void startSound();
    void followSound();
    void pauseSound(bool paused);
    void seekSound(uint32_t positionInMS);
    void updateScreenSaver();

    Settings settings;
    ShowSession session;
    const MediaTrack* track = nullptr;
    bool userPaused = false;
    bool planPaused = false;
    std::unique_ptr<AudioOutput> audio;
    bool sounded = false;
    std::unique_ptr<ScreenSaverInhibitor> screenSaver;
    bool ok = true;
    bool started = false;
    size_t tracksStarted = 0;
    FrameSnapshots snapshots;
    uint64_t pulseCount = 0;
    RestSchedule rest;
    std::vector<uint8_t> picture; // of the last resting frame, for the schedule
};

} // namespace DararizudHost
