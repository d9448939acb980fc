/*
 * Builds a small kernel from a filter kind and runs it over packed four-channel pixels. The
 * constructor settles weights, scale and bias; applyToPixelData only reads them and writes to a
 * new buffer, so every tap sees unfiltered neighbours. Alpha is filtered by the same rule as the
 * colours: weighted sum times scale plus bias, rounded and clamped by channelResult.
 */
#include "VisualConvolutionFilter.h"

#include "Tools/VisualErrorHandling.h"

#include <algorithm>
#include <new>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualConvolutionFilter";

std::vector<float> threeByThree(float corner, float edge, float centre) {
    return {corner, edge, corner, edge, centre, edge, corner, edge, corner};
}

uint32_t channelResult(float sum, float scale, float bias) {
    // The added half makes the truncation round to nearest: 100.4 becomes 100.9 and gives 100,
    // 100.6 becomes 101.1 and gives 101.
    const float value = sum * scale + bias + 0.5f;
    // Truncation toward zero first, then the limits, so that small negative sums become 0.
    const int truncated = static_cast<int>(value);
    if (truncated < 0) {
        return 0;
    }
    return truncated > 255 ? 255u : static_cast<uint32_t>(truncated);
}

} // namespace

// Only the box blur takes its size from the arguments freely. The nine-weight kinds keep the
// passed columns and rows, so these must be 3 and 3 for the weights to meet their taps.
VisualConvolutionFilter::VisualConvolutionFilter(FilterKind kind, uint8_t columnCount, uint8_t rowCount)
    : columns(columnCount), rows(rowCount) {
    switch (kind) {
    case kNoFilter:
        break;
    case kBoxBlurFilter:
        // All weights are 1 and the scale does the averaging, 1/9 for 3 x 3. A zero side leaves
        // the kernel empty, which applyToPixelData treats as no filter.
        values.assign(static_cast<size_t>(columns) * rows, 1.0f);
        if (!values.empty()) {
            scale = 1.0f / static_cast<float>(values.size());
        }
        break;
    case kDiagonalBlurFilter:
        columns = 5;
        rows = 5;
        values.assign(25, 0.0f);
        for (int i = 0; i < 5; ++i) {
            // Hits indices 0, 6, 12, 18 and 24, the main diagonal; five weights of 1/5 add up to 1
            // and keep the brightness.
            values[static_cast<size_t>(i) * 5 + static_cast<size_t>(i)] = 1.0f / 5.0f;
        }
        break;
    case kGaussianBlurFilter:
        values = threeByThree(1.0f / 16.0f, 2.0f / 16.0f, 4.0f / 16.0f);
        break;
    case kHighPassFilter:
        // The weights add up to 0, so an even area becomes 0 in all four channels, alpha included.
        values = {-0.125f, -0.125f, -0.125f, -0.125f, 1.0f, -0.125f, -0.125f, -0.125f, -0.125f};
        break;
    case kEdgeDetectFilter:
        values = {-1.0f, -1.0f, -1.0f, -1.0f, 8.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        break;
    case kSharpenFilter:
        // 9 - 8 = 1: even areas keep their value and only differences between neighbours are
        // amplified.
        values = {-1.0f, -1.0f, -1.0f, -1.0f, 9.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        break;
    case kEmbossFilter:
        values = {-1.0f, -1.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
        // The emboss weights add up to 0, so the bias lifts even areas to the middle value 128.
        bias = 128.0f;
        break;
    default:
        VisualErrorHandling::writeLogFormat("unknown switch case (%d) in file: %s (line: %d) [%s])",
                                            static_cast<int>(kind), kSourcePath, 152,
                                            "Vavavo::VisualConvolutionFilter::VisualConvolutionFilter");
        break;
    }
}

std::unique_ptr<uint32_t[]> VisualConvolutionFilter::applyToPixelData(const uint32_t* pixels, uint32_t width,
                                                                      uint32_t height) const {
    const size_t count = static_cast<size_t>(width) * height;
    std::unique_ptr<uint32_t[]> result(new (std::nothrow) uint32_t[count > 0 ? count : 1]);
    if (!result) {
        return nullptr;
    }
    // Without a kernel (kNoFilter, an unknown kind) the pixels pass unchanged instead of turning black.
    if (values.empty()) {
        std::copy(pixels, pixels + count, result.get());
        return result;
    }
    const int halfRows = rows / 2;
    const int halfColumns = columns / 2;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int dy = -halfRows; dy <= halfRows; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= h) {
                    continue;
                }
                for (int dx = -halfColumns; dx <= halfColumns; ++dx) {
                    // Weights lie row by row: with 3 columns, dy = 0 and dx = 1 give (0 + 1) * 3 +
                    // 1 + 1 = 5, the right-hand weight of the middle row.
                    const size_t index = static_cast<size_t>((dy + halfRows) * columns + halfColumns + dx);
                    const int sx = x + dx;
                    if (index >= values.size() || sx < 0 || sx >= w) {
                        continue;
                    }
                    const float weight = values[index];
                    if (weight == 0.0f) {
                        continue;
                    }
                    const uint32_t word = pixels[static_cast<size_t>(sy) * width + static_cast<size_t>(sx)];
                    // The shifts 24, 16, 8 and 0 take alpha, red, green and blue in turn; the
                    // output word is put together with the same shifts.
                    for (int c = 0; c < 4; ++c) {
                        sums[c] += weight * static_cast<float>((word >> (24 - 8 * c)) & 0xFFu);
                    }
                }
            }
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                out |= channelResult(sums[c], scale, bias) << (24 - 8 * c);
            }
            result[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = out;
        }
    }
    return result;
}

} // namespace Vavavo
