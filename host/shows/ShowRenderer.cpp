#include "shows/ShowRenderer.h"

#include "canvas/HeadlessCanvas.h"
#include "media/FrameWriter.h"
#include "media/FrameWriterQueue.h"
#include "media/VideoEncoder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

namespace DararizudHost {

namespace {

using Clock = std::chrono::steady_clock;

// A long render says how far it got at least this often, whatever its length.
constexpr double kProgressEverySeconds = 2.0;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

ShowRenderer::ShowRenderer(Settings settingsIn) : settings(std::move(settingsIn)) {}

bool ShowRenderer::isFrameFolder(const std::string& output) {
    if (output.empty()) {
        return false;
    }
    const char last = output.back();
    if (last == '/' || last == '\\') {
        return true;
    }
    std::error_code code;
    return std::filesystem::is_directory(output, code) || !std::filesystem::path(output).has_extension();
}

bool ShowRenderer::fail(const std::string& error) {
    std::fprintf(settings.session.diagnostics, "dararizud-host: %s\n", error.c_str());
    ok = false;
    return false;
}

std::string ShowRenderer::framePath(uint64_t index) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index + 1));
    return (std::filesystem::path(settings.output) / name).string();
}

bool ShowRenderer::deliver(const HostFrame& frame, uint64_t index, std::string& error) {
    return FrameWriter::writePng(frame, framePath(index), error);
}

bool ShowRenderer::render(const ShowPlan& plan) {
    lastReport = Report();
    ok = true;
    const Clock::time_point wallStart = Clock::now();
    if (settings.framesPerSecond == 0 || settings.framesPerSecond > 240) {
        return fail("the frame rate must be 1 to 240 frames a second");
    }

    // The tracks follow each other on the video's time line.
    std::vector<int64_t> trackStart;
    int64_t showLength = 0;
    VideoEncoder::Settings video;
    video.path = settings.output;
    video.width = settings.width;
    video.height = settings.height;
    video.framesPerSecond = settings.framesPerSecond;
    for (const MediaTrack& track : plan.tracks) {
        trackStart.push_back(showLength);
        if (!track.path.empty()) {
            video.audio.push_back(AudioSegment{track.path, showLength, track.lengthInMS});
        }
        showLength += track.lengthInMS;
    }
    if (showLength == 0) {
        return fail("there is nothing to render: no track has a length");
    }

    std::string error;
    std::unique_ptr<VideoEncoder> encoder;
    toFolder = isFrameFolder(settings.output);
    if (toFolder) {
        std::error_code code;
        std::filesystem::create_directories(settings.output, code);
        if (code) {
            return fail("cannot make the folder '" + settings.output + "' for frames: " + code.message());
        }
    } else {
        encoder = VideoEncoder::open(video, error);
        if (!encoder) {
            return fail(error);
        }
    }

    // Worker results of the plug-in (lyrics, the cover's colours) land in the same frame every time.
    ShowSession::Settings sessionSettings = settings.session;
    sessionSettings.settledWork = true;
    ShowSession session(sessionSettings);
    if (!session.open(false, settings.width, settings.height, error)) {
        return fail(error);
    }
    ScriptRunner& runner = session.runner();
    // Only the frame a pulse ends with is encoded: the plug-in need not draw the one before it.
    if (auto* headless = dynamic_cast<HeadlessCanvas*>(runner.canvas())) {
        headless->setLastFrameOnly(true);
    }
    const int64_t origin = runner.now();
    double pluginSeconds = 0.0;
    uint64_t frameIndex = 0;
    int tenthsReported = 0;
    Clock::time_point lastProgress = Clock::now();
    // The frames are converted, encoded and written on a thread of their own while the plug-in
    // draws the next ones on this one; the encoder is the writer's alone until the queue is done.
    double writingSeconds = 0.0; // the writer's
    size_t problemsNoted = 0;    // the writer's
    FrameWriterQueue queue(settings.framesInFlight,
                           [&](const HostFrame& frame, uint64_t index, std::vector<std::string>& notes,
                               std::string& writeError) {
                               if (toFolder) {
                                   const Clock::time_point start = Clock::now();
                                   const bool written = deliver(frame, index, writeError);
                                   writingSeconds += secondsSince(start);
                                   return written;
                               }
                               const bool added = encoder->addFrame(frame, writeError);
                               // Problems of the audio (a file that stops early) are said when they happen,
                               // not at the end.
                               for (; problemsNoted < encoder->problems().size(); ++problemsNoted) {
                                   notes.push_back(encoder->problems()[problemsNoted]);
                               }
                               return added;
                           });
    const auto reportNotes = [&] {
        for (const std::string& note : queue.takeNotes()) {
            fail(note);
        }
    };
    bool writerFailed = false; // and said so
    HostFrame frame;

    for (size_t k = 0; k < plan.tracks.size() && !lastReport.interrupted && ok; ++k) {
        const MediaTrack& track = plan.tracks[k];
        const int64_t trackEnd = trackStart[k] + track.lengthInMS;
        Clock::time_point start = Clock::now();
        runner.waitUntil(origin + trackStart[k]);
        if (!session.startTrack(track, error)) {
            fail(error);
            break;
        }
        pluginSeconds += secondsSince(start);
        if (settings.progress != nullptr) {
            std::fprintf(settings.progress, "rendering track %zu of %zu: %s (%.1f s)\n", k + 1,
                         plan.tracks.size(), track.path.empty() ? track.title.c_str() : track.path.c_str(),
                         static_cast<double>(track.lengthInMS) / 1000.0);
            std::fflush(settings.progress);
        }
        for (;;) {
            const int64_t frameTime =
                static_cast<int64_t>(frameIndex * 1000 / settings.framesPerSecond); // ms on the video's line
            if (frameTime >= trackEnd) {
                break;
            }
            if (settings.interrupt != nullptr && settings.interrupt->load()) {
                lastReport.interrupted = true;
                break;
            }
            start = Clock::now();
            // The pulses due by the frame's time, at the plug-in's rate, then the frame it drew last.
            bool sent = true;
            while (sent && runner.nextPulseDue() <= origin + frameTime) {
                sent = session.run(ScriptCommand::Kind::Pulse, error, 1) &&
                       session.answerCoverArtRequests(error);
            }
            runner.waitUntil(origin + frameTime);
            sent = sent && runner.canvas()->captureFrame(frame, error);
            pluginSeconds += secondsSince(start);
            if (!sent) {
                fail(error);
                break;
            }
            const bool queued = queue.push(frame, error);
            reportNotes();
            if (!queued) {
                writerFailed = true;
                fail(error);
                break;
            }
            ++frameIndex;
            // Every tenth of the show, and every few seconds of waiting in a long one.
            const int tenths = static_cast<int>(frameTime * 10 / showLength);
            if ((tenths > tenthsReported || secondsSince(lastProgress) >= kProgressEverySeconds) &&
                settings.progress != nullptr) {
                tenthsReported = std::max(tenths, tenthsReported);
                lastProgress = Clock::now();
                std::fprintf(settings.progress, "rendering: %d %% (%.1f of %.1f s)\n",
                             static_cast<int>(frameTime * 100 / showLength),
                             static_cast<double>(frameTime) / 1000.0,
                             static_cast<double>(showLength) / 1000.0);
                std::fflush(settings.progress);
            }
        }
    }
    session.close();
    // The frames still queued are written, an interrupted render's too: its video ends with them.
    if (!queue.finish(error) && !writerFailed) {
        reportNotes();
        fail(error);
    }
    reportNotes();
    frameIndex = queue.written();

    if (encoder) {
        if (frameIndex > 0 && !encoder->finish(error)) {
            fail(error);
        }
        for (; problemsNoted < encoder->problems().size(); ++problemsNoted) {
            fail(encoder->problems()[problemsNoted]);
        }
        lastReport.encodingSeconds = encoder->encodingSeconds();
        encoder.reset();
    }
    if (toFolder) {
        // Frames after the last one are left from an earlier, longer render: the folder shows this one.
        for (uint64_t stale = frameIndex;; ++stale) {
            std::error_code code;
            if (!std::filesystem::remove(framePath(stale), code)) {
                break;
            }
        }
    }
    lastReport.frames = frameIndex;
    lastReport.videoSeconds = static_cast<double>(frameIndex) / settings.framesPerSecond;
    lastReport.wallSeconds = secondsSince(wallStart);
    lastReport.pluginSeconds = pluginSeconds;
    if (toFolder) {
        lastReport.encodingSeconds = writingSeconds;
    }
    if (lastReport.interrupted) {
        ok = false;
    }
    return ok;
}

} // namespace DararizudHost
