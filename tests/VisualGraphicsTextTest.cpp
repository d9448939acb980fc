// Text bitmaps of the graphics facade (getStringBitmapData).
#include "VisualGraphics.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "TextBitmap.h"
#include "VisualFontDescription.h"
#include "VisualTextLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The ink limits in the tests below are chosen for the proportions of this face.
constexpr const char* kFont = "DejaVu Sans";

// Pixels are 0xAARRGGBB. The shift of an unsigned value fills with zeros, so alpha needs no mask.
uint32_t alphaOf(uint32_t pixel) {
    return pixel >> 24;
}
uint32_t redOf(uint32_t pixel) {
    return (pixel >> 16) & 0xFF;
}
uint32_t greenOf(uint32_t pixel) {
    return (pixel >> 8) & 0xFF;
}
uint32_t blueOf(uint32_t pixel) {
    return pixel & 0xFF;
}

// Adds nothing to the fixture; it gives the text tests a suite name of their own.
class VisualGraphicsTextTest : public HeadlessGraphicsFixture {};

} // namespace

TEST_F(VisualGraphicsTextTest, WhiteTextIsOpaqueWhiteInsideOpaqueGreyAtItsEdgesAndTransparentElsewhere) {
    const TextBitmap bitmap = TextBitmap::render("O I", 120, 80, kFont, 40.0);
    ASSERT_TRUE(bitmap.drawn);
    size_t white = 0;
    size_t grey = 0;
    size_t clear = 0;
    // A pixel is either entirely zero or fully opaque. Smoothed edges carry their coverage in the
    // colour, not in alpha: a half-covered pixel is about 0xFF808080, not 0x80FFFFFF.
    for (uint32_t pixel : bitmap.pixels) {
        if (pixel == 0) {
            ++clear;
            continue;
        }
        // ASSERT ends the test at the first bad pixel, so one fault does not produce thousands of
        // messages.
        ASSERT_EQ(alphaOf(pixel), 0xFFu) << std::hex << pixel;
        ASSERT_EQ(redOf(pixel), greenOf(pixel)) << std::hex << pixel;
        ASSERT_EQ(redOf(pixel), blueOf(pixel)) << std::hex << pixel;
        if (pixel == 0xFFFFFFFFu) {
            ++white;
        } else {
            ++grey;
        }
    }
    // The stem of the I alone is some pixels wide and many high.
    EXPECT_GT(white, 100u);
    EXPECT_GT(grey, 10u);
    // Of the 120 x 80 = 9600 pixels, more than 4800 must stay untouched, which rules out a filled
    // background.
    EXPECT_GT(clear, bitmap.pixels.size() / 2);
}

TEST_F(VisualGraphicsTextTest, TheColourComponentsAreTruncatedToBytesAndKeptInTheDrawnPixels) {
    const TextBitmap red = TextBitmap::render("I", 40, 60, kFont, 40.0, "left", 1.0, 0.0, 0.0);
    ASSERT_TRUE(red.drawn);
    uint32_t strongest = 0;
    for (uint32_t pixel : red.pixels) {
        if (pixel != 0) {
            EXPECT_EQ(greenOf(pixel) | blueOf(pixel), 0u) << std::hex << pixel;
            // With alpha at 0xFF and no green or blue, the largest number is the pixel with the
            // most red, the one fully inside the stem.
            strongest = std::max(strongest, pixel);
        }
    }
    EXPECT_EQ(strongest, 0xFFFF0000u);

    // 0.5 x 255 = 127.5, truncated to 0x7F.
    const TextBitmap half = TextBitmap::render("I", 40, 60, kFont, 40.0, "left", 0.5, 0.5, 0.5);
    uint32_t brightest = 0;
    for (uint32_t pixel : half.pixels) {
        brightest = std::max(brightest, pixel);
    }
    // Rounding instead of truncating would give 0x80 here. Comparing whole pixels finds the
    // brightest one, because the grey components rise together.
    EXPECT_EQ(brightest, 0xFF7F7F7Fu);
}

TEST_F(VisualGraphicsTextTest, ColourComponentsOutsideZeroToOneAreClamped) {
    // Unclamped, 1.5 x 255 = 382 would not fit in a byte; its low eight bits are 126, a dim red
    // instead of a full one.
    const TextBitmap bitmap = TextBitmap::render("I", 40, 60, kFont, 40.0, "left", 1.5, -0.5, 0.0);
    uint32_t strongest = 0;
    for (uint32_t pixel : bitmap.pixels) {
        strongest = std::max(strongest, pixel);
    }
    EXPECT_EQ(strongest, 0xFFFF0000u);
}

TEST_F(VisualGraphicsTextTest, TheFirstTextLineLandsInTheTopRowsOfTheBottomUpBuffer) {
    // The bitmap is much taller than one line of text, so ink at the wrong end would reach close
    // to row 200 instead of ending before row 30.
    const TextBitmap bitmap = TextBitmap::render("Hg", 80, 200, kFont, 16.0);
    const TextBitmap::Box ink = bitmap.inkBox();
    ASSERT_FALSE(ink.empty);
    EXPECT_LT(ink.bottom, 30u);
}

TEST_F(VisualGraphicsTextTest, AlignmentMovesTheInkToTheLeftTheCentreOrTheRight) {
    const uint32_t width = 240;
    const TextBitmap::Box left = TextBitmap::render("Hello", width, 40, kFont, 16.0, "left").inkBox();
    const TextBitmap::Box center = TextBitmap::render("Hello", width, 40, kFont, 16.0, "center").inkBox();
    const TextBitmap::Box right = TextBitmap::render("Hello", width, 40, kFont, 16.0, "right").inkBox();
    // A word that is not one of the three alignments is treated as "left".
    const TextBitmap::Box other = TextBitmap::render("Hello", width, 40, kFont, 16.0, "justified").inkBox();
    ASSERT_FALSE(left.empty);
    EXPECT_LE(left.left, 4u);
    EXPECT_GE(right.right, width - 4);
    // The middle of the ink must lie within 4 pixels of the bitmap's middle, 120.
    EXPECT_NEAR((center.left + center.right) / 2.0, width / 2.0, 4.0);
    // Equal widths show that alignment only moves the text and cuts nothing off.
    EXPECT_EQ(left.width(), right.width());
    EXPECT_EQ(other.left, left.left);
}

TEST_F(VisualGraphicsTextTest, LongTextWrapsAtTheBitmapWidth) {
    const TextBitmap bitmap =
        TextBitmap::render("one two three four five six seven eight nine ten", 120, 200, kFont, 16.0);
    const TextBitmap::Box ink = bitmap.inkBox();
    ASSERT_FALSE(ink.empty);
    EXPECT_LE(ink.right, 120u);
    // More than 63 rows of ink cannot come from one line at this font size, so the text must have
    // been broken several times.
    EXPECT_GT(ink.height(), 3u * 21u);
}

TEST_F(VisualGraphicsTextTest, AmpersandsAreDrawnAsTheyAre) {
    // With prefix processing "&&" would draw one ampersand and "&b" an underlined b.
    const TextBitmap one = TextBitmap::render("&", 100, 40, kFont, 20.0);
    const TextBitmap two = TextBitmap::render("&&", 100, 40, kFont, 20.0);
    ASSERT_FALSE(one.inkBox().empty);
    // Both checks are needed: the width shows a second glyph beside the first, and the ink count
    // below shows that it is another whole ampersand and not an underline.
    EXPECT_GT(two.inkBox().width(), one.inkBox().width() + 5);
    EXPECT_NEAR(static_cast<double>(two.inkCount()), 2.0 * one.inkCount(), 0.2 * one.inkCount());
}

TEST_F(VisualGraphicsTextTest, TabsExpandToBlankSpaceInEveryAlignment) {
    for (const char* alignment : {"left", "center", "right"}) {
        SCOPED_TRACE(alignment);
        const TextBitmap tab = TextBitmap::render("A\tB", 300, 40, kFont, 16.0, alignment);
        const TextBitmap space = TextBitmap::render("A B", 300, 40, kFont, 16.0, alignment);
        // Wider than a space, and no box drawn for the tab.
        EXPECT_GT(tab.inkBox().width(), space.inkBox().width() + 15);
        // A placeholder box would add ink; blank space leaves the count close to that of the two
        // letters alone.
        EXPECT_NEAR(static_cast<double>(tab.inkCount()), static_cast<double>(space.inkCount()),
                    0.15 * space.inkCount());
    }
}

TEST_F(VisualGraphicsTextTest, AFontNameOverThirtyTwoCharactersDrawsInArialAndIsReported) {
    LogCapture capture;
    // 12 characters plus 21 spaces make 33, one more than allowed. The name starts like an
    // installed face, so a version that merely cut it short would draw in the serif face.
    const std::string name33 = std::string("DejaVu Serif") + std::string(21, ' ');
    const TextBitmap fallback = TextBitmap::render("Rag", 80, 40, name33.c_str(), 20.0);
    const TextBitmap arial = TextBitmap::render("Rag", 80, 40, "Arial", 20.0);
    const TextBitmap serif = TextBitmap::render("Rag", 80, 40, "DejaVu Serif", 20.0);
    ASSERT_TRUE(fallback.drawn);
    EXPECT_EQ(fallback.pixels, arial.pixels);
    // Without this check, the match with Arial would prove little if both names led to the same
    // face.
    EXPECT_NE(fallback.pixels, serif.pixels);
    // Skipped only after the pixel checks, so those run on every platform.
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    // Three texts were drawn but one message is expected: the short names must not be reported.
    ASSERT_EQ(capture.texts().size(), 1u);
    // Compared in full, including the file and line written into the text, so any change to the
    // message has to be repeated here.
    EXPECT_EQ(capture.texts()[0], "length of fontName must not exceed 32 characters but is 33 in file: "
                                  "..\\..\\source\\VisualGraphics (line: 2541) "
                                  "[Vavavo::VisualGraphics::getStringBitmapData])");
}

TEST_F(VisualGraphicsTextTest, AThirtyTwoCharacterFontNameDrawsInItsFirstThirtyOneCharacters) {
    LogCapture capture;
    // 12 + 19 + 1 = 32 characters, the longest length accepted without a report. A Windows face
    // name field has 32 places including the terminator, so the final x is lost.
    const std::string name32 = std::string("DejaVu Serif") + std::string(19, ' ') + "x";
    const TextBitmap named = TextBitmap::render("Rag", 80, 40, name32.c_str(), 20.0);
    // The first 31 characters are everything except the x, so equal pixels show that the x had no
    // influence.
    const TextBitmap cut = TextBitmap::render("Rag", 80, 40, name32.substr(0, 31).c_str(), 20.0);
    EXPECT_EQ(named.pixels, cut.pixels);
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(VisualGraphicsTextTest, ABitmapWithoutPixelsIsReportedAndTheBufferStaysAsItWas) {
    LogCapture capture;
    // Room for the 4 x 4 bitmap, filled with a pattern that would reveal any write, even one that
    // only clears.
    std::vector<uint32_t> pixels(16, 0x12345678u);
    const Vavavo::VisualString text("text");
    EXPECT_FALSE(Vavavo::VisualGraphics::getStringBitmapData(text, 0, 16, kFont, 16.0, 1.0, 1.0, 1.0, "left",
                                                             pixels.data()));
    EXPECT_FALSE(Vavavo::VisualGraphics::getStringBitmapData(text, 16, 0, kFont, 16.0, 1.0, 1.0, 1.0, "left",
                                                             pixels.data()));
    // The size is valid this time, so the missing buffer is what gets reported, with a message of
    // its own.
    EXPECT_FALSE(
        Vavavo::VisualGraphics::getStringBitmapData(text, 4, 4, kFont, 16.0, 1.0, 1.0, 1.0, "left", nullptr));
    EXPECT_EQ(pixels, std::vector<uint32_t>(16, 0x12345678u));
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    const std::vector<std::string> texts = capture.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "err after CreateDIBSection() in file: ..\\..\\source\\VisualGraphics (line: 2505) "
                        "[Vavavo::VisualGraphics::getStringBitmapData])");
    // Zero width and zero height fail at the same step and give the same text.
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_NE(texts[2].find("no buffer"), std::string::npos);
}

TEST_F(VisualGraphicsTextTest, FacesTheSystemLacksAreDrawnInTheClosestInstalledOne) {
    for (const char* face : {"Tahoma", "Verdana", "No Such Face At All", ""}) {
        SCOPED_TRACE(face);
        const TextBitmap bitmap = TextBitmap::render("Rag", 80, 40, face, 20.0);
        EXPECT_TRUE(bitmap.drawn);
        // Success alone would not show that glyphs appeared, so the ink is counted as well.
        EXPECT_GT(bitmap.inkCount(), 50u);
    }
}

TEST_F(VisualGraphicsTextTest, AnEmptyTextGivesATransparentBitmap) {
    const TextBitmap bitmap = TextBitmap::render("", 16, 16, kFont, 16.0);
    // Having nothing to draw counts as success, not as failure.
    EXPECT_TRUE(bitmap.drawn);
    EXPECT_EQ(bitmap.inkCount(), 0u);
}
