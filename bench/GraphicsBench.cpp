// Costs of presenting frames on a headless canvas: the clear and the read-back that hands each frame
// to the host.
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace Vavavo;

namespace {

void discardFrame(void* cookie, const uint8_t* pixels, uint32_t, uint32_t) {
    benchmark::DoNotOptimize(cookie);
    benchmark::DoNotOptimize(pixels);
}

} // namespace

static void BM_HeadlessClearAndPresent(benchmark::State& state) {
    VisualHeadlessCanvas canvas = {};
    canvas.structSize = sizeof(VisualHeadlessCanvas);
    canvas.width = static_cast<uint32_t>(state.range(0));
    canvas.height = static_cast<uint32_t>(state.range(1));
    canvas.frameProc = discardFrame;
    VisualGraphics* graphics = VisualGraphics::getInstance();
    graphics->setCanvasHeadless(&canvas);
    if (!graphics->setupContext()) {
        state.SkipWithError("no headless context");
        VisualGraphics::dispose();
        return;
    }
    graphics->setViewportToCanvas();
    for (auto _ : state) {
        graphics->setCurrentContext();
        graphics->clearCanvas();
        graphics->finishFrame();
    }
    state.SetItemsProcessed(state.iterations());
    graphics->cleanupContext();
    VisualGraphics::dispose();
}
BENCHMARK(BM_HeadlessClearAndPresent)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
