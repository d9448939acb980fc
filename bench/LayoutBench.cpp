// Cost of laying out a stage box: the layout of a box whose four chains of relative vertices follow it,
// as a cover-art effect's box does on every change of canvas, position or magnification.
#include "BenchCanvas.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "VisualAsset.h"
#include "VisualGraphics.h"
#include "VisualIdentifier.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

using namespace Vavavo;

namespace {

// A 640 x 480 headless canvas; the animations of the assets go with it.
class Canvas : public BenchCanvas {
public:
    Canvas() : BenchCanvas(640, 480) {}
    ~Canvas() { VisualAnimationRegistry::dispose(); }
};

// Four chains of four relative vertices each (faces of a box), on a 600 x 600 content.
void fillFourChains(VisualStageBox& box) {
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    box.setContentPixelWidth(600);
    box.setContentPixelHeight(600);
    for (int face = 0; face < 4; ++face) {
        const VisualIdentifier name;
        const double z = face / 3.0;
        box.initializeVertexChain(name);
        box.addVertexToChain(name, box.createVertex(0.0, 1.0, z, 0.0, 1.0, white));
        box.addVertexToChain(name, box.createVertex(0.0, 0.0, z, 0.0, 0.0, white));
        box.addVertexToChain(name, box.createVertex(1.0, 0.0, z, 1.0, 0.0, white));
        box.addVertexToChain(name, box.createVertex(1.0, 1.0, z, 1.0, 1.0, white));
    }
}

// The standard cover layout: pixel minimum margins and a 100 percent width pair.
VisualStagePosition coverPosition() {
    VisualStagePosition position;
    position.minTopMargin = 5;
    position.minLeftMargin = 5;
    position.minRightMargin = 5;
    position.minBottomMargin = 45;
    position.minWidth = 100;
    position.maxWidth = 100;
    position.minWidthUnit = kPercent;
    position.maxWidthUnit = kPercent;
    position.minHeight = 0;
    position.maxHeight = 0;
    return position;
}

// An asset whose box carries the four chains, on the canvas; the asset goes before the canvas.
class FourChainBox : public Canvas {
public:
    FourChainBox() {
        if (ready) {
            asset = std::make_unique<VisualAsset>();
            box = asset->getStageBox();
            fillFourChains(*box);
        }
    }

    std::unique_ptr<VisualAsset> asset;
    VisualStageBox* box = nullptr;
};

} // namespace

static void BM_StageBoxUpdateFourChainsDefaultPosition(benchmark::State& state) {
    FourChainBox fixture;
    if (!fixture.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualStageBox* box = fixture.box;
    for (auto _ : state) {
        box->update();
        benchmark::DoNotOptimize(box->getCoordWidth());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageBoxUpdateFourChainsDefaultPosition)->Unit(benchmark::kMicrosecond);

static void BM_StageBoxUpdateFourChainsCoverLayout(benchmark::State& state) {
    FourChainBox fixture;
    if (!fixture.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualStageBox* box = fixture.box;
    box->setStagePosition(coverPosition());
    for (auto _ : state) {
        box->update();
        benchmark::DoNotOptimize(box->getCoordWidth());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageBoxUpdateFourChainsCoverLayout)->Unit(benchmark::kMicrosecond);

// What a running size animation costs each frame: a new magnification, then the lazy layout.
static void BM_StageBoxMagnifyAndLayOutFourChains(benchmark::State& state) {
    FourChainBox fixture;
    if (!fixture.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualStageBox* box = fixture.box;
    box->setStagePosition(coverPosition());
    double magnification = 1.0;
    for (auto _ : state) {
        magnification = magnification > 1.5 ? 0.5 : magnification + 0.001;
        fixture.asset->setScaleFactor(magnification);
        benchmark::DoNotOptimize(box->getCoordWidth());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageBoxMagnifyAndLayOutFourChains)->Unit(benchmark::kMicrosecond);

// Building many chains at once, as the Plasma effect's 20 x 20 grid does on every reshape: each added
// vertex marks the box for a new layout, which the next vertex made relative to the box carries out.
static void BM_StageBoxBuildGridOfChains(benchmark::State& state) {
    Canvas canvas;
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    auto asset = std::make_unique<VisualAsset>();
    VisualStageBox* box = asset->getStageBox();
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        box->removeAllVertexChains();
        for (int cell = 0; cell < side * side; ++cell) {
            const VisualIdentifier name;
            const double x = (cell % side) / static_cast<double>(side);
            const double y = (cell / side) / static_cast<double>(side);
            const double step = 1.0 / side;
            box->initializeVertexChain(name);
            box->addVertexToChain(name, box->createVertex(x, y + step, 0.0, x, y + step, white));
            box->addVertexToChain(name, box->createVertex(x, y, 0.0, x, y, white));
            box->addVertexToChain(name, box->createVertex(x + step, y, 0.0, x + step, y, white));
            box->addVertexToChain(name,
                                  box->createVertex(x + step, y + step, 0.0, x + step, y + step, white));
        }
        benchmark::DoNotOptimize(box->getCoordWidth());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    asset.reset();
}
BENCHMARK(BM_StageBoxBuildGridOfChains)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
