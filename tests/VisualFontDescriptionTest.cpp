/*
 * Checks how a font size in points becomes a cell height in pixels and how a font name is fitted
 * to the face name field. Heights come from a table of cases, and the integer scaling is tested by
 * itself with multiplyDivide. The name tests run under a LogCapture, because a name that is too
 * long shows both in the result and in a logged line.
 */
#include "VisualFontDescription.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using Vavavo::VisualFontDescription;

namespace {

// The name becomes the end of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct HeightCase {
    const char* name;
    double points;
    int32_t dotsPerInch;
    int32_t height;
};

class VisualFontDescriptionHeight : public testing::TestWithParam<HeightCase> {};

std::string heightCaseName(const testing::TestParamInfo<HeightCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(VisualFontDescriptionHeight, TruncatesThePointsAndRoundsTheirPixelsToTheNearestInteger) {
    EXPECT_EQ(VisualFontDescription::cellHeightForPoints(GetParam().points, GetParam().dotsPerInch),
              GetParam().height);
}

// Points are cut to a whole number, then scaled by dotsPerInch / 72: 16.9 becomes 16, and 16 * 96
// / 72 = 21.33 gives 21, where 16.9 uncut would give 23. 3 * 84 / 72 = 3.5 goes up to 4.
INSTANTIATE_TEST_SUITE_P(
    Table, VisualFontDescriptionHeight,
    testing::Values(HeightCase{"Sixteen_96", 16.0, 96, 21}, HeightCase{"Sixteen_120", 16.0, 120, 27},
                    HeightCase{"Twelve_96", 12.0, 96, 16}, HeightCase{"Eight_96", 8.0, 96, 11},
                    HeightCase{"Ten_72", 10.0, 72, 10}, HeightCase{"FractionCut_96", 16.9, 96, 21},
                    HeightCase{"HalfRoundsUp", 3.0, 84, 4}, HeightCase{"Zero", 0.0, 96, 0},
                    HeightCase{"NegativeRoundsAwayFromZero", -16.0, 96, -21},
                    HeightCase{"NotANumberIsZero", std::nan(""), 96, 0},
                    HeightCase{"OverflowIsMinusOne", 1e12, 96, -1}),
    heightCaseName);

TEST(VisualFontDescriptionTest, MultiplyDivideRoundsHalvesAwayFromZeroAndFailsOnZero) {
    EXPECT_EQ(VisualFontDescription::multiplyDivide(7, 1, 2), 4);
    EXPECT_EQ(VisualFontDescription::multiplyDivide(-7, 1, 2), -4);
    EXPECT_EQ(VisualFontDescription::multiplyDivide(7, 1, -2), -4);
    EXPECT_EQ(VisualFontDescription::multiplyDivide(5, 1, 3), 2);
    EXPECT_EQ(VisualFontDescription::multiplyDivide(5, 2, 0), -1);
    EXPECT_EQ(VisualFontDescription::multiplyDivide(INT32_MAX, 2, 1), -1);
    // The product needs more than 32 bits although the quotient fits, so it has to be formed in a
    // wider type.
    EXPECT_EQ(VisualFontDescription::multiplyDivide(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(VisualFontDescriptionTest, NamesUpToThirtyTwoBytesPassWithoutReport) {
    LogCapture capture;
    // 31 bytes is the greatest length that comes back whole.
    const std::string name31(31, 'n');
    EXPECT_EQ(VisualFontDescription::faceNameFor("DejaVu Sans", "file", 7, "function"), "DejaVu Sans");
    EXPECT_EQ(VisualFontDescription::faceNameFor(name31.c_str(), "file", 7, "function"), name31);
    EXPECT_EQ(VisualFontDescription::faceNameFor(nullptr, "file", 7, "function"), "");
    EXPECT_TRUE(capture.texts().empty());
}

TEST(VisualFontDescriptionTest, AThirtyTwoByteNameKeepsWhatTheFaceNameFieldHolds) {
    LogCapture capture;
    const std::string name32 = std::string(31, 'n') + "x";
    EXPECT_EQ(VisualFontDescription::faceNameFor(name32.c_str(), "file", 7, "function"),
              std::string(31, 'n'));
    // The cut never splits a character: 30 bytes and a two-byte one.
    const std::string accented = std::string(30, 'n') + "\xC3\xA9";
    // A plain cut at 31 bytes would keep the first byte of the accented character without its
    // second, so both go.
    EXPECT_EQ(VisualFontDescription::faceNameFor(accented.c_str(), "file", 7, "function"),
              std::string(30, 'n'));
    EXPECT_TRUE(capture.texts().empty());
}

TEST(VisualFontDescriptionTest, ALongerNameIsReportedAndReplacedByArial) {
    LogCapture capture;
    // 33 is the first length that is reported, and the name is then replaced as a whole instead of
    // cut.
    const std::string name33(33, 'n');
    EXPECT_EQ(
        VisualFontDescription::faceNameFor(name33.c_str(), "..\\..\\source\\Here", 42, "Vavavo::Here::there"),
        "Arial");
    // The returned name is checked before the skip, so that part is tested on platforms without a
    // capture too.
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "length of fontName must not exceed 32 characters but is 33 in file: "
                                  "..\\..\\source\\Here (line: 42) [Vavavo::Here::there])");
}
