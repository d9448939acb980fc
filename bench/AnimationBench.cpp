// Cost of one frame's animation step: doAnimations over 200 running animations, bound to 50 assets
// (opacity, size, rotation and location of each) or driving custom callbacks. The clock is driven by
// hand, 16 ms per pass, so every pass computes new values.
#include "BenchCanvas.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualAsset.h"
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace Vavavo;

namespace {

// Both benchmarks register endless animations, then time passes that step a hand-driven clock and
// call doAnimations once. The registry and the clock are shared static state, so each benchmark
// brackets its work with startClock and stopClock, which both empty the registry. The counts are
// tied: 50 assets with four properties each make the 200 animations a pass is credited with.
constexpr int kAssets = 50;
constexpr int kAnimations = 200;

void receive(double value, void* userData) {
    *static_cast<double*>(userData) = value;
}

// Endless mirrored passes of different lengths, so that no animation dies during the run.
VisualAnimation endless(AnimatedProperty property, int index) {
    VisualAnimation animation(property);
    // Index 0 lasts 1000 ms and index 49 lasts 2813 ms, so the animations drift apart instead of
    // all turning round together.
    animation.setDurationInMilliseconds(1000 + 37 * static_cast<uint32_t>(index));
    animation.setStartValue(0.0, false);
    animation.setStopValue(1.0);
    animation.setLoopMode(kMirroredLoop, -1);
    return animation;
}

int64_t theClock = 0;

void advanceClock() {
    theClock += 16;
    VisualTiming::setManualSampleInMS(theClock);
    VisualTiming::update();
}

// The closing step leaves the clock at 16 ms while animations are added, so the first timed pass
// sees 32 ms.
void startClock() {
    VisualAnimationRegistry::dispose();
    VisualTiming::setManualClock(true);
    theClock = 0;
    advanceClock();
}

void stopClock() {
    VisualAnimationRegistry::dispose();
    VisualTiming::setManualClock(false);
}

} // namespace

static void BM_DoAnimationsOnAssets(benchmark::State& state) {
    BenchCanvas canvas(1280, 720);
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    startClock();
    {
        // The inner scope destroys the assets before stopClock runs and while the canvas still
        // exists.
        const AnimatedProperty properties[] = {kAnimatedOpacity, kAnimatedSize, kAnimatedRotation,
                                               kAnimatedLocation};
        std::vector<std::unique_ptr<VisualAsset>> assets;
        for (int index = 0; index < kAssets; ++index) {
            assets.push_back(std::make_unique<VisualAsset>());
            for (AnimatedProperty property : properties) {
                VisualAnimation animation = endless(property, index);
                if (property == kAnimatedLocation) {
                    VisualStagePosition stop;
                    stop.horizontalCoordOffset = 0.5;
                    animation.setStopPosition(stop);
                }
                assets.back()->addAnimation(animation);
            }
        }
        if (VisualAnimationRegistry::getNumberOfAnimations() != kAnimations) {
            // No return here: after the error the timed loop runs no passes, and control still
            // reaches stopClock.
            state.SkipWithError("animations missing");
        }
        for (auto _ : state) {
            advanceClock();
            VisualAnimationRegistry::doAnimations();
        }
        state.SetItemsProcessed(state.iterations() * kAnimations);
    }
    stopClock();
}
BENCHMARK(BM_DoAnimationsOnAssets)->Unit(benchmark::kMicrosecond);

static void BM_DoAnimationsOnCustomCallbacks(benchmark::State& state) {
    startClock();
    // Sized once and not resized later, because the animations hold raw pointers to its elements;
    // stopClock empties the registry before the vector goes.
    std::vector<double> values(kAnimations);
    std::vector<VisualIdentifier> owners(kAssets);
    for (int index = 0; index < kAnimations; ++index) {
        // Four neighbours share a duration, which keeps the same range of lengths as on assets,
        // while owners rotate: animation 53 lasts 1481 ms and belongs to owner 3.
        VisualAnimation animation = endless(kCustomAnimatedProperty, index / 4);
        animation.setAnimateCallback(&receive, &values[static_cast<size_t>(index)]);
        VisualAnimationRegistry::addAnimation(animation, owners[static_cast<size_t>(index % kAssets)]);
    }
    for (auto _ : state) {
        advanceClock();
        VisualAnimationRegistry::doAnimations();
    }
    benchmark::DoNotOptimize(values.data());
    state.SetItemsProcessed(state.iterations() * kAnimations);
    stopClock();
}
BENCHMARK(BM_DoAnimationsOnCustomCallbacks)->Unit(benchmark::kMicrosecond);
