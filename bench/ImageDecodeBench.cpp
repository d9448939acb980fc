// Decoding cover art alone, without the texture: JPEGs of typical cover sizes, made in memory from
// a gradient picture once at start.
#include "VisualImageDecoder.h"

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <vector>

using namespace Vavavo;

namespace {

// Gradients in red and green, a checkerboard in blue for hard edges; quality 90, 4:2:0 as covers are.
std::vector<uint8_t> makeGradientJpeg(int side) {
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* pixel = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            pixel[0] = static_cast<uint8_t>(x * 255 / side);
            pixel[1] = static_cast<uint8_t>(y * 255 / side);
            pixel[2] = static_cast<uint8_t>(((x / 50 + y / 50) % 2) * 180);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> bytes;
    if (handle != nullptr &&
        tjCompress2(handle, rgb.data(), side, 0, side, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0) {
        bytes.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

void BM_DecodeCoverJpeg(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::vector<uint8_t> jpeg = makeGradientJpeg(side);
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
