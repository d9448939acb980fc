// Covers painted from a seed: the same pixels for the same seed on every platform, opaque,
// colourful, and different from one seed to the next.
#include "shows/CoverPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using DararizudHost::CoverPainter;
using DararizudHost::HostFrame;

namespace {

uint32_t rgbOf(const HostFrame& frame, uint32_t x, uint32_t y) {
    const uint8_t* pixel = frame.pixel(x, y);
    return uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
}

bool isOpaque(const HostFrame& frame) {
    for (size_t i = 3; i < frame.pixels.size(); i += 4) {
        if (frame.pixels[i] != 255) {
            return false;
        }
    }
    return true;
}

struct PinnedPixel {
    uint32_t x;
    uint32_t y;
    uint32_t rgb;
};

} // namespace

TEST(CoverPainterTest, SameSeedPaintsTheSamePixels) {
    EXPECT_EQ(CoverPainter::paint(1234, 96).pixels, CoverPainter::paint(1234, 96).pixels);
}

// Integer arithmetic keeps these the same on every platform and compiler; a change here means
// every demo cover changed.
TEST(CoverPainterTest, PixelsOfOneSeedStayAsPinned) {
    const HostFrame cover = CoverPainter::paint(21, 64);
    const PinnedPixel pinned[] = {
        {0, 0, 0xFAE6E6},   // frame
        {32, 32, 0x76352C}, // gradient and rings
        {48, 20, 0x6FC30D}, // two discs over each other
        {38, 51, 0x64A80E}, // a bar
        {12, 40, 0x854030}, // gradient and a ring's crest
    };
    for (const PinnedPixel& pixel : pinned) {
        EXPECT_EQ(rgbOf(cover, pixel.x, pixel.y), pixel.rgb) << "at " << pixel.x << "," << pixel.y;
    }
}

TEST(CoverPainterTest, DifferentSeedsPaintDifferentCovers) {
    std::set<std::vector<uint8_t>> covers;
    for (uint32_t seed : {0u, 1u, 2u, 3u, 17u, 21u, 22u, 25u, 0xFFFFFFFFu}) {
        covers.insert(CoverPainter::paint(seed, 48).pixels);
    }
    EXPECT_EQ(covers.size(), 9u);
}

// The visualizer shows the cover and takes colours from its histogram: a cover needs many colours,
// light and dark, and more than one hue.
TEST(CoverPainterTest, CoversAreColourfulWithLightAndDarkParts) {
    for (uint32_t seed = 0; seed < 24; ++seed) {
        const HostFrame cover = CoverPainter::paint(seed, 200);
        std::set<uint32_t> colours;
        std::set<uint32_t> coarseColours; // 4 x 4 x 4 boxes of the colour cube
        int darkest = 255 * 3;
        int lightest = 0;
        for (uint32_t y = 0; y < cover.height; ++y) {
            for (uint32_t x = 0; x < cover.width; ++x) {
                const uint8_t* pixel = cover.pixel(x, y);
                colours.insert(rgbOf(cover, x, y));
                coarseColours.insert(uint32_t(pixel[0] / 64) << 4 | uint32_t(pixel[1] / 64) << 2 |
                                     pixel[2] / 64);
                darkest = std::min(darkest, pixel[0] + pixel[1] + pixel[2]);
                lightest = std::max(lightest, pixel[0] + pixel[1] + pixel[2]);
            }
        }
        EXPECT_GT(colours.size(), 1000u) << "seed " << seed;
        EXPECT_GE(coarseColours.size(), 6u) << "seed " << seed;
        EXPECT_GT(lightest - darkest, 300) << "seed " << seed;
    }
}

TEST(CoverPainterTest, EveryPixelIsOpaque) {
    for (uint32_t seed : {0u, 5u, 99u}) {
        EXPECT_TRUE(isOpaque(CoverPainter::paint(seed, 120))) << "seed " << seed;
    }
}

class CoverPainterSizeTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CoverPainterSizeTest, CoverHasTheSizeAskedForAndIsOpaque) {
    const uint32_t size = GetParam();
    const HostFrame cover = CoverPainter::paint(8, size);
    EXPECT_EQ(cover.width, size);
    EXPECT_EQ(cover.height, size);
    ASSERT_EQ(cover.pixels.size(), size_t(size) * size * 4);
    EXPECT_TRUE(isOpaque(cover));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CoverPainterSizeTest, ::testing::Values(1u, 2u, 3u, 600u));

TEST(CoverPainterTest, SizeZeroAndSizesPastTheLargestGiveAnEmptyFrame) {
    EXPECT_TRUE(CoverPainter::paint(1, 0).isEmpty());
    EXPECT_TRUE(CoverPainter::paint(1, CoverPainter::kLargestSize + 1).isEmpty());
    EXPECT_TRUE(CoverPainter::paint(1, CoverPainter::kLargestSize + 1).pixels.empty());
}
