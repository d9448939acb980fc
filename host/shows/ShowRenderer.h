#pragma once

#include "shows/ShowPlan.h"
#include "shows/ShowSession.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace DararizudHost {

/// Renders a show headless into a video file (with the tracks' audio) or a folder of PNG frames.
/// The tracks play one after another without pauses; the host's virtual clock moves by the frame
/// clock, so the plug-in sees the same time at any rendering speed and a render is the same every
/// time. The plug-in draws on the host thread while the frames before are converted, encoded and
/// written on a thread of their own, a few frames behind (FrameWriterQueue).
class ShowRenderer {
public:
    struct Settings {
        ShowSession::Settings session;
        uint32_t width = 1280;
        uint32_t height = 720;
        uint32_t framesPerSecond = 30;
        /// A video file (its extension names the container), or a folder for PNG frames: a name
        /// that ends in a slash, an existing folder, or a name without an extension.
        std::string output;
        /// Set from elsewhere (a signal) to end the render early; what was rendered is kept.
        const std::atomic<bool>* interrupt = nullptr;
        /// Frames between the plug-in and the encoder's thread: enough to even out their paces, few
        /// enough to keep memory small (four frames of 1920 x 1080 are 33 MB). 0: the frames are
        /// encoded in line, between the plug-in's (for measurements).
        size_t framesInFlight = 3;
        /// Progress lines: each track as it starts, then every tenth of the show and at least every
        /// two seconds.
        std::FILE* progress = stderr;
    };

    /// Where the time of a render went.
    struct Report {
        uint64_t frames = 0;
        double videoSeconds = 0.0;
        double wallSeconds = 0.0;
        double pluginSeconds = 0.0;   // inside the plug-in's pulses, and reading its frames
        double encodingSeconds = 0.0; // converting, encoding and writing the frames and audio, meanwhile
        bool interrupted = false;
    };

    explicit ShowRenderer(Settings settings);

    /// Whether output names a folder of frames rather than a video file.
    static bool isFrameFolder(const std::string& output);

    /// Renders the plan's tracks; false when anything failed (said on the diagnostics stream).
    /// An interrupted render keeps a valid, shorter result and returns false.
    bool render(const ShowPlan& plan);

    const Report& report() const { return lastReport; }

private:
    bool fail(const std::string& error);
    bool deliver(const HostFrame& frame, uint64_t index, std::string& error);
    std::string framePath(uint64_t index) const;

    Settings settings;
    Report lastReport;
    bool ok = true;
    bool toFolder = false;
};

} // namespace DararizudHost
