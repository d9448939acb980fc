// Rendering one minute of video the way `dararizud-host render` does: the plug-in (linked in)
// driven headless on the frame clock, H.264 and AAC written through FFmpeg's libraries. One track
// with a painted cover, its title, sixty lines of lyrics and a minute of sound. Reports the frames
// a second achieved and the shares of the time spent inside the plug-in and encoding.
// renderBesideTheEncoder also times the encoder alone on the very same frames (drawn beforehand and
// kept as their changes from frame to frame) and beside the render with the encoder in line, in
// the same run and so under the same load, the fastest of three turns of each: its ratio is what
// the render costs over its floor. Run it on a session bus (dbus-run-session) for the
// lyrics to show, as they do for a listener; pin cores with taskset and llvmpipe's threads with
// LP_NUM_THREADS to compare machines.
#include "VisualHostProtocol.h"
#include "canvas/HeadlessCanvas.h"
#include "media/VideoEncoder.h"
#include "shows/DemoTracks.h"
#include "shows/ShowRenderer.h"
#include "shows/ShowSession.h"

#include "TestFolder.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

using namespace DararizudHost;

namespace {

void putLittleEndian(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A 16-bit stereo WAV file of a slowly gliding tone: audio for the encoder to work on.
bool writeTone(const std::string& path, uint32_t seconds) {
    constexpr uint32_t kRate = 48000;
    const uint32_t frames = kRate * seconds;
    const uint32_t dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    putLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2); // PCM
    putLittleEndian(out, 2, 2);
    putLittleEndian(out, kRate, 4);
    putLittleEndian(out, kRate * 4, 4);
    putLittleEndian(out, 4, 2);
    putLittleEndian(out, 16, 2);
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double frequency = 220.0 + 220.0 * i / frames;
        phase += 2.0 * M_PI * frequency / kRate;
        const auto sample = static_cast<int16_t>(8000.0 * std::sin(phase));
        putLittleEndian(out, static_cast<uint16_t>(sample), 2);
        putLittleEndian(out, static_cast<uint16_t>(sample), 2);
    }
    return static_cast<bool>(out);
}

void renderOneMinute(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dararizud-render-bench";
    std::filesystem::create_directories(folder);
    const std::string audio = (folder / "tone.wav").string();
    std::string error;
    std::vector<MediaTrack> tracks = DemoTracks::tracks(error);
    if (tracks.empty() || !writeTone(audio, 60)) {
        state.SkipWithError("cannot make the track");
        return;
    }
    ShowPlan plan;
    plan.tracks.push_back(tracks.front());
    plan.tracks.front().path = audio;
    plan.tracks.front().lengthInMS = 60000;

    ShowRenderer::Settings settings;
    settings.session.entryPoint = &iTunesPluginMain;
    settings.width = 1280;
    settings.height = 720;
    settings.framesPerSecond = 30;
    settings.output = (folder / "minute.mp4").string();
    settings.progress = nullptr;
    ShowRenderer::Report report;
    for (auto _ : state) {
        ShowRenderer renderer(settings);
        if (!renderer.render(plan)) {
            state.SkipWithError("the render failed");
            break;
        }
        report = renderer.report();
        state.SetIterationTime(report.wallSeconds);
    }
    state.counters["frames"] = static_cast<double>(report.frames);
    state.counters["frames_per_second"] = static_cast<double>(report.frames) / report.wallSeconds;
    state.counters["plugin_share"] = report.pluginSeconds / report.wallSeconds;
    state.counters["encoding_share"] = report.encodingSeconds / report.wallSeconds;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

/// The frames of a show kept in memory as their differences from the frame before (bytes
/// exclusive-or'ed), compressed: most of a frame is what it was, so a minute of frames fits where
/// its raw frames (6.6 GB at 720p) would not. Putting a frame together again costs a decompression
/// and a pass over its bytes, timed apart.
class FrameChanges {
public:
    bool add(const HostFrame& frame) {
        const size_t size = frame.pixels.size();
        if (previous.size() != size) {
            previous.assign(size, 0);
            width = frame.width;
            height = frame.height;
        }
        difference.resize(size);
        for (size_t i = 0; i < size; ++i) {
            difference[i] = frame.pixels[i] ^ previous[i];
        }
        std::vector<uint8_t> packed(ZSTD_compressBound(size));
        const size_t length = ZSTD_compress(packed.data(), packed.size(), difference.data(), size, 1);
        if (ZSTD_isError(length)) {
            return false;
        }
        packed.resize(length);
        packed.shrink_to_fit();
        held += length;
        changes.push_back(std::move(packed));
        previous = frame.pixels;
        return true;
    }

    /// Turns working (the frame before, or nothing for the first) into frame index.
    bool replay(size_t index, HostFrame& working) {
        if (working.pixels.size() != previous.size()) {
            working.width = width;
            working.height = height;
            working.pixels.assign(previous.size(), 0);
        }
        const size_t size = working.pixels.size();
        difference.resize(size);
        const size_t length =
            ZSTD_decompress(difference.data(), size, changes[index].data(), changes[index].size());
        if (length != size) {
            return false;
        }
        for (size_t i = 0; i < size; ++i) {
            working.pixels[i] ^= difference[i];
        }
        return true;
    }

    size_t frames() const { return changes.size(); }
    size_t bytesHeld() const { return held; }

private:
    std::vector<std::vector<uint8_t>> changes;
    std::vector<uint8_t> previous;
    std::vector<uint8_t> difference;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t held = 0;
};

/// The frames the renderer draws for the plan, by the same loop: pulses due by each frame's time
/// on the frame clock, then the frame the plug-in drew last.
bool drawFrames(const ShowPlan& plan, uint32_t width, uint32_t height, uint32_t fps, FrameChanges& store,
                std::string& error) {
    ShowSession::Settings settings;
    settings.entryPoint = &iTunesPluginMain;
    settings.settledWork = true;
    ShowSession session(settings);
    if (!session.open(false, width, height, error)) {
        return false;
    }
    ScriptRunner& runner = session.runner();
    if (auto* headless = dynamic_cast<HeadlessCanvas*>(runner.canvas())) {
        headless->setLastFrameOnly(true);
    }
    const int64_t origin = runner.now();
    if (!session.startTrack(plan.tracks.front(), error)) {
        return false;
    }
    HostFrame frame;
    for (uint64_t index = 0;; ++index) {
        const auto frameTime = static_cast<int64_t>(index * 1000 / fps);
        if (frameTime >= plan.tracks.front().lengthInMS) {
            break;
        }
        while (runner.nextPulseDue() <= origin + frameTime) {
            if (!session.run(ScriptCommand::Kind::Pulse, error, 1) ||
                !session.answerCoverArtRequests(error)) {
                return false;
            }
        }
        runner.waitUntil(origin + frameTime);
        if (!runner.canvas()->captureFrame(frame, error)) {
            return false;
        }
        if (!store.add(frame)) {
            error = "cannot compress a frame";
            return false;
        }
    }
    session.close();
    return true;
}

std::string sixtyLines() {
    std::string lyrics;
    for (int line = 1; line <= 60; ++line) {
        lyrics += "Line " + std::to_string(line) + " of the song, sung slowly over the sea\n";
    }
    return lyrics;
}

// The whole render beside the encoder alone on the same frames, at the size of the arguments.
void renderBesideTheEncoder(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    constexpr uint32_t kFps = 30;
    // Runs on other cores may go on at the same time: a folder of this run's own.
    const std::filesystem::path folder =
        uniqueTestFolder("dararizud-render-beside-" + std::to_string(height) + "-");
    std::filesystem::create_directories(folder);
    const std::string audio = (folder / "tone.wav").string();
    std::string error;
    std::vector<MediaTrack> tracks = DemoTracks::tracks(error);
    if (tracks.empty() || !writeTone(audio, 60)) {
        state.SkipWithError("cannot make the track");
        return;
    }
    ShowPlan plan;
    plan.tracks.push_back(tracks.front());
    plan.tracks.front().path = audio;
    plan.tracks.front().lengthInMS = 60000;
    plan.tracks.front().lyrics = sixtyLines();

    FrameChanges store;
    if (!drawFrames(plan, width, height, kFps, store, error)) {
        state.SkipWithError(("cannot draw the frames: " + error).c_str());
        return;
    }
    ShowRenderer::Settings settings;
    settings.session.entryPoint = &iTunesPluginMain;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = kFps;
    settings.output = (folder / "render.mp4").string();
    settings.progress = nullptr;
    // The fastest of each over the iterations: on a shared machine, the one least disturbed.
    double renderSeconds = 1e9;
    double encoderSeconds = 1e9; // without the frames' replay
    double inLineSeconds = 1e9;
    double replaySeconds = 0;
    ShowRenderer::Report report;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // The encoder alone: the same frames, the same settings and audio as the render's.
        VideoEncoder::Settings video;
        video.path = (folder / "encoder.mp4").string();
        video.width = width;
        video.height = height;
        video.framesPerSecond = kFps;
        video.audio.push_back(AudioSegment{audio, 0, 60000});
        const Clock::time_point encoderStart = Clock::now();
        std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(video, error);
        HostFrame working;
        bool encoded = encoder != nullptr;
        double replayed = 0;
        for (size_t i = 0; encoded && i < store.frames(); ++i) {
            const Clock::time_point replayStart = Clock::now();
            encoded = store.replay(i, working);
            replayed += std::chrono::duration<double>(Clock::now() - replayStart).count();
            encoded = encoded && encoder->addFrame(working, error);
        }
        encoded = encoded && encoder->finish(error);
        encoder.reset();
        const double encoderAlone =
            std::chrono::duration<double>(Clock::now() - encoderStart).count() - replayed;
        if (encoderAlone < encoderSeconds) {
            encoderSeconds = encoderAlone;
            replaySeconds = replayed;
        }
        if (!encoded) {
            state.SkipWithError(("the encoder failed: " + error).c_str());
            break;
        }
        ShowRenderer renderer(settings);
        if (!renderer.render(plan)) {
            state.SkipWithError("the render failed");
            break;
        }
        if (renderer.report().wallSeconds < renderSeconds) {
            report = renderer.report();
            renderSeconds = report.wallSeconds;
        }
        state.SetIterationTime(renderer.report().wallSeconds);
        // The same render with the encoder in line, between the plug-in's frames, as it used to.
        ShowRenderer::Settings inLine = settings;
        inLine.framesInFlight = 0;
        ShowRenderer inLineRenderer(inLine);
        if (!inLineRenderer.render(plan)) {
            state.SkipWithError("the render in line failed");
            break;
        }
        inLineSeconds = std::min(inLineSeconds, inLineRenderer.report().wallSeconds);
    }
    state.counters["frames"] = static_cast<double>(report.frames);
    state.counters["render_s"] = renderSeconds;
    state.counters["render_in_line_s"] = inLineSeconds;
    // The floor is the encoder's own time: the frames' replay is left out of it.
    state.counters["encoder_alone_s"] = encoderSeconds;
    state.counters["replay_s"] = replaySeconds;
    state.counters["ratio"] = renderSeconds / encoderSeconds;
    state.counters["ratio_in_line"] = inLineSeconds / encoderSeconds;
    state.counters["plugin_s"] = report.pluginSeconds;
    state.counters["frames_MB"] = static_cast<double>(store.bytesHeld()) / 1e6;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

BENCHMARK(renderBesideTheEncoder)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(renderOneMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
