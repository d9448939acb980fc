// Cover art from encoded bytes to a texture, and the colour histogram of a cover, on a headless
// context.
#include "BenchCanvas.h"
#include "BenchImages.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualTextureContainer.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Vavavo;

namespace {

// A small canvas that presents nothing, with the image codecs started.
class HeadlessContext : public BenchCanvas {
public:
    HeadlessContext() : BenchCanvas(64, 64, nullptr) { VisualGraphics::getInstance()->initGdiplus(); }
};

void coverToTexture(benchmark::State& state) {
    HeadlessContext context;
    if (!context.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    const std::vector<uint8_t> jpeg = BenchImages::makeGradientJpeg(static_cast<int>(state.range(0)));
    VisualTextureContainer container;
    for (auto _ : state) {
        container.initWithEncodedData(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
        benchmark::DoNotOptimize(container.getTextureName());
    }
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

// The part on the render thread: read back, scale to 32 x 32, hand to the worker (which is joined
// outside the timing).
void histogramPreparation(benchmark::State& state) {
    HeadlessContext context;
    if (!context.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    const std::vector<uint8_t> jpeg = BenchImages::makeGradientJpeg(600);
    VisualImage image;
    image.addData(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    image.initWithLoadedEncodedData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.createHistogram());
        state.PauseTiming();
        VisualThreadingManager::dispose();
        state.ResumeTiming();
    }
}

// The part on the worker thread: the clustering of 32 x 32 prepared pixels of the same cover.
void histogramClustering(benchmark::State& state) {
    HeadlessContext context;
    if (!context.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    const std::vector<uint8_t> jpeg = BenchImages::makeGradientJpeg(600);
    VisualImage image;
    image.addData(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    image.initWithLoadedEncodedData();
    image.resample(32, 32);
    const std::unique_ptr<uint32_t[]> pixels = image.getTextureContainer().getTexturePixels();
    std::vector<uint32_t> prepared(pixels.get(), pixels.get() + 32 * 32);
    for (uint32_t& word : prepared) {
        word &= 0xFFFCFCFCu;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(VisualImage::computeHistogram(prepared));
    }
}

} // namespace

BENCHMARK(coverToTexture)->Arg(600)->Arg(1400)->Unit(benchmark::kMillisecond);
BENCHMARK(histogramPreparation)->Unit(benchmark::kMillisecond);
BENCHMARK(histogramClustering)->Unit(benchmark::kMillisecond);
