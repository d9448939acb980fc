/*
 * Checks the convolution filter in two stages: the kernel, scale and bias its constructor picks
 * for a kind, and the pixels that come out when it is applied. A result channel is the weighted
 * sum of its neighbourhood times the scale, plus the bias, rounded and limited to 0 to 255. Alpha
 * is treated like the colours, and neighbours outside the image add nothing, which explains most
 * of the expected border values.
 */
#include "VisualConvolutionFilter.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vavavo::FilterKind;
using Vavavo::VisualConvolutionFilter;

namespace {

// Applies a 3 x 3 filter and copies the result into a vector, since the returned array is freed
// with its owner at the end. Width times height must equal the number of pixels, because the copy
// takes its length from the input.
std::vector<uint32_t> filtered(FilterKind kind, const std::vector<uint32_t>& pixels, uint32_t width,
                               uint32_t height) {
    const VisualConvolutionFilter filter(kind, 3, 3);
    const std::unique_ptr<uint32_t[]> result = filter.applyToPixelData(pixels.data(), width, height);
    return std::vector<uint32_t>(result.get(), result.get() + pixels.size());
}

} // namespace

TEST(VisualConvolutionFilterTest, KernelsScalesAndBiasesFollowTheirKind) {
    const struct {
        FilterKind kind;
        uint8_t columns, rows;
        size_t valueCount;
        // The centre is the raw weight before scaling, so the box blur has 1 here and 1/15 as its
        // scale.
        float scale, bias, centre;
    } cases[] = {
        {Vavavo::kNoFilter, 3, 3, 0, 1.0f, 0.0f, 0.0f},
        {Vavavo::kBoxBlurFilter, 5, 3, 15, 1.0f / 15.0f, 0.0f, 1.0f},
        {Vavavo::kDiagonalBlurFilter, 5, 5, 25, 1.0f, 0.0f, 0.2f},
        {Vavavo::kGaussianBlurFilter, 3, 3, 9, 1.0f, 0.0f, 0.25f},
        {Vavavo::kHighPassFilter, 3, 3, 9, 1.0f, 0.0f, 1.0f},
        {Vavavo::kEdgeDetectFilter, 3, 3, 9, 1.0f, 0.0f, 8.0f},
        {Vavavo::kSharpenFilter, 3, 3, 9, 1.0f, 0.0f, 9.0f},
        {Vavavo::kEmbossFilter, 3, 3, 9, 1.0f, 128.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // The diagonal blur is always 5 x 5, whatever the caller asks for.
        const uint8_t askedColumns = c.kind == Vavavo::kDiagonalBlurFilter ? 3 : c.columns;
        const VisualConvolutionFilter filter(c.kind, askedColumns, c.rows == 5 ? 3 : c.rows);
        SCOPED_TRACE(static_cast<int>(c.kind));
        ASSERT_EQ(filter.getValues().size(), c.valueCount);
        EXPECT_FLOAT_EQ(filter.getScale(), c.scale);
        EXPECT_FLOAT_EQ(filter.getBias(), c.bias);
        if (c.valueCount > 0) {
            // Kernels have odd sides, so half the count is the middle: 15 / 2 = 7 is row 1, column
            // 2 of a 5 x 3 kernel.
            EXPECT_FLOAT_EQ(filter.getValues()[c.valueCount / 2], c.centre);
        }
    }
    const VisualConvolutionFilter diagonal(Vavavo::kDiagonalBlurFilter, 3, 3);
    EXPECT_EQ(diagonal.getColumns(), 5);
    EXPECT_EQ(diagonal.getRows(), 5);
    // In rows of five, index 6 is row 1, column 1 and lies on the diagonal, while index 1 is row
    // 0, column 1 and lies off it.
    EXPECT_FLOAT_EQ(diagonal.getValues()[6], 0.2f);
    EXPECT_FLOAT_EQ(diagonal.getValues()[1], 0.0f);
}

TEST(VisualConvolutionFilterTest, BoxBlurSpreadsAWhitePixelOverItsNeighbours) {
    std::vector<uint32_t> pixels(9, 0u);
    pixels[4] = 0xFFFFFFFF;
    // In a 3 x 3 image each pixel has the centre within reach, so all nine results are the same.
    for (uint32_t word : filtered(Vavavo::kBoxBlurFilter, pixels, 3, 3)) {
        EXPECT_EQ(word, 0x1C1C1C1Cu); // 255 / 9 = 28.33, + 0.5, truncated
    }
}

// The sum is still divided by nine when taps fall outside. At a corner 255 * 4 / 9 = 113.3 gives
// 0x71 and 128 * 4 / 9 = 56.9 gives 0x39; with six taps the values are 170 and 85.
TEST(VisualConvolutionFilterTest, BoxBlurThinsOutAtTheBorderAlphaIncluded) {
    const std::vector<uint32_t> pixels(16, 0xFF808080u);
    const std::vector<uint32_t> result = filtered(Vavavo::kBoxBlurFilter, pixels, 4, 4);
    const struct {
        uint32_t x, y, word;
    } cases[] = {
        {1, 1, 0xFF808080}, {2, 1, 0xFF808080}, {1, 2, 0xFF808080}, {2, 2, 0xFF808080}, // all nine taps
        {0, 0, 0x71393939}, {3, 0, 0x71393939}, {0, 3, 0x71393939}, {3, 3, 0x71393939}, // four taps
        {1, 0, 0xAA555555},                                                             // six taps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(result[c.y * 4 + c.x], c.word) << c.x << ", " << c.y;
    }
}

TEST(VisualConvolutionFilterTest, UniformImagesAwayFromTheBorder) {
    const struct {
        FilterKind kind;
        uint32_t word;
    } cases[] = {
        {Vavavo::kEmbossFilter, 0x80808080},     // weights sum to 0, bias 128 in every channel
        {Vavavo::kEdgeDetectFilter, 0x00000000}, // weights sum to 0
        {Vavavo::kSharpenFilter, 0xFF336699},    // weights sum to 1
        {Vavavo::kGaussianBlurFilter, 0xFF336699}, {Vavavo::kHighPassFilter, 0x00000000},
    };
    const std::vector<uint32_t> pixels(25, 0xFF336699u);
    for (const auto& c : cases) {
        // Index 12 is the middle of the 5 x 5 image, where the whole kernel lies inside and only
        // the sum of its weights matters.
        EXPECT_EQ(filtered(c.kind, pixels, 5, 5)[12], c.word) << static_cast<int>(c.kind);
    }
}

TEST(VisualConvolutionFilterTest, NegativeAndOverflowingSumsAreLimited) {
    // Edge detection at a corner of a uniform image: 8 * 200 - 3 * 200 = 1000, limited to 255.
    const std::vector<uint32_t> pixels(9, 0xC8C8C8C8u);
    EXPECT_EQ(filtered(Vavavo::kEdgeDetectFilter, pixels, 3, 3)[0], 0xFFFFFFFFu);
    // A dark pixel among bright ones: 8 * 0 - 8 * 200 is negative, limited to 0.
    std::vector<uint32_t> hole(9, 0xC8C8C8C8u);
    hole[4] = 0;
    EXPECT_EQ(filtered(Vavavo::kEdgeDetectFilter, hole, 3, 3)[4], 0u);
}

TEST(VisualConvolutionFilterTest, FilterWithoutKernelLeavesPixelsUnchanged) {
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80406080, 0x00000000, 0x7F7F7F7F};
    EXPECT_EQ(filtered(Vavavo::kNoFilter, pixels, 2, 2), pixels);
}

TEST(VisualConvolutionFilterTest, UnknownKindIsReportedAndFiltersNothing) {
    // The capture has to exist before the filter, because the report is made during construction.
    LogCapture log;
    const VisualConvolutionFilter filter(static_cast<FilterKind>(9), 3, 3);
    EXPECT_TRUE(filter.getValues().empty());
    // The text can be checked only where logging can be captured; the empty kernel is checked in
    // either case.
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0],
                  "unknown switch case (9) in file: ..\\..\\source\\VisualConvolutionFilter (line: "
                  "152) [Vavavo::VisualConvolutionFilter::VisualConvolutionFilter])");
    }
}
