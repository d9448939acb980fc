// One render pass of the show with each cover effect (title and 60 lines of lyrics on screen too),
// beside its floor: the very same drawing replayed from a display list recorded from one steady
// frame, with ready textures and none of the show's logic (no notifications, animations, layout or
// effect arithmetic). Both present through the same read-back, so pass ÷ floor is what the logic
// costs. The counters say whether a steady frame created textures or rendered text (it should do
// neither).
#include "BenchShow.h"
#include "VisualGraphics.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

namespace {

constexpr const char* kEffects[] = {"None", "Flag", "Cuboid", "Kaleidoscope", "Vertigo", "Slide", "Plasma"};

const char* effectOf(const benchmark::State& state) {
    return kEffects[state.range(0)];
}

void effectRenderPass(benchmark::State& state) {
    state.SetLabel(effectOf(state));
    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(2)),
                    effectOf(state), false)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    const Vavavo::VisualGraphics::WorkCounters before = Vavavo::VisualGraphics::getWorkCounters();
    for (auto _ : state) {
        show.drawFrame();
    }
    BenchShow::reportWork(state, before);
    state.counters["lit_share"] = show.litShareOfNextFrame();
}

void effectFloor(benchmark::State& state) {
    state.SetLabel(effectOf(state));
    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(2)),
                    effectOf(state), false)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    // One steady frame, recorded: the clear, every matrix, state change, bound texture and vertex.
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    show.drawFrame();
    glEndList();
    Vavavo::VisualGraphics* graphics = Vavavo::VisualGraphics::getInstance();
    for (auto _ : state) {
        glCallList(list);
        graphics->finishFrame();
    }
    glDeleteLists(list, 1);
}

// The pass and its floor in turn, frame by frame: the ratio to report, steady under load.
void effectAgainstFloor(benchmark::State& state) {
    state.SetLabel(effectOf(state));
    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(2)),
                    effectOf(state), false)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    show.timePassAgainstFloor(state);
}

void effectArguments(benchmark::internal::Benchmark* benchmark) {
    for (int64_t effect = 0; effect < 7; ++effect) {
        benchmark->Args({effect, 1280, 720});
        benchmark->Args({effect, 1920, 1080});
    }
}

} // namespace

BENCHMARK(effectRenderPass)->Apply(effectArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(effectFloor)->Apply(effectArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(effectAgainstFloor)->Apply(effectArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
