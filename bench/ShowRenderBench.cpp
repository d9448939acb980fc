// One render pass of the full show (cover with reflection, track title, 60 lines of lyrics) driven
// through the host's draw message on a headless canvas, beside the least a frame can cost: clear,
// one textured quad of the cover's size, present. Both present through the same read-back, so the
// ratio between them is what the show adds. The counters say whether a steady frame created
// textures or rendered text (it should do neither).
#include "BenchCanvas.h"
#include "BenchImages.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualString.h"
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualTextureContainer.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;

namespace {

constexpr int64_t kFrameInMS = 16;

// The host's clock as the canvas reports it: moved by hand, one frame at a time.
int64_t hostNow = 0;
int64_t readHostClock(void*) {
    return hostNow;
}

// The share of lit pixels in the next presented frame, when asked for: proof that the show was on.
bool measureNextFrame = false;
double litShare = 0.0;
void receiveFrame(void*, const uint8_t* pixels, uint32_t width, uint32_t height) {
    if (!measureNextFrame) {
        return;
    }
    measureNextFrame = false;
    const size_t count = static_cast<size_t>(width) * height;
    size_t lit = 0;
    for (size_t i = 0; i < count; ++i) {
        lit += (pixels[i * 4] | pixels[i * 4 + 1] | pixels[i * 4 + 2]) > 16 ? 1 : 0;
    }
    litShare = count > 0 ? static_cast<double>(lit) / static_cast<double>(count) : 0.0;
}

VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
    return VisualMain::VisualPluginHandler(message, record, nullptr);
}

VisualStatus ignoreHost(void*, VisualCode, HostMessageRecord*) {
    return kVisualNoErr;
}

void setCounted(VisualCountedString& field, const std::string& ascii) {
    field.units[0] = static_cast<VisualUniChar>(ascii.size());
    for (size_t i = 0; i < ascii.size(); ++i) {
        field.units[i + 1] = static_cast<VisualUniChar>(ascii[i]);
    }
}

std::string lyricsOfLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Line " + std::to_string(i) + " of the song, with words enough to fill a lyric line\n";
    }
    return text;
}

void drawFrames(int count) {
    for (int i = 0; i < count; ++i) {
        hostNow += kFrameInMS;
        send(kVisualPluginDrawMessage, nullptr);
    }
}

void reportWork(benchmark::State& state, const VisualGraphics::WorkCounters& before) {
    const VisualGraphics::WorkCounters after = VisualGraphics::getWorkCounters();
    const double frames = static_cast<double>(state.iterations());
    state.counters["textures_per_frame"] =
        static_cast<double>(after.texturesCreated - before.texturesCreated) / frames;
    state.counters["text_renders_per_frame"] =
        static_cast<double>(after.stringBitmapsRendered - before.stringBitmapsRendered) / frames;
}

void showRenderPass(benchmark::State& state) {
    VisualHeadlessCanvas canvas{};
    canvas.structSize = sizeof(canvas);
    canvas.width = static_cast<uint32_t>(state.range(0));
    canvas.height = static_cast<uint32_t>(state.range(1));
    canvas.clockProc = &readHostClock;
    canvas.frameProc = &receiveFrame;
    hostNow = 1000;

    VisualPluginMessageInfo init{};
    init.init.appProc = &ignoreHost;
    send(kVisualPluginInitMessage, &init);
    VisualPreferences::setValue(kShowReflectionCoverArtPref, true);
    VisualPluginMessageInfo activate{};
    activate.activate.window = &canvas;
    activate.activate.options = kVisualHeadlessCanvasOption;
    if (send(kVisualPluginActivateMessage, &activate) != kVisualNoErr) {
        state.SkipWithError("no headless canvas");
        return;
    }

    auto track = std::make_unique<VisualTrackInfo>();
    setCounted(track->name, "Leave Her, Johnny");
    setCounted(track->artist, "Traditional");
    setCounted(track->album, "Sea Shanties");
    track->totalTimeInMS = 600000;
    VisualPluginMessageInfo play{};
    play.play.trackInfo = track.get();
    send(kVisualPluginPlayMessage, &play);

    std::vector<uint8_t> cover = BenchImages::makeGradientJpeg(600);
    VisualPluginMessageInfo art{};
    art.coverArt.coverArt = cover.data();
    art.coverArt.coverArtSize = static_cast<uint32_t>(cover.size());
    send(kVisualPluginCoverArtMessage, &art);

    // The host here publishes no lyrics: once its reader has found none, the lyrics arrive the way
    // the reader hands them over.
    while (VisualMainAction::lyricsReaderIsBusy()) {
        drawFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    VisualSharedStore::setLyricsOfCurrentTrack(VisualString(lyricsOfLines(60).c_str()));
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    drawFrames(600); // ten seconds: every fade has ended and every texture exists

    const VisualGraphics::WorkCounters before = VisualGraphics::getWorkCounters();
    for (auto _ : state) {
        hostNow += kFrameInMS;
        send(kVisualPluginDrawMessage, nullptr);
    }
    reportWork(state, before);
    measureNextFrame = true;
    drawFrames(1);
    state.counters["lit_share"] = litShare;
    send(kVisualPluginStopMessage, nullptr);
    send(kVisualPluginDeactivateMessage, nullptr);
    send(kVisualPluginCleanupMessage, nullptr);
}

// The floor: what any frame of this size costs with one cover-sized textured quad.
void clearAndPresentOneQuad(benchmark::State& state) {
    BenchCanvas canvas(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    std::vector<uint8_t> cover = BenchImages::makeGradientJpeg(600);
    VisualTextureContainer texture; // goes before the canvas and its context
    if (!texture.initWithEncodedData(cover.data(), static_cast<uint32_t>(cover.size()))) {
        state.SkipWithError("cover did not decode");
        return;
    }
    // The show lays the cover out at about 60 % of the canvas height.
    const double width = canvas.width();
    const double height = canvas.height();
    const double side = 0.6 * height;
    const double left = (width - side) / 2.0;
    const double bottom = (height - side) / 2.0;
    const double s = texture.getLogicalWidth();
    const double t = texture.getLogicalHeight();
    graphics->setOrthographicProjection(0.0, width, 0.0, height, -1.0, 1.0, 1.0);
    graphics->resetModelViewMatrix();
    const VisualGraphics::WorkCounters before = VisualGraphics::getWorkCounters();
    for (auto _ : state) {
        glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture.getTextureName());
        glBegin(GL_QUADS);
        glTexCoord2d(0.0, 0.0);
        glVertex2d(left, bottom);
        glTexCoord2d(s, 0.0);
        glVertex2d(left + side, bottom);
        glTexCoord2d(s, t);
        glVertex2d(left + side, bottom + side);
        glTexCoord2d(0.0, t);
        glVertex2d(left, bottom + side);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        graphics->finishFrame();
    }
    reportWork(state, before);
}

} // namespace

BENCHMARK(showRenderPass)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(clearAndPresentOneQuad)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
