// RGBA frames to the encoder's BT.709 4:2:0, where it is cheapest: the host's own integer loops
// (what VideoEncoder uses) beside libswscale with its SIMD paths and with its bit-exact path, on
// one frame of 1280 x 720 and of 1920 x 1080. The host's loops give the same bytes on every
// machine; libswscale's SIMD paths need not (their rounding is the processor's).
#include "media/VideoEncoderConversion.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

using DararizudHost::VideoEncoderConversion;

namespace {

struct Planes {
    std::vector<uint8_t> luma, u, v;
    uint8_t* data[3];
    int strides[3];
    Planes(int width, int height)
        : luma(size_t(width) * height), u(size_t(width / 2) * (height / 2)),
          v(u.size()), data{luma.data(), u.data(), v.data()}, strides{width, width / 2, width / 2} {}
};

// A frame with the smooth areas and sharp edges of a show: gradients, a bright band, noise.
std::vector<uint8_t> showLikeFrame(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            const bool band = y > height * 3 / 4 && y < height * 3 / 4 + 40;
            p[0] = band ? 240 : static_cast<uint8_t>(x * 255 / width);
            p[1] = band ? 240 : static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((noise >> 24) & 0x3F);
            p[3] = 255;
        }
    }
    return rgba;
}

void hostLoops(benchmark::State& state) {
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> frame = showLikeFrame(width, height);
    Planes planes(width, height);
    for (auto _ : state) {
        VideoEncoderConversion::rgbaToYuv420(frame.data(), width, height, planes.data, planes.strides);
        benchmark::DoNotOptimize(planes.luma.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void swscale(benchmark::State& state, int flags) {
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> frame = showLikeFrame(width, height);
    Planes planes(width, height);
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                                         flags, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        state.SkipWithError("libswscale refuses the conversion");
        return;
    }
    // Full-range RGB in, limited-range BT.709 out, as the encoder's frames.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* source[1] = {frame.data()};
    const int sourceStride[1] = {width * 4};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, height, planes.data, planes.strides);
        benchmark::DoNotOptimize(planes.luma.data());
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}

void swscaleSimd(benchmark::State& state) {
    swscale(state, SWS_BILINEAR);
}

void swscaleBitExact(benchmark::State& state) {
    swscale(state, SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP);
}

} // namespace

BENCHMARK(hostLoops)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(swscaleSimd)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(swscaleBitExact)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
