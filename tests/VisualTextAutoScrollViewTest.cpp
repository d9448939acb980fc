// The lyrics view on a headless canvas: which lines are visible at a progress, where they are drawn
// (the box hangs from the top edge, 240 rows from the bottom), what is rendered and when, and how much
// work a frame does with an enormous text.
#include "Actions/VisualTextAutoScrollView.h"
#include "Tools/VisualString.h"
#include "TrackTextFixture.h"
#include "VisualStyledString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Vavavo;

namespace {

// Scaled positions are off by a pixel here and there (linear filtering, rounding of the edges).
constexpr int kPixelTolerance = 4;

VisualStringStyle styleWith(int32_t alignment = VisualStringStyle::kCentered, double red = 1.0,
                            double green = 1.0, double blue = 1.0) {
    VisualStringStyle style;
    style.fontSize = 16.0;
    style.fontColor = RGBAColor(red, green, blue, 1.0);
    style.horizontalAlignment = alignment;
    return style;
}

VisualStyledString styled(const std::string& utf8, const VisualStringStyle& style = styleWith()) {
    VisualStyledString text;
    text.setString(VisualString(utf8.c_str()));
    text.setStyle(style);
    return text;
}

// First line twelve wide letters, then "Line 1" ... "Line 38", last line two narrow ones.
std::string fortyLines() {
    // The two end lines differ strongly in width, so the width of the ink alone tells which end of
    // the text is in the box. No break follows the last line: 1 + 38 + 1 = 40 lines.
    std::string text = "MMMMMMMMMMMM\n";
    for (int i = 1; i < 39; ++i) {
        text += "Line " + std::to_string(i) + "\n";
    }
    return text + "ii";
}

class VisualTextAutoScrollViewTest : public TrackTextFixture {
protected:
    // Draws one frame. Clearing comes first because update() does the drawing, and the matrix is
    // reset so that a transformation left by an earlier frame cannot shift this one. The ink and
    // pixel helpers look at what present() has taken, so they belong after this call.
    const Frame& drawView(VisualTextAutoScrollView& view, float progress) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        graphics()->resetModelViewMatrix();
        view.update(progress);
        return present();
    }

    // The first row of the canvas that the box no longer covers (the box hangs from the top).
    static uint32_t boxBottom(const VisualTextAutoScrollView& view) {
        // Rows count from the bottom, so a box of 100 rows on the canvas of 240 gives 140: a
        // search of the rows up to 140 looks beneath the box, one that starts at 140 looks at its
        // lowest line.
        return kCanvasHeight - view.getSize().height;
    }
};

struct EaseCase {
    float progress;
    float eased;
};

class EasedProgress : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EasedProgress, WaitsAtBothEndsAndMovesOnARaisedCosine) {
    EXPECT_NEAR(VisualTextAutoScrollView::easeProgress(GetParam().progress), GetParam().eased, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Table, EasedProgress,
                         ::testing::Values(EaseCase{-1.0f, 0.0f}, EaseCase{0.0f, 0.0f},
                                           EaseCase{0.045f, 0.0f}, EaseCase{0.25f, 0.1197970f},
                                           EaseCase{0.5f, 0.5f}, EaseCase{0.75f, 0.8802030f},
                                           EaseCase{0.955f, 1.0f}, EaseCase{1.0f, 1.0f}, EaseCase{2.0f, 1.0f},
                                           EaseCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

TEST_F(VisualTextAutoScrollViewTest, ATextThatFitsNeverScrolls) {
    VisualTextAutoScrollView view;
    view.setStyledString(styled("Alpha\nBeta\nGamma"));
    ASSERT_EQ(view.getLineCount(), 3u);
    ASSERT_LT(view.getTotalHeight(), kCanvasHeight);
    drawView(view, 0.0f);
    const Ink atStart = inkOfFrame();
    // Two blank frames would also compare equal, so the first must have ink.
    ASSERT_GT(atStart.count, 0u);
    for (float progress : {0.3f, 0.7f, 1.0f}) {
        SCOPED_TRACE(progress);
        drawView(view, progress);
        EXPECT_EQ(view.getFirstVisibleLine(), 0u);
        EXPECT_EQ(view.getLastVisibleLine(), 2u);
        EXPECT_EQ(view.getScrollOffsetInPixels(), 0.0);
        const Ink ink = inkOfFrame();
        EXPECT_EQ(ink.top, atStart.top);
        EXPECT_EQ(ink.bottom, atStart.bottom);
        EXPECT_EQ(ink.count, atStart.count);
    }
    EXPECT_GE(atStart.top, kCanvasHeight - kPixelTolerance) << "the text hangs from the top edge";
}

TEST_F(VisualTextAutoScrollViewTest, ScrollsFromTheFirstLineAtTheStartToTheLastLineAtTheEnd) {
    VisualTextAutoScrollView view;
    view.setMaxHeight(100);
    view.setStyledString(styled(fortyLines()));
    ASSERT_EQ(view.getLineCount(), 40u);
    ASSERT_EQ(view.getSize().height, 100u);
    const uint32_t lineHeight = view.getLineHeight(0);
    const uint32_t bottom = boxBottom(view);

    // Up to the eased start the first line stands at the top of the box, wide.
    for (float progress : {0.0f, 0.04f}) {
        SCOPED_TRACE(progress);
        drawView(view, progress);
        EXPECT_EQ(view.getFirstVisibleLine(), 0u);
        EXPECT_EQ(view.getScrollOffsetInPixels(), 0.0);
        // Twelve wide letters span more than 100 pixels while no "Line n" does, which is how the
        // test knows the first line from the rest.
        EXPECT_GT(inkIn(0, kCanvasHeight - lineHeight, kCanvasWidth, kCanvasHeight).width(), 100u);
        EXPECT_EQ(inkIn(0, 0, kCanvasWidth, bottom).count, 0u) << "nothing below the box";
    }
    // From the eased end the last line, narrow, sits at the bottom of the box; the top shows others.
    for (float progress : {0.96f, 1.0f}) {
        SCOPED_TRACE(progress);
        drawView(view, progress);
        EXPECT_EQ(view.getLastVisibleLine(), 39u);
        const Ink lastLine = inkIn(0, bottom, kCanvasWidth, bottom + lineHeight);
        EXPECT_GT(lastLine.count, 0u);
        EXPECT_LT(lastLine.width(), 20u);
        EXPECT_LT(inkIn(0, kCanvasHeight - lineHeight, kCanvasWidth, kCanvasHeight).width(), 100u);
        EXPECT_EQ(inkIn(0, 0, kCanvasWidth, bottom).count, 0u) << "nothing below the box";
    }
    // Half-way the scroll has moved by half the overflow.
    drawView(view, 0.5f);
    const double overflow = static_cast<double>(view.getTotalHeight() - 100);
    EXPECT_NEAR(static_cast<double>(view.getLineTop(view.getFirstVisibleLine())) +
                    view.getScrollOffsetInPixels(),
                overflow / 2.0, 1.0);
}

TEST_F(VisualTextAutoScrollViewTest, EmptyAndBlankLinesTakeTheHeightOfTgAndRenderNothing) {
    VisualTextAutoScrollView view;
    view.setStyledString(styled("Alpha\n\n \t \nOmega"));
    VisualStyledString sample = styled("Tg");
    const PixelSize tg = sample.bitmapPixelRect(kCanvasWidth, 0);
    ASSERT_GT(tg.height, 0u);
    ASSERT_EQ(view.getLineCount(), 4u);
    for (uint32_t line = 0; line < 4; ++line) {
        EXPECT_EQ(view.getLineHeight(line), tg.height) << "line " << line;
    }
    EXPECT_EQ(view.getLineWidth(1), tg.width);
    EXPECT_EQ(view.getLineTop(3), 3u * tg.height);
    drawView(view, 0.0f);
    EXPECT_TRUE(view.lineHasImage(0));
    EXPECT_FALSE(view.lineHasImage(1));
    EXPECT_FALSE(view.lineHasImage(2));
    EXPECT_TRUE(view.lineHasImage(3));
    EXPECT_EQ(view.getRenderedLineCount(), 2u);
    // The last line is drawn three blank lines' heights below the first.
    const Ink omega = inkIn(0, 0, kCanvasWidth, kCanvasHeight - 3 * tg.height);
    EXPECT_GT(omega.count, 0u);
    EXPECT_LE(omega.top, kCanvasHeight - 3 * tg.height);
}

TEST_F(VisualTextAutoScrollViewTest, LinesThatLeaveTheBoxLoseTheirImagesAndAreRenderedAgainOnReturn) {
    VisualTextAutoScrollView view;
    view.setMaxHeight(100);
    view.setStyledString(styled(fortyLines()));
    drawView(view, 0.0f);
    const uint64_t firstRenders = view.getRenderedLineCount();
    EXPECT_EQ(firstRenders, view.getLastVisibleLine() + 1u) << "only the visible lines are rendered";
    EXPECT_TRUE(view.lineHasImage(0));
    drawView(view, 0.0f);
    EXPECT_EQ(view.getRenderedLineCount(), firstRenders) << "a line is rendered once while it stays visible";
    drawView(view, 1.0f);
    EXPECT_FALSE(view.lineHasImage(0));
    EXPECT_EQ(view.getLineImageCount(), view.getLastVisibleLine() - view.getFirstVisibleLine() + 1);
    const uint64_t rendersAtEnd = view.getRenderedLineCount();
    drawView(view, 0.0f);
    EXPECT_TRUE(view.lineHasImage(0));
    // The lines visible at the start and at the end do not overlap, so the return renders the
    // whole first set anew: no image of it was kept.
    EXPECT_EQ(view.getRenderedLineCount(), rendersAtEnd + firstRenders);
}

TEST_F(VisualTextAutoScrollViewTest, ANewStyleChangesTheColourWithoutRenderingOrMeasuringAgain) {
    VisualTextAutoScrollView view;
    view.setStyledString(styled("Alpha\nBeta"));
    drawView(view, 0.0f);
    const uint64_t renders = view.getRenderedLineCount();
    const uint64_t measures = view.getMeasuredLineCount();
    const uint32_t width = view.getLineWidth(0);
    // Only the colour differs from the style set before; size and alignment stay, so the measured
    // widths and the images remain valid. The colour can thus only be applied when a line is
    // drawn, not be fixed in its image.
    view.setStyle(styleWith(VisualStringStyle::kCentered, 1.0, 0.0, 0.0));
    drawView(view, 0.0f);
    EXPECT_EQ(view.getRenderedLineCount(), renders);
    EXPECT_EQ(view.getMeasuredLineCount(), measures);
    EXPECT_EQ(view.getLineWidth(0), width);
    uint32_t redPixels = 0;
    for (uint32_t y = 0; y < kCanvasHeight; ++y) {
        for (uint32_t x = 0; x < kCanvasWidth; ++x) {
            const RGBA found = pixel(x, y);
            // White text has full green and blue, so a single pixel still drawn in the old colour
            // fails here. The black background passes, which is why red pixels are counted as
            // well: an empty frame must not succeed.
            EXPECT_LE(found[1], kPixelTolerance);
            EXPECT_LE(found[2], kPixelTolerance);
            redPixels += found[0] > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(redPixels, 20u);
}

struct AlignmentCase {
    int32_t alignment;
    const char* name;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one the canvas fixture already has.
class VisualTextAutoScrollViewAlignment : public VisualTextAutoScrollViewTest,
                                          public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(VisualTextAutoScrollViewAlignment, LinesAlignToTheWidestLine) {
    VisualTextAutoScrollView view;
    view.setStyledString(styled("MMMMMMMMMM\nii", styleWith(GetParam().alignment)));
    drawView(view, 0.0f);
    const uint32_t lineHeight = view.getLineHeight(0);
    const Ink wide = inkIn(0, kCanvasHeight - lineHeight, kCanvasWidth, kCanvasHeight);
    const Ink narrow = inkIn(0, kCanvasHeight - 2 * lineHeight, kCanvasWidth, kCanvasHeight - lineHeight);
    ASSERT_GT(wide.count, 0u);
    ASSERT_GT(narrow.count, 0u);
    const int wideCentre = static_cast<int>(wide.left + wide.right) / 2;
    const int narrowCentre = static_cast<int>(narrow.left + narrow.right) / 2;
    // The narrow line moves within the width of the widest one: it shares the left edge, the
    // middle or the right edge with it. Right alignment, the only other value in the table, takes
    // the default branch.
    switch (GetParam().alignment) {
    case VisualStringStyle::kLeftAligned:
        EXPECT_NEAR(static_cast<int>(narrow.left), static_cast<int>(wide.left), kPixelTolerance);
        break;
    case VisualStringStyle::kCentered:
        EXPECT_NEAR(narrowCentre, wideCentre, kPixelTolerance);
        break;
    default:
        EXPECT_NEAR(static_cast<int>(narrow.right), static_cast<int>(wide.right), kPixelTolerance);
        break;
    }
    // The block itself is centred on the canvas.
    EXPECT_NEAR(wideCentre, static_cast<int>(kCanvasWidth / 2), kPixelTolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, VisualTextAutoScrollViewAlignment,
                         ::testing::Values(AlignmentCase{VisualStringStyle::kLeftAligned, "left"},
                                           AlignmentCase{VisualStringStyle::kCentered, "centre"},
                                           AlignmentCase{VisualStringStyle::kRightAligned, "right"}),
                         [](const ::testing::TestParamInfo<AlignmentCase>& caseInfo) {
                             // GoogleTest appends this to the test's name, so it must be unique in
                             // the table and consist of letters, digits or underscores.
                             return caseInfo.param.name;
                         });

TEST_F(VisualTextAutoScrollViewTest, ALineTallerThanTheBoxIsTheOnlyVisibleLine) {
    VisualTextAutoScrollView view;
    view.setMaxHeight(6);
    view.setStyledString(styled("Alpha\nBeta"));
    for (float progress : {0.0f, 0.3f}) {
        drawView(view, progress);
        EXPECT_EQ(view.getFirstVisibleLine(), 0u);
        EXPECT_EQ(view.getLastVisibleLine(), 0u);
    }
    drawView(view, 1.0f);
    EXPECT_EQ(view.getFirstVisibleLine(), 1u);
    EXPECT_EQ(view.getLastVisibleLine(), 1u);
    // The line does not fit the box, so it has to be cut off at the box's lower edge, not drawn in
    // full.
    EXPECT_EQ(inkIn(0, 0, kCanvasWidth, kCanvasHeight - 6).count, 0u) << "the box is six rows high";
}

TEST_F(VisualTextAutoScrollViewTest, AnEmptyTextHasNoSizeAndDrawsNothing) {
    VisualTextAutoScrollView view;
    EXPECT_EQ(view.getSize().width, 0u);
    drawView(view, 0.5f);
    view.setStyledString(styled(""));
    EXPECT_EQ(view.getSize().width, 0u);
    EXPECT_EQ(view.getSize().height, 0u);
    drawView(view, 0.5f);
    EXPECT_FALSE(view.hasVisibleLines());
    EXPECT_EQ(inkOfFrame().count, 0u);
}

TEST_F(VisualTextAutoScrollViewTest, AFaceTheSystemLacksStillShowsTheTextInTheFallbackFace) {
    VisualStringStyle style = styleWith();
    style.setFontName("Dararizud Face That Nobody Has");
    VisualTextAutoScrollView view;
    view.setStyledString(styled("Lyrics in a missing face", style));
    EXPECT_GT(view.getLineWidth(0), 50u);
    drawView(view, 0.0f);
    EXPECT_GT(inkOfFrame().count, 50u);
}

TEST_F(VisualTextAutoScrollViewTest, ACloneHasTheIdentityAndTextButNoLinesUntilItIsLaidOut) {
    VisualTextAutoScrollView view;
    view.setStyledString(styled("Alpha\nBeta"));
    std::unique_ptr<VisualTextAutoScrollView> copy(view.clone());
    EXPECT_EQ(copy->getIdentifier(), view.getIdentifier());
    // The clone carries the text but not the split into lines, so anything that reads its lines or
    // sizes needs layout() first.
    EXPECT_EQ(copy->getLineCount(), 0u);
    copy->layout();
    EXPECT_EQ(copy->getLineCount(), 2u);
    EXPECT_EQ(copy->getSize().height, view.getSize().height);
}

class LineBreaks : public VisualTextAutoScrollViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineBreaks, SplitTheTextIntoTheLinesOfItsString) {
    VisualTextAutoScrollView view;
    view.setStyledString(styled(GetParam()));
    // The count is compared with that of VisualString instead of a written number, so the view and
    // the string must agree on what a break is, also where \r and \n mix or stand at either end.
    EXPECT_EQ(view.getLineCount(), VisualString(GetParam()).getLineCount());
}

INSTANTIATE_TEST_SUITE_P(Table, LineBreaks,
                         ::testing::Values("a", "a\nb", "a\r\nb", "a\n\rb", "a\r\rb", "a\n\nb", "a\r\n\r\nb",
                                           "a\n", "\n", "\n\n", "a\r\n", "\ra"));

TEST_F(VisualTextAutoScrollViewTest, AVeryLongLineIsCutIntoPiecesAtBlanks) {
    std::string runOn;
    // The text is ASCII, so each byte is one UTF-16 unit, and it has no line break. Ten times the
    // limit therefore cannot fit in fewer than ten pieces.
    while (runOn.size() < 10 * VisualTextAutoScrollView::kLongestLineUnits) {
        runOn += "lalala ";
    }
    VisualTextAutoScrollView view;
    view.setStyledString(styled(runOn));
    ASSERT_GE(view.getLineCount(), 10u);
    for (uint32_t line = 0; line < view.getLineCount(); ++line) {
        EXPECT_GT(view.getLineHeight(line), 0u);
        EXPECT_GE(view.getLineWidth(line), 1u);
    }
    drawView(view, 0.0f);
    EXPECT_GT(inkOfFrame().count, 0u);
}

// 10 MB of lyrics: about 280000 lines of 38 characters, then a 1 MB paragraph without a break.
TEST_F(VisualTextAutoScrollViewTest, EnormousLyricsCostAFewLinesPerFrame) {
    std::string lyrics;
    lyrics.reserve(11u << 20);
    // Starting at 1000000 keeps every number at seven digits, so each line has 38 characters with
    // its break: 5 + 7 + 25 + 1. The 10 MB then take 275942 lines.
    for (uint32_t line = 1000000; lyrics.size() < (10u << 20); ++line) {
        lyrics += "Line " + std::to_string(line) + " of the enormous lyrics..\n";
    }
    ASSERT_GE(lyrics.size(), 10u << 20);
    // This paragraph follows the last break and has none itself, so only the cutting of overlong
    // lines keeps it from being one line of a megabyte.
    while (lyrics.size() < (11u << 20)) {
        lyrics += "on and on ";
    }
    VisualTextAutoScrollView view;
    view.setMaxHeight(200);
    view.setStyledString(styled(lyrics));
    const uint32_t lineCount = view.getLineCount();
    ASSERT_GE(lineCount, 270000u + 1000u);
    // Setting the text splits it completely but measures only a bounded number of lines; measuring
    // all of them is what would take long. Images wait for the first frame.
    EXPECT_LE(view.getMeasuredLineCount(), VisualTextAutoScrollView::kLinesMeasuredByLayout);
    EXPECT_EQ(view.getRenderedLineCount(), 0u);

    // A pass through the whole text in frames, with jumps back and forth.
    const float progresses[] = {0.0f, 0.01f, 0.2f, 0.21f, 0.5f, 0.9f, 0.3f, 0.99f, 1.0f, 1.0f};
    for (float progress : progresses) {
        SCOPED_TRACE(progress);
        const uint64_t measuredBefore = view.getMeasuredLineCount();
        const uint64_t renderedBefore = view.getRenderedLineCount();
        drawView(view, progress);
        ASSERT_TRUE(view.hasVisibleLines());
        const uint32_t visible = view.getLastVisibleLine() - view.getFirstVisibleLine() + 1;
        EXPECT_LE(visible, 20u);
        // The limit holds for each frame on its own. A jump such as 0.9 to 0.3 passes tens of
        // thousands of lines, which must be skipped, not measured on the way.
        EXPECT_LE(view.getMeasuredLineCount() - measuredBefore, 128u);
        EXPECT_LE(view.getRenderedLineCount() - renderedBefore, visible);
        EXPECT_LE(view.getLineImageCount(), visible);
        EXPECT_GT(inkOfFrame().count, 0u);
    }
    // Only a limited number of lines was measured in each frame, and still the end of the scroll
    // must land exactly on the last one.
    EXPECT_EQ(view.getLastVisibleLine(), lineCount - 1) << "the end shows the last line";
    const uint64_t rendersAtRest = view.getRenderedLineCount();
    drawView(view, 1.0f);
    EXPECT_EQ(view.getRenderedLineCount(), rendersAtRest) << "a frame at rest renders nothing";
}

} // namespace
