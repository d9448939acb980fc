// Rendering one minute of video at 1280 x 720, 30 frames a second, the way `dararizud-host render`
// does: the plug-in (linked in) driven headless on the frame clock, H.264 and AAC written through
// FFmpeg's libraries. One track with a painted cover, lyrics and a minute of sound. Reports the
// frames a second achieved and the shares of the time spent inside the plug-in and encoding. Run
// it on a session bus (dbus-run-session) for the lyrics to show, as they do for a listener.
#include "VisualHostProtocol.h"
#include "shows/DemoTracks.h"
#include "shows/ShowRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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

} // namespace

BENCHMARK(renderOneMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
