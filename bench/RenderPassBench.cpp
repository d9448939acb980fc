// One render pass of the plug-in with nothing to draw, driven through the host's draw message on a
// headless canvas, and the preference file opens it costs in the steady state.
#include "Tools/Timing/VisualTiming.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"

#include <benchmark/benchmark.h>

using namespace Vavavo;

namespace {

VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
    return VisualMain::VisualPluginHandler(message, record, nullptr);
}

VisualStatus ignoreHost(void*, VisualCode, HostMessageRecord*) {
    return kVisualNoErr;
}

void renderPass(benchmark::State& state) {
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
        return;
    }
    for (int i = 0; i < 10; ++i) {
        send(kVisualPluginDrawMessage, nullptr); // settle: the first frames create the stage
    }
    const uint32_t opensBefore = VisualPreferencesStorage::getOpenCount();
    for (auto _ : state) {
        send(kVisualPluginDrawMessage, nullptr);
    }
    state.counters["file_opens_per_frame"] =
        benchmark::Counter(static_cast<double>(VisualPreferencesStorage::getOpenCount() - opensBefore) /
                           static_cast<double>(state.iterations()));
    send(kVisualPluginDeactivateMessage, nullptr);
    send(kVisualPluginCleanupMessage, nullptr);
}

} // namespace

BENCHMARK(renderPass)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
