#pragma once

// The whole plug-in on a headless canvas, driven through its host messages as a host would: one
// track with a 600 x 600 JPEG cover, the title and 60 lines of lyrics, the host's clock moved by hand
// one frame at a time. Benchmarks of the render pass start one, let every fade end, then time draw
// messages.
#include "BenchImages.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualString.h"
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"
#include "VisualIdentifier.h"
#include "VisualMain.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class BenchShow {
public:
    static constexpr int64_t kFrameInMS = 16;

    /// Activates the show on a width x height canvas with the cover effect of that name; false when
    /// no headless canvas could be had.
    bool start(uint32_t width, uint32_t height, const char* effect, bool reflection) {
        canvas.structSize = sizeof(canvas);
        canvas.width = width;
        canvas.height = height;
        canvas.clockProc = &readHostClock;
        canvas.cookie = this;
        canvas.frameProc = &receiveFrame;
        hostNow = 1000;

        // Preferences of its own, stored as the settings store them, so that the show reads them.
        settingsFolder = std::filesystem::temp_directory_path() /
                         ("dararizud-bench-" + std::to_string(Vavavo::VisualIdentifier().getId()));
        Vavavo::VisualPreferencesStorage::setFolderOverride(settingsFolder.string());
        VisualPluginMessageInfo init{};
        init.init.appProc = &ignoreHost;
        send(kVisualPluginInitMessage, &init);
        Vavavo::VisualPreferences::setValue(Vavavo::kShowReflectionCoverArtPref, reflection);
        Vavavo::VisualPreferences::setValue(Vavavo::kCoverArtEffectPref, effect);
        Vavavo::VisualPreferences::storeValues();
        VisualPluginMessageInfo handOver{};
        handOver.headlessCanvas.canvas = &canvas;
        send(kVisualPluginHeadlessCanvasMessage, &handOver);
        VisualPluginMessageInfo activate{};
        if (send(kVisualPluginActivateMessage, &activate) != kVisualNoErr) {
            return false;
        }
        started = true;

        track = std::make_unique<VisualTrackInfo>();
        setCounted(track->name, "Leave Her, Johnny");
        setCounted(track->artist, "Traditional");
        setCounted(track->album, "Sea Shanties");
        track->totalTimeInMS = 600000;
        VisualPluginMessageInfo play{};
        play.play.trackInfo = track.get();
        send(kVisualPluginPlayMessage, &play);

        cover = BenchImages::makeGradientJpeg(600);
        VisualPluginMessageInfo art{};
        art.coverArt.coverArt = cover.data();
        art.coverArt.coverArtSize = static_cast<uint32_t>(cover.size());
        send(kVisualPluginCoverArtMessage, &art);

        // The host here publishes no lyrics: once its reader has found none, the lyrics arrive the
        // way the reader hands them over.
        while (Vavavo::VisualMainAction::lyricsReaderIsBusy()) {
            drawFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Vavavo::VisualSharedStore::setLyricsOfCurrentTrack(Vavavo::VisualString(lyricsOfLines(60).c_str()));
        Vavavo::VisualNotification::postKey(Vavavo::kLyricsAreAvailableInMetadataMsg);
        drawFrames(600); // ten seconds: every fade has ended and every texture exists
        return true;
    }

    void drawFrames(int count) {
        for (int i = 0; i < count; ++i) {
            drawFrame();
        }
    }

    void drawFrame() {
        hostNow += kFrameInMS;
        send(kVisualPluginDrawMessage, nullptr);
    }

    /// The share of lit pixels of the next presented frame: proof that the show was on.
    double litShareOfNextFrame() {
        measureNextFrame = true;
        drawFrame();
        return litShare;
    }

    void stop() {
        if (started) {
            send(kVisualPluginStopMessage, nullptr);
            send(kVisualPluginDeactivateMessage, nullptr);
            send(kVisualPluginCleanupMessage, nullptr);
            started = false;
        }
        if (!settingsFolder.empty()) {
            Vavavo::VisualPreferencesStorage::setFolderOverride("");
            std::error_code ignored;
            std::filesystem::remove_all(settingsFolder, ignored);
            settingsFolder.clear();
        }
    }

    ~BenchShow() { stop(); }

    /// Textures created and text bitmaps rendered per timed frame since before.
    static void reportWork(benchmark::State& state, const Vavavo::VisualGraphics::WorkCounters& before) {
        const Vavavo::VisualGraphics::WorkCounters after = Vavavo::VisualGraphics::getWorkCounters();
        const double frames = static_cast<double>(state.iterations());
        state.counters["textures_per_frame"] =
            static_cast<double>(after.texturesCreated - before.texturesCreated) / frames;
        state.counters["text_renders_per_frame"] =
            static_cast<double>(after.stringBitmapsRendered - before.stringBitmapsRendered) / frames;
    }

    /// Times a render pass and a floor frame in turn, so that both meet the same load on a shared
    /// machine. The floor replays the frame that follows the timed pass, recorded (untimed) in a
    /// display list: the clear, every matrix, state change, bound texture and vertex, with none of the
    /// show's logic. So an effect whose picture changes from frame to frame (copies that grow, a
    /// waving surface) meets a floor of the same picture. The benchmark's time is the pass's; the
    /// counters give the median of each and their ratio.
    void timePassAgainstFloor(benchmark::State& state) {
        const GLuint list = glGenLists(1);
        Vavavo::VisualGraphics* graphics = Vavavo::VisualGraphics::getInstance();
        using Clock = std::chrono::steady_clock;
        std::vector<double> passes;
        std::vector<double> floors;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            drawFrame();
            const double pass = std::chrono::duration<double>(Clock::now() - start).count();
            glNewList(list, GL_COMPILE);
            drawFrame();
            glEndList();
            const Clock::time_point floorStart = Clock::now();
            glCallList(list);
            graphics->finishFrame();
            floors.push_back(std::chrono::duration<double>(Clock::now() - floorStart).count());
            passes.push_back(pass);
            state.SetIterationTime(pass);
        }
        glDeleteLists(list, 1);
        const double pass = median(passes);
        const double floor = median(floors);
        state.counters["pass_ms"] = pass * 1000.0;
        state.counters["floor_ms"] = floor * 1000.0;
        state.counters["pass_per_floor"] = floor > 0.0 ? pass / floor : 0.0;
    }

private:
    static VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
        return Vavavo::VisualMain::VisualPluginHandler(message, record, nullptr);
    }

    static VisualStatus ignoreHost(void*, VisualCode, HostMessageRecord*) { return kVisualNoErr; }

    static int64_t readHostClock(void* cookie) { return static_cast<BenchShow*>(cookie)->hostNow; }

    static void receiveFrame(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
        auto* show = static_cast<BenchShow*>(cookie);
        if (!show->measureNextFrame) {
            return;
        }
        show->measureNextFrame = false;
        const size_t count = static_cast<size_t>(width) * height;
        size_t lit = 0;
        for (size_t i = 0; i < count; ++i) {
            lit += (pixels[i * 4] | pixels[i * 4 + 1] | pixels[i * 4 + 2]) > 16 ? 1 : 0;
        }
        show->litShare = count > 0 ? static_cast<double>(lit) / static_cast<double>(count) : 0.0;
    }

    static double median(std::vector<double>& values) {
        if (values.empty()) {
            return 0.0;
        }
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    }

    static void setCounted(VisualCountedString& field, const std::string& ascii) {
        field.units[0] = static_cast<VisualUniChar>(ascii.size());
        for (size_t i = 0; i < ascii.size(); ++i) {
            field.units[i + 1] = static_cast<VisualUniChar>(ascii[i]);
        }
    }

    static std::string lyricsOfLines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "Line " + std::to_string(i) + " of the song, with words enough to fill a lyric line\n";
        }
        return text;
    }

    VisualHeadlessCanvas canvas{};
    std::filesystem::path settingsFolder;
    std::unique_ptr<VisualTrackInfo> track;
    std::vector<uint8_t> cover;
    int64_t hostNow = 0;
    bool started = false;
    bool measureNextFrame = false;
    double litShare = 0.0;
};
