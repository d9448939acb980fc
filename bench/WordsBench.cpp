// The render pass with the track title and 60 lines of lyrics on a 1280 x 720 headless canvas, driven
// through the host's draw message once the fades are over. A steady frame must render no text and
// make no texture: the benchmark fails when the actors' counters or the set of live texture names
// change during the measured frames. Beside it, what 10 MB of lyrics cost: a layout, and a frame.
#include "Actions/TrackLyrics.h"
#include "Actions/TrackTitle.h"
#include "Actions/VisualTextAutoScrollView.h"
#include "Actors/TrackLyricsActor.h"
#include "Actors/TrackTitleActor.h"
#include "BenchCanvas.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualString.h"
#include "VisualAudioLab.h"
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "VisualStyledString.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;

namespace {

/// Texture names looked at for live textures; a pass of this show uses a few dozen.
constexpr GLuint kTextureNamesChecked = 4096;

VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
    return VisualMain::VisualPluginHandler(message, record, nullptr);
}

VisualStatus ignoreHost(void*, VisualCode, HostMessageRecord*) {
    return kVisualNoErr;
}

void drawAt(int64_t ms) {
    VisualTiming::setManualSampleInMS(ms);
    send(kVisualPluginDrawMessage, nullptr);
}

template <typename Actor> Actor* actorOnStage(const char* name) {
    if (auto* onStage = dynamic_cast<Actor*>(VisualStageControl::getActorByName(name))) {
        return onStage;
    }
    auto* actor = new Actor;
    actor->init();
    VisualStageControl::registerActor(actor);
    return actor;
}

std::vector<GLuint> liveTextureNames() {
    std::vector<GLuint> names;
    for (GLuint name = 1; name <= kTextureNamesChecked; ++name) {
        if (glIsTexture(name) == GL_TRUE) {
            names.push_back(name);
        }
    }
    return names;
}

void titleAndLyricsPass(benchmark::State& state) {
    VisualTiming::setManualClock(true);
    VisualHeadlessCanvas canvas{};
    canvas.structSize = sizeof(canvas);
    canvas.width = static_cast<uint32_t>(state.range(0));
    canvas.height = static_cast<uint32_t>(state.range(1));
    VisualPluginMessageInfo init{};
    init.init.appProc = &ignoreHost;
    send(kVisualPluginInitMessage, &init);
    VisualPluginMessageInfo handOver{};
    handOver.headlessCanvas.canvas = &canvas;
    send(kVisualPluginHeadlessCanvasMessage, &handOver);
    VisualPluginMessageInfo activate{};
    if (send(kVisualPluginActivateMessage, &activate) != kVisualNoErr) {
        state.SkipWithError("no headless canvas");
        VisualTiming::setManualClock(false);
        return;
    }
    // The reader started by the activation stores its (empty) lyrics first; ours come after.
    while (VisualMainAction::lyricsReaderIsBusy()) {
        std::this_thread::yield();
    }
    drawAt(0);
    TrackTitleActor* title = actorOnStage<TrackTitleActor>("TRACKTITLE");
    TrackLyricsActor* lyrics = actorOnStage<TrackLyricsActor>("TRACKLYRICS");

    const std::u16string artist = u"The Benchmarks";
    const std::u16string name = u"Sixty Lines Of Steady Frames";
    VisualSharedStore::clearIncoming();
    VisualSharedStore::setIncomingArtist(reinterpret_cast<const uint16_t*>(artist.data()),
                                         static_cast<uint32_t>(artist.size()));
    VisualSharedStore::setIncomingName(reinterpret_cast<const uint16_t*>(name.data()),
                                       static_cast<uint32_t>(name.size()));
    VisualSharedStore::commitIncoming();
    std::string text;
    for (int line = 1; line <= 60; ++line) {
        text += line % 8 == 0 ? "\n" : "Line " + std::to_string(line) + " of the lyrics, sung slowly\n";
    }
    VisualSharedStore::setLyricsOfCurrentTrack(VisualString(text.c_str()));
    VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(240000);
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(120000);
    VisualPlayerState::getInstance()->setAudioPlayState(kAudioIsPlaying);
    VisualMainAction::postTrackInfoOfCurrentAudioData();
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    for (int i = 0; i < 4; ++i) {
        drawAt(0); // text rendered and delivered
    }
    for (int64_t ms = 1000; ms <= 10000; ms += 1000) {
        drawAt(ms); // the fades run out
    }
    const VisualTextAutoScrollView* view = lyrics->getTrackLyrics().getView();
    if (!title->hasTexture() || view == nullptr || view->getLineImageCount() == 0) {
        state.SkipWithError("title or lyrics missing");
    } else {
        const uint64_t lyricsRenders = view->getRenderedLineCount();
        const uint64_t titleTextures = title->getTrackTitle().getTextureCreationCount();
        const std::vector<GLuint> texturesBefore = liveTextureNames();
        const uint32_t opensBefore = VisualPreferencesStorage::getOpenCount();
        for (auto _ : state) {
            drawAt(10000);
        }
        const uint64_t renders = view->getRenderedLineCount() - lyricsRenders;
        const uint64_t created = title->getTrackTitle().getTextureCreationCount() - titleTextures;
        state.counters["lyrics_lines_drawn"] =
            benchmark::Counter(view->getLastVisibleLine() - view->getFirstVisibleLine() + 1.0);
        state.counters["file_opens_per_frame"] =
            benchmark::Counter(static_cast<double>(VisualPreferencesStorage::getOpenCount() - opensBefore) /
                               static_cast<double>(state.iterations()));
        state.counters["text_renders"] = benchmark::Counter(static_cast<double>(renders + created));
        if (renders + created != 0) {
            state.SkipWithError("a steady frame rendered text");
        } else if (liveTextureNames() != texturesBefore) {
            state.SkipWithError("a steady frame made or dropped a texture");
        }
    }
    send(kVisualPluginDeactivateMessage, nullptr);
    send(kVisualPluginCleanupMessage, nullptr);
    VisualTiming::setManualClock(false);
}

/// About 10 MB of lyrics: lines of 38 characters.
VisualStyledString enormousLyrics() {
    std::string text;
    text.reserve(11u << 20);
    for (uint32_t line = 1000000; text.size() < (10u << 20); ++line) {
        text += "Line " + std::to_string(line) + " of the enormous lyrics..\n";
    }
    VisualStyledString lyrics;
    lyrics.setString(VisualString(text.c_str()));
    lyrics.setStyle(TrackLyrics::getTrackLyricsStringStyle());
    return lyrics;
}

/// Laying 10 MB of lyrics out (what a new text, a reshape or a new typography costs).
void enormousLyricsLayout(benchmark::State& state) {
    BenchCanvas canvas(1280, 720, nullptr); // the view on its own: nothing is presented
    if (!canvas.ready) {
        state.SkipWithError("no headless canvas");
        return;
    }
    const VisualStyledString lyrics = enormousLyrics();
    VisualTextAutoScrollView view;
    view.setStyledString(lyrics);
    for (auto _ : state) {
        view.layout();
    }
    state.counters["lines"] = benchmark::Counter(view.getLineCount());
}

/// One frame of 10 MB of lyrics scrolling on: the view's update with the progress moving on by a line.
void enormousLyricsFrame(benchmark::State& state) {
    BenchCanvas canvas(1280, 720, nullptr); // the view on its own: nothing is presented
    if (!canvas.ready) {
        state.SkipWithError("no headless canvas");
        return;
    }
    VisualTextAutoScrollView view;
    view.setMaxHeight(657);
    view.setStyledString(enormousLyrics());
    const float step = 1.0f / static_cast<float>(view.getLineCount());
    float progress = 0.3f;
    const uint64_t measuredBefore = view.getMeasuredLineCount();
    const uint64_t renderedBefore = view.getRenderedLineCount();
    for (auto _ : state) {
        progress += step;
        view.update(progress);
        glFinish();
    }
    const auto perFrame = [&state](uint64_t count) {
        return benchmark::Counter(static_cast<double>(count) / static_cast<double>(state.iterations()));
    };
    state.counters["lines_measured_per_frame"] = perFrame(view.getMeasuredLineCount() - measuredBefore);
    state.counters["lines_rendered_per_frame"] = perFrame(view.getRenderedLineCount() - renderedBefore);
}

} // namespace

BENCHMARK(titleAndLyricsPass)->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(enormousLyricsLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(enormousLyricsFrame)->Unit(benchmark::kMillisecond);
