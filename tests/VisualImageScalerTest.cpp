#include "VisualImageScaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Vavavo::VisualImageScaler;

namespace {

std::vector<uint32_t> scaled(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                             uint32_t newWidth, uint32_t newHeight) {
    const std::unique_ptr<uint32_t[]> result =
        VisualImageScaler::scale(pixels.data(), width, height, newWidth, newHeight);
    if (!result) {
        return {};
    }
    return std::vector<uint32_t>(result.get(), result.get() + static_cast<size_t>(newWidth) * newHeight);
}

// Opaque grey of one level.
uint32_t grey(uint32_t level) {
    return 0xFF000000u | level << 16 | level << 8 | level;
}

} // namespace

TEST(VisualImageScalerTest, FittedSizesKeepTheAspectRatioRoundedAndNeverZero) {
    const struct {
        uint32_t width, height, largestSide, fittedWidth, fittedHeight;
    } cases[] = {
        {3000, 3000, 1280, 1280, 1280}, {5000, 1000, 1280, 1280, 256},
        {1000, 5000, 1024, 205, 1024},  // 204.8 rounds up
        {16000, 4194, 1280, 1280, 336}, // 335.52 rounds up
        {3001, 1000, 1000, 1000, 333},  // 333.2 rounds down
        {100000, 1, 1024, 1024, 1},     // a sliver keeps one row
        {1280, 300, 1280, 1280, 300},   // exactly the bound: untouched
        {600, 400, 1280, 600, 400},     // smaller: untouched
        {5000, 1000, 0, 5000, 1000},    // no bound
        {1281, 1281, 1280, 1280, 1280},
    };
    for (const auto& c : cases) {
        uint32_t width = 0;
        uint32_t height = 0;
        VisualImageScaler::fitSize(c.width, c.height, c.largestSide, width, height);
        EXPECT_EQ(width, c.fittedWidth) << c.width << " x " << c.height << " within " << c.largestSide;
        EXPECT_EQ(height, c.fittedHeight) << c.width << " x " << c.height << " within " << c.largestSide;
    }
}

// Each new pixel is the mean of the source area it covers, weighted by how much of each source pixel
// it covers, per channel and rounded.
TEST(VisualImageScalerTest, NewPixelsAreAreaWeightedMeans) {
    const struct {
        const char* name;
        std::vector<uint32_t> source;
        uint32_t width, height, newWidth, newHeight;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"the same size is a copy", {0x12345678u, 0x9ABCDEF0u}, 2, 1, 2, 1, {0x12345678u, 0x9ABCDEF0u}},
        {"2 x 2 blocks of 4 x 4",
         {grey(0), grey(0), grey(200), grey(200),    //
          grey(0), grey(0), grey(200), grey(200),    //
          grey(40), grey(40), grey(100), grey(100),  //
          grey(40), grey(40), grey(100), grey(100)}, //
         4,
         4,
         2,
         2,
         {grey(0), grey(200), grey(40), grey(100)}},
        // 3 pixels into 2: each new one covers one and a half.
        {"three to two", {grey(90), grey(30), grey(180)}, 3, 1, 2, 1, {grey(70), grey(130)}},
        {"the same vertically", {grey(90), grey(30), grey(180)}, 1, 3, 1, 2, {grey(70), grey(130)}},
        // Half of 255 rounds up.
        {"alternating pixels", {grey(0), grey(255), grey(0), grey(255)}, 4, 1, 1, 1, {grey(128)}},
        // Channels apart: blue, green, red and alpha each their own mean.
        {"channels", {0x40102030u, 0x80304050u}, 2, 1, 1, 1, {0x60203040u}},
        // Premultiplied colour stays within its alpha: transparent black dilutes it evenly.
        {"translucent", {0x80800000u, 0x00000000u}, 2, 1, 1, 1, {0x40400000u}},
        // 5 into 2: weights 1, 1, 1/2 and 1/2, 1, 1 over 2.5.
        {"five to two", {grey(10), grey(20), grey(30), grey(40), grey(50)}, 5, 1, 2, 1, {grey(18), grey(42)}},
        {"one pixel to many", {grey(77)}, 1, 1, 3, 2, std::vector<uint32_t>(6, grey(77))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scaled(c.source, c.width, c.height, c.newWidth, c.newHeight), c.expected) << c.name;
    }
}

TEST(VisualImageScalerTest, WideStripesAverageOutEvenly) {
    // 16000 columns of 1-pixel black and white stripes, 4 rows: every new pixel of 1280 x 1 covers
    // 12.5 columns, so it is grey, within half a level of exact whatever its phase.
    const uint32_t width = 16000;
    std::vector<uint32_t> stripes(static_cast<size_t>(width) * 4);
    for (size_t index = 0; index < stripes.size(); ++index) {
        stripes[index] = index % 2 == 0 ? grey(0) : grey(255);
    }
    const std::vector<uint32_t> result = scaled(stripes, width, 4, 1280, 1);
    ASSERT_EQ(result.size(), 1280u);
    for (uint32_t word : result) {
        // 6 or 7 of 12.5 white columns: 122.4 ... 132.6.
        EXPECT_GE(word & 0xFFu, 122u);
        EXPECT_LE(word & 0xFFu, 133u);
        EXPECT_EQ(word >> 24, 0xFFu);
    }
}

TEST(VisualImageScalerTest, NothingToScaleGivesNothing) {
    const std::vector<uint32_t> one(1, grey(1));
    EXPECT_EQ(VisualImageScaler::scale(nullptr, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(VisualImageScaler::scale(one.data(), 0, 1, 1, 1), nullptr);
    EXPECT_EQ(VisualImageScaler::scale(one.data(), 1, 1, 0, 1), nullptr);
    EXPECT_EQ(VisualImageScaler::scale(one.data(), 1, 1, 1, 0), nullptr);
}
