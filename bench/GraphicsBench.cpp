// Costs of presenting frames on a headless canvas: the clear and the read-back that hands each frame
// to the host.
#include "BenchCanvas.h"
#include "VisualGraphics.h"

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
    BenchCanvas canvas(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                       &discardFrame);
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    for (auto _ : state) {
        graphics->setCurrentContext();
        graphics->clearCanvas();
        graphics->finishFrame();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessClearAndPresent)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
