/*
 * Pins the arithmetic of the colour helpers on packed words laid out as 0xAARRGGBB. The tests are
 * independent and share no state; each feeds literal colours in and compares with values worked
 * out by hand. Integer results are compared exactly because rounding direction is part of the
 * contract, while the hue conversion gets a small tolerance.
 */
#include "Tools/VisualColorTools.h"

#include <gtest/gtest.h>

#include <cmath>

using Vavavo::VisualColorTools;

TEST(VisualColorToolsTest, SplitAndJoinAreInverse) {
    uint8_t alpha, red, green, blue;
    VisualColorTools::splitARGB(0x80FF4020, alpha, red, green, blue);
    EXPECT_EQ(alpha, 0x80);
    EXPECT_EQ(red, 0xFF);
    EXPECT_EQ(green, 0x40);
    EXPECT_EQ(blue, 0x20);
    EXPECT_EQ(VisualColorTools::joinARGB(alpha, red, green, blue), 0x80FF4020u);
}

TEST(VisualColorToolsTest, RGBAColorTakesEveryChannelOver255InBothGroups) {
    const Vavavo::RGBAColor color = VisualColorTools::convertARGBToRGBAColor(0x80FF0033);
    EXPECT_DOUBLE_EQ(color.r, 1.0);
    EXPECT_DOUBLE_EQ(color.g, 0.0);
    EXPECT_DOUBLE_EQ(color.b, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(color.a, 0x80 / 255.0);
    EXPECT_DOUBLE_EQ(color.effectiveB, color.b);
    EXPECT_DOUBLE_EQ(color.effectiveA, color.a);
}

// Hue is a fraction of a full turn, and greys report 0 for hue and saturation. For (0.75, 0.5,
// 0.25) the spread is 0.5 and red leads, so hue is (0.5 - 0.25) / 0.5 / 6 = 1/12.
TEST(VisualColorToolsTest, HSLOfPrimariesGreysAndMixes) {
    const struct {
        double r, g, b;
        double hue, saturation, lightness;
    } cases[] = {
        {1, 0, 0, 0.0, 1.0, 0.5},
        {0, 1, 0, 1.0 / 3, 1.0, 0.5},
        {0, 0, 1, 2.0 / 3, 1.0, 0.5},
        {0.5, 0.5, 0.5, 0.0, 0.0, 0.5},
        {0, 0, 0, 0.0, 0.0, 0.0},
        {1, 1, 1, 0.0, 0.0, 1.0},
        {1, 0, 1, 5.0 / 6, 1.0, 0.5}, // magenta: red is the maximum and the hue wraps below 0
        {0.75, 0.5, 0.25, 1.0 / 12, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        double hue, saturation, lightness;
        VisualColorTools::convertRGBToHSL(c.r, c.g, c.b, hue, saturation, lightness);
        EXPECT_NEAR(hue, c.hue, 1e-12) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(saturation, c.saturation, 1e-12) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(lightness, c.lightness, 1e-12) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(VisualColorToolsTest, DistanceIgnoresAlpha) {
    EXPECT_DOUBLE_EQ(VisualColorTools::getColorDistance(0xFF000000, 0x00000000), 0.0);
    // Channels are taken over 255 first, so black to white is sqrt(1 + 1 + 1) and not a figure in
    // the hundreds.
    EXPECT_DOUBLE_EQ(VisualColorTools::getColorDistance(0xFF000000, 0xFFFFFFFF), std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(VisualColorTools::getColorDistance(0xFFFF0000, 0xFF000000), 1.0);
}

// The result is (x * weight + y) / (weight + 1) per channel. Black and white at weight 1 give 255
// / 2 = 127, or 0x7F. With the largest weight, weight + 1 would become 0 in 32 bits.
TEST(VisualColorToolsTest, BlendsTruncateTowardZeroAndAreOpaque) {
    const struct {
        uint32_t x, y, weight, blended;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 1, 0xFF7F7F7F},
        {0x00FFFFFF, 0x00000000, 0, 0xFF000000},          // weight 0: y alone
        {0x10FF0000, 0x200000FF, 3, 0xFFBF003F},          // (255 * 3 + 0) / 4 = 191, (0 * 3 + 255) / 4 = 63
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, // the largest weight must not wrap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisualColorTools::blendColors(c.x, c.y, c.weight), c.blended)
            << std::hex << c.x << " " << c.y;
    }
}

// Each colour channel becomes channel * alpha / 255, truncated: in the first row 0x80 * 0x80 / 255
// = 64, or 0x40. The result is opaque except at alpha 0, where the whole word becomes 0.
TEST(VisualColorToolsTest, FlatteningOnBlackScalesByAlpha) {
    const struct {
        uint32_t word, flattened;
    } cases[] = {
        {0x80FF8000, 0xFF804000},
        {0x00FFFFFF, 0x00000000},
        {0xFF123456, 0xFF123456},
        {0x01FFFFFF, 0xFF010101},
    };
    for (const auto& c : cases) {
        // The word is changed in place, so a copy is passed and the original stays for the failure
        // message.
        uint32_t word = c.word;
        VisualColorTools::flattenOnBlack(word);
        EXPECT_EQ(word, c.flattened) << std::hex << c.word;
    }
}
