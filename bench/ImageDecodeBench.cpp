// Decoding cover art alone, without the texture: JPEGs of typical cover sizes, made in memory from
// a gradient picture once at start.
#include "BenchImages.h"
#include "VisualImageDecoder.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Vavavo;

namespace {

void BM_DecodeCoverJpeg(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::vector<uint8_t> jpeg = BenchImages::makeGradientJpeg(side);
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    for (auto _ : state) {
        if (VisualImageDecoder::decode(jpeg.data(), jpeg.size(), pixels, width, height) !=
            VisualImageDecoder::Result::kDecoded) {
            state.SkipWithError("the JPEG did not decode");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

} // namespace

BENCHMARK(BM_DecodeCoverJpeg)->Arg(600)->Arg(1400)->Unit(benchmark::kMillisecond);
