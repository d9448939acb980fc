// Large cover art from encoded bytes to a ready texture, the way a cover takes it (VisualImage on a
// 1280 x 720 headless canvas), and what the cover's effects do with it afterwards: read its pixels
// back and prepare its colour histogram. The pictures are made in memory once per benchmark: JPEGs
// of common download sizes beside a small one, and a wide PNG near the decoder's size limit.
#include "BenchCanvas.h"
#include "BenchImages.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualImageDecoder.h"
#include "VisualImageScaler.h"
#include "VisualTextureContainer.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace Vavavo;

namespace {

constexpr uint32_t kCanvasWidth = 1280;
constexpr uint32_t kCanvasHeight = 720;

// Red and green gradients with blue stripes; RGB without alpha, fastest compression (the benchmark
// measures decoding, not the encoder).
std::vector<uint8_t> makeGradientPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp writer, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(writer));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<uint8_t>(uint64_t(x) * 255 / width);
            row[x * 3 + 1] = static_cast<uint8_t>(uint64_t(y) * 255 / height);
            row[x * 3 + 2] = static_cast<uint8_t>((x / 64) % 2 * 200);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<uint8_t> makeCover(const benchmark::State& state) {
    if (state.range(1) == 0) {
        return BenchImages::makeGradientJpeg(static_cast<int>(state.range(0)));
    }
    return makeGradientPng(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
}

// Encoded bytes to a cover texture the driver has finished with.
void largeCoverToTexture(benchmark::State& state) {
    BenchCanvas canvas(kCanvasWidth, kCanvasHeight);
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualGraphics::getInstance()->initGdiplus();
    const std::vector<uint8_t> bytes = makeCover(state);
    if (bytes.empty()) {
        state.SkipWithError("the cover could not be made");
        return;
    }
    uint32_t width = 0;
    uint32_t textureWidth = 0;
    for (auto _ : state) {
        VisualImage image;
        image.addData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!image.initWithLoadedEncodedData() || image.isEmpty()) {
            state.SkipWithError("the cover did not decode");
            break;
        }
        glFinish();
        width = image.getWidth();
        textureWidth = image.getTextureContainer().getTextureWidth();
    }
    state.counters["encoded_bytes"] = static_cast<double>(bytes.size());
    state.counters["image_width"] = width;
    state.counters["texture_width"] = textureWidth;
}

// What a cover's effects do after it arrived: read the pixels back (filters, resampling) and prepare
// the histogram (the plasma effect); the histogram's worker is joined outside the timing.
void largeCoverReadBackAndHistogram(benchmark::State& state) {
    BenchCanvas canvas(kCanvasWidth, kCanvasHeight);
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualGraphics::getInstance()->initGdiplus();
    const std::vector<uint8_t> bytes = makeCover(state);
    VisualImage image;
    image.addData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!image.initWithLoadedEncodedData() || image.isEmpty()) {
        state.SkipWithError("the cover did not decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.getTextureContainer().getTexturePixels());
        benchmark::DoNotOptimize(image.createHistogram());
        state.PauseTiming();
        VisualThreadingManager::dispose();
        state.ResumeTiming();
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point& start) {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return elapsed;
}

// The same pass step by step, each step's mean time a counter: decoding at the cover's bound, the
// reduction to it, the texture, a read-back and the histogram's preparation.
void largeCoverSteps(benchmark::State& state) {
    BenchCanvas canvas(kCanvasWidth, kCanvasHeight);
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    VisualGraphics::getInstance()->initGdiplus();
    const std::vector<uint8_t> bytes = makeCover(state);
    const uint32_t largestSide = VisualTextureContainer::getLargestEncodedImageSide();
    double decoding = 0.0;
    double reduction = 0.0;
    double texture = 0.0;
    double readBack = 0.0;
    double histogram = 0.0;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        std::vector<uint32_t> pixels;
        uint32_t width = 0;
        uint32_t height = 0;
        VisualImageDecoder::decode(bytes.data(), bytes.size(), pixels, width, height, largestSide);
        decoding += millisecondsSince(start);
        uint32_t fittedWidth = 0;
        uint32_t fittedHeight = 0;
        VisualImageScaler::fitSize(width, height, largestSide, fittedWidth, fittedHeight);
        const std::unique_ptr<uint32_t[]> reduced =
            VisualImageScaler::scale(pixels.data(), width, height, fittedWidth, fittedHeight);
        reduction += millisecondsSince(start);
        VisualImage image;
        image.initWithARGBPixelData(reduced.get(), fittedWidth, fittedHeight);
        glFinish();
        texture += millisecondsSince(start);
        benchmark::DoNotOptimize(image.getTextureContainer().getTexturePixels());
        readBack += millisecondsSince(start);
        image.createHistogram();
        histogram += millisecondsSince(start);
        state.PauseTiming();
        VisualThreadingManager::dispose();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = decoding / iterations;
    state.counters["reduce_ms"] = reduction / iterations;
    state.counters["texture_ms"] = texture / iterations;
    state.counters["readback_ms"] = readBack / iterations;
    state.counters["histogram_ms"] = histogram / iterations;
}

// Arguments: width, then 0 for a square JPEG of that side or the height of a PNG.
void coverSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({600, 0})->Args({3000, 0})->Args({6000, 0})->Args({16000, 4194});
    benchmark->ArgNames({"width", "png_height"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(largeCoverToTexture)->Apply(coverSizes);
BENCHMARK(largeCoverReadBackAndHistogram)->Apply(coverSizes);
BENCHMARK(largeCoverSteps)->Apply(coverSizes);
