// Costs of text: measuring (bitmapPixelRect) and drawing (getStringBitmapData) a 60-line lyrics text
// line by line at 24 points, wrapped at a 1280-pixel canvas, with a headless context current.
#include "BenchCanvas.h"
#include "Tools/VisualString.h"
#include "VisualGraphics.h"
#include "VisualStyledString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// Both benchmarks put a canvas in place first, then build the same sixty styled lines outside the
// timed loop, so neither text construction nor context creation is counted. The first times only
// the measuring. The second measures each line once beforehand and times only the drawing into one
// shared buffer.
constexpr uint32_t kCanvasWidth = 1280;
constexpr uint32_t kCanvasHeight = 720;

std::vector<VisualStyledString> lyricsLines() {
    // The hex escapes spell UTF-8 bytes. An escape takes in every hex digit after it, so a letter
    // from a to f directly behind one would change the byte.
    const char* verses[] = {
        "I walked along the river where the morning light was thin",
        "and every stone remembered what the water might have been",
        "we sang the old songs slowly, \"forever\" and \"again\"",
        "the lanterns on the harbour wall went dark, and then the rain",
        "so carry me a melody, a line I can't forget",
        "Tr\xC3\xA4ume, r\xC3\xAAves & dreams: the words we haven't spoken yet",
    };
    VisualStringStyle style;
    style.setFontName("DejaVu Sans");
    style.fontSize = 24.0;
    style.horizontalAlignment = VisualStringStyle::kCentered;
    std::vector<VisualStyledString> lines(60);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = verses[i % 6];
        // Picks i = 9, 19, 29, 39, 49 and 59, so six of the sixty lines get the tail; with i % 6
        // it falls only on verses 3, 1 and 5.
        if (i % 10 == 9) {
            // Now and then a line long enough to wrap.
            text += ", and on and on it goes until the night gives way to day once more";
        }
        lines[i].setString(VisualString(text.c_str()));
        lines[i].setStyle(style);
    }
    return lines;
}

} // namespace

static void BM_TextLayoutLyrics60Lines(benchmark::State& state) {
    BenchCanvas context(kCanvasWidth, kCanvasHeight);
    if (!context.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    std::vector<VisualStyledString> lines = lyricsLines();
    for (auto _ : state) {
        for (VisualStyledString& line : lines) {
            benchmark::DoNotOptimize(line.bitmapPixelRect(0, 0));
        }
    }
    // Items are lines, so the reported rate is lines per second, not passes over the text.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_TextLayoutLyrics60Lines)->Unit(benchmark::kMillisecond);

static void BM_TextRenderLyrics60Lines(benchmark::State& state) {
    BenchCanvas context(kCanvasWidth, kCanvasHeight);
    if (!context.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    std::vector<VisualStyledString> lines = lyricsLines();
    std::vector<PixelSize> sizes;
    size_t largest = 0;
    for (VisualStyledString& line : lines) {
        sizes.push_back(line.bitmapPixelRect(0, 0));
        // Widened before multiplying so the area is computed as size_t. The largest area sizes the
        // buffer that every line is drawn into.
        largest = std::max(largest, static_cast<size_t>(sizes.back().width) * sizes.back().height);
    }
    std::vector<uint32_t> pixels(largest);
    int64_t pixelCount = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const VisualStringStyle& style = lines[i].getStyle();
            // The alignment is a literal here, not read from the style, so changing it in
            // lyricsLines needs a change here too.
            VisualGraphics::getStringBitmapData(lines[i], sizes[i].width, sizes[i].height, style.fontName,
                                                style.fontSize, style.fontColor.r, style.fontColor.g,
                                                style.fontColor.b, "center", pixels.data());
            benchmark::DoNotOptimize(pixels.data());
            pixelCount += static_cast<int64_t>(sizes[i].width) * sizes[i].height;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
    // Mean bitmap area of a line: two lines of 100 and 300 pixels give 200, however many
    // iterations ran.
    state.counters["pixels/line"] =
        benchmark::Counter(static_cast<double>(pixelCount) / (state.iterations() * lines.size()));
}
BENCHMARK(BM_TextRenderLyrics60Lines)->Unit(benchmark::kMillisecond);
