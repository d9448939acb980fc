// One render pass of the full show (cover with reflection, track title, 60 lines of lyrics) driven
// through the host's draw message on a headless canvas, beside its floor (the same quads replayed
// without logic) and the least any frame costs: clear, one textured quad of the cover's size,
// present. All present through the same read-back, so pass / floor is what the show's logic adds. The
// counters say whether a steady frame created textures or rendered text (it should do neither).
#include "BenchCanvas.h"
#include "BenchImages.h"
#include "BenchShow.h"
#include "VisualGraphics.h"
#include "VisualTextureContainer.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <vector>

using namespace Vavavo;

namespace {

void showRenderPass(benchmark::State& state) {
    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), "None",
                    true)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    const VisualGraphics::WorkCounters before = VisualGraphics::getWorkCounters();
    for (auto _ : state) {
        show.drawFrame();
    }
    BenchShow::reportWork(state, before);
    state.counters["lit_share"] = show.litShareOfNextFrame();
}

// The show's own floor: the very quads a steady show frame draws (cover, reflection with its
// gradient, title, the visible lyric lines), with the same textures, matrices and blend states,
// replayed from a display list recorded from that frame: no logic, layout or notifications.
void showFloor(benchmark::State& state) {
    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), "None",
                    true)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    show.drawFrame();
    glEndList();
    VisualGraphics* graphics = VisualGraphics::getInstance();
    for (auto _ : state) {
        glCallList(list);
        graphics->finishFrame();
    }
    glDeleteLists(list, 1);
}

// The show and its floor in turn, frame by frame: the ratio to report, steady under load.
void showAgainstFloor(benchmark::State& state) {
    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), "None",
                    true)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    show.timePassAgainstFloor(state);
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
    BenchShow::reportWork(state, before);
}

} // namespace

BENCHMARK(showRenderPass)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(showFloor)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(showAgainstFloor)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(clearAndPresentOneQuad)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
