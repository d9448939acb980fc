/*
 * Checks a string that carries its own style, first as a value and then as text measured in
 * pixels. The value tests need no graphics, while the measuring tests run on a fixture that starts
 * a canvas for each of them. Most expected sizes are relations between two measurements and not
 * fixed numbers, because glyph widths depend on the font and platform. Two tests also compare the
 * messages logged while measuring.
 */
#include "VisualStyledString.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "VisualFontDescription.h"
#include "VisualTextLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Vavavo::PixelSize;
using Vavavo::VisualString;
using Vavavo::VisualStringStyle;
using Vavavo::VisualStyledString;

namespace {

constexpr const char* kFont = "DejaVu Sans";
// Must stay long enough to wrap at 200 pixels into at least four lines, yet fit on one line at
// 2000.
constexpr const char* kLyrics = "And so the story goes on and on, the night is young and the road is long, "
                                "we sing along to a simple song";

std::u16string unitsOf(const VisualString& string) {
    const uint16_t* units = string.getCodeUnits();
    return units == nullptr ? std::u16string() : std::u16string(units, units + string.getLength());
}

// Builds a string ready to be measured. The local style may go out of scope on return because
// setStyle copies it in.
VisualStyledString styled(const char* utf8, const char* fontName = kFont, double fontSize = 16.0,
                          int32_t alignment = VisualStringStyle::kLeftAligned) {
    VisualStyledString string;
    string.setString(VisualString(utf8));
    VisualStringStyle style;
    style.setFontName(fontName);
    style.fontSize = fontSize;
    style.horizontalAlignment = alignment;
    string.setStyle(style);
    return string;
}

class VisualStyledStringTest : public HeadlessGraphicsFixture {
protected:
    // The size matters to the tests: limits of zero stand for it, and one test repeats 640 and 480
    // as numbers.
    void SetUp() override { startCanvas(640, 480); }
};

} // namespace

TEST(VisualStyledStringValueTest, StartsWithoutTextInTheDefaultStyle) {
    const VisualStyledString string;
    EXPECT_EQ(string.getCodeUnits(), nullptr);
    EXPECT_STREQ(string.getStyle().fontName, "Tahoma");
    EXPECT_EQ(string.getStyle().fontSize, 16.0);
}

TEST(VisualStyledStringValueTest, SetStringCopiesTheCharactersAndKeepsIdentityAndStyle) {
    VisualStyledString string;
    // getStyle gives access to the string's own style, so writing through it changes the string.
    string.getStyle().fontSize = 30.0;
    const Vavavo::VisualIdentifier identity = string.getIdentifier();
    VisualString source("Tr\xC3\xA4ume");
    string.setString(source);
    // The source changes after the call, so the next check fails if the string shared its
    // characters.
    source = VisualString("changed");
    EXPECT_EQ(unitsOf(string), u"Tr\u00E4ume");
    EXPECT_EQ(string.getIdentifier(), identity);
    EXPECT_EQ(string.getStyle().fontSize, 30.0);

    // A source without buffer takes the earlier text away instead of being ignored.
    string.setString(VisualString());
    EXPECT_EQ(string.getCodeUnits(), nullptr);
}

TEST(VisualStyledStringValueTest, SetStyleCopiesTheStyleIn) {
    VisualStyledString string;
    VisualStringStyle style;
    style.setFontName("DejaVu Serif");
    style.horizontalAlignment = VisualStringStyle::kCentered;
    string.setStyle(style);
    // Changed after being set, to show that the string holds its own copy of the style.
    style.setFontName("Other");
    EXPECT_STREQ(string.getStyle().fontName, "DejaVu Serif");
    EXPECT_EQ(string.getStyle().horizontalAlignment, VisualStringStyle::kCentered);
}

TEST(VisualStyledStringValueTest, CopiesAndClonesCarryCharactersStyleAndIdentity) {
    const VisualStyledString original =
        styled("Title", "DejaVu Serif", 20.0, VisualStringStyle::kRightAligned);
    const VisualStyledString copy(original);
    VisualStyledString assigned;
    assigned = original;
    // clone returns a heap object that the caller owns.
    const std::unique_ptr<VisualStyledString> clone(original.clone());
    for (const VisualStyledString* other :
         std::initializer_list<const VisualStyledString*>{&copy, &assigned, clone.get()}) {
        EXPECT_EQ(unitsOf(*other), u"Title");
        EXPECT_STREQ(other->getStyle().fontName, "DejaVu Serif");
        EXPECT_EQ(other->getStyle().fontSize, 20.0);
        EXPECT_EQ(other->getStyle().horizontalAlignment, VisualStringStyle::kRightAligned);
        EXPECT_EQ(other->getIdentifier(), original.getIdentifier());
    }
}

TEST_F(VisualStyledStringTest, OneLineIsAsHighAsTheFontsCellHeight) {
    VisualStyledString string = styled("Hg");
    const PixelSize size = string.bitmapPixelRect(0, 0);
    // The expected height is computed from the 16 points and the vertical resolution, so the check
    // holds at other resolutions.
    const int32_t cell = Vavavo::VisualFontDescription::cellHeightForPoints(
        16.0, Vavavo::VisualTextLayout::getVerticalDotsPerInch());
    EXPECT_EQ(static_cast<int32_t>(size.height), cell);
    // A rough range is enough here, since the exact width of the two letters depends on the font
    // rendering.
    EXPECT_GT(size.width, 10u);
    EXPECT_LT(size.width, 60u);
}

TEST_F(VisualStyledStringTest, LongTextWrapsAtTheGivenWidthAndGrowsInWholeLines) {
    VisualStyledString string = styled(kLyrics);
    // The height of one line, used as the unit for the checks below.
    const uint32_t lineHeight = styled("Hg").bitmapPixelRect(0, 0).height;
    const PixelSize wide = string.bitmapPixelRect(2000, 100);
    const PixelSize narrow = string.bitmapPixelRect(200, 100);
    EXPECT_EQ(wide.height, lineHeight);
    EXPECT_LE(narrow.width, 200u);
    // The lower bound catches lines broken long before the limit, which the upper bound alone
    // would let pass.
    EXPECT_GT(narrow.width, 150u);
    EXPECT_GE(narrow.height, 4 * lineHeight);
    EXPECT_EQ(narrow.height % lineHeight, 0u);
}

TEST_F(VisualStyledStringTest, ZeroLimitsMeanTheCanvasSize) {
    VisualStyledString string = styled(kLyrics);
    const PixelSize byCanvas = string.bitmapPixelRect(0, 0);
    const PixelSize byNumbers = string.bitmapPixelRect(640, 480);
    EXPECT_EQ(byCanvas.width, byNumbers.width);
    EXPECT_EQ(byCanvas.height, byNumbers.height);
    EXPECT_LE(byCanvas.width, 640u);
}

TEST_F(VisualStyledStringTest, LineBreaksStartNewLinesButATrailingOneAddsNone) {
    const uint32_t lineHeight = styled("Hg").bitmapPixelRect(0, 0).height;
    // CR LF counts as one break, just like LF, so two breaks give three lines. In the next text
    // the second pair ends an empty line, which takes up full height, while a break at the very
    // end adds nothing.
    EXPECT_EQ(styled("one\r\ntwo\nthree").bitmapPixelRect(0, 0).height, 3 * lineHeight);
    EXPECT_EQ(styled("one\r\n\r\nthree").bitmapPixelRect(0, 0).height, 3 * lineHeight);
    EXPECT_EQ(styled("one\r\n").bitmapPixelRect(0, 0).height, lineHeight);
}

TEST_F(VisualStyledStringTest, AlignmentLeavesTheSizeAlone) {
    const PixelSize left =
        styled(kLyrics, kFont, 16.0, VisualStringStyle::kLeftAligned).bitmapPixelRect(300, 0);
    const PixelSize center =
        styled(kLyrics, kFont, 16.0, VisualStringStyle::kCentered).bitmapPixelRect(300, 0);
    const PixelSize right =
        styled(kLyrics, kFont, 16.0, VisualStringStyle::kRightAligned).bitmapPixelRect(300, 0);
    EXPECT_EQ(left.height, center.height);
    EXPECT_EQ(left.height, right.height);
    // A wrapped line's trailing space may count in left-aligned text only (GDI): a space at most.
    const double space = 8.0;
    EXPECT_NEAR(static_cast<double>(left.width), center.width, space);
    EXPECT_NEAR(static_cast<double>(left.width), right.width, space);
    // Neither of these counts the trailing space, so they must match exactly and not just within
    // the tolerance.
    EXPECT_EQ(center.width, right.width);
}

TEST_F(VisualStyledStringTest, TabsWidenTheTextInEveryAlignment) {
    for (int32_t alignment :
         {VisualStringStyle::kLeftAligned, VisualStringStyle::kCentered, VisualStringStyle::kRightAligned}) {
        SCOPED_TRACE(alignment);
        const PixelSize tab = styled("A\tB", kFont, 16.0, alignment).bitmapPixelRect(0, 0);
        const PixelSize spaces = styled("A  B", kFont, 16.0, alignment).bitmapPixelRect(0, 0);
        // The margin of 10 pixels rules out a tab that is merely drawn as a blank or two.
        EXPECT_GT(tab.width, spaces.width + 10);
    }
}

TEST_F(VisualStyledStringTest, AmpersandsAreMeasuredAsCharacters) {
    // GDI text drawing can treat an ampersand as a prefix and show "&&" as a single one. The
    // second ampersand must therefore add real width.
    EXPECT_GT(styled("&&").bitmapPixelRect(0, 0).width, styled("&").bitmapPixelRect(0, 0).width + 5);
}

TEST_F(VisualStyledStringTest, AFontNameOverThirtyTwoCharactersMeasuresInArialAndIsReported) {
    LogCapture capture;
    // 12 characters and 21 spaces make 33, one more than the limit.
    const std::string name33 = std::string("DejaVu Serif") + std::string(21, ' ');
    const PixelSize fallback = styled(kLyrics, name33.c_str()).bitmapPixelRect(0, 0);
    const PixelSize arial = styled(kLyrics, "Arial").bitmapPixelRect(0, 0);
    EXPECT_EQ(fallback.width, arial.width);
    EXPECT_EQ(fallback.height, arial.height);
    // The sizes are compared on all platforms; just the check of the message needs the capture.
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    // Two texts were measured but one message is expected, so the plain Arial call must not log
    // anything.
    ASSERT_EQ(capture.texts().size(), 1u);
    // The text is compared as a whole, including the number and path inside it, so any change to
    // the logged message has to be repeated here.
    EXPECT_EQ(capture.texts()[0], "length of fontName must not exceed 32 characters but is 33 in file: "
                                  "..\\..\\source\\VisualStyledString (line: 230) "
                                  "[Vavavo::VisualStyledString::bitmapPixelRect])");
}

TEST_F(VisualStyledStringTest, AnEmptyStringMeasuresZeroAndIsReported) {
    LogCapture capture;
    VisualStyledString empty;
    const PixelSize size = empty.bitmapPixelRect(0, 0);
    // Skipping returns from the test, so the size checks below also run only where logs can be
    // captured.
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    EXPECT_EQ(size.width, 0u);
    EXPECT_EQ(size.height, 0u);
    const std::vector<std::string> texts = capture.texts();
    // One measurement logs both messages, and their order is checked too: first the empty
    // rectangle, then the draw result.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "Err (textDrawRect.bottom == 0) in file: ..\\..\\source\\VisualStyledString (line: 276) "
              "[Vavavo::VisualStyledString::bitmapPixelRect])");
    EXPECT_EQ(texts[1], "Err (drawTextResult == 0) in file: ..\\..\\source\\VisualStyledString (line: 280) "
                        "[Vavavo::VisualStyledString::bitmapPixelRect])");
}
