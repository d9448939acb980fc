// Lyrics with time tags on stage, driven as the plug-in drives them: the text stored by the reader and
// announced, render passes with the play position and the clock set by hand. The box hangs from the top
// of the 320 x 240 canvas; rows of the frame count from its bottom. White text on black at the
// preferences' defaults; the lyrics have faded in fully before any check.
#include "Actions/VisualTimedLyricsView.h"
#include "Actions/TrackLyrics.h"
#include "Actions/VisualTextAutoScrollView.h"
#include "Actors/TrackLyricsActor.h"
#include "Tools/VisualString.h"
#include "TrackTextFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace Vavavo;

namespace {

// Full white glyph pixels read 255, dimmed ones 40 % of that; blending rounds by a few steps.
constexpr int kBrightnessTolerance = 6;
// 0.4 x 255 = 102. With the tolerance of 6 a dimmed line may read 96 to 108, far from black and
// from the 249 a lit line has to reach.
constexpr int kDimmedBrightness = 102;
// Centres and fill edges in pixels: the glide computes in fractions of a pixel.
constexpr double kPixelTolerance = 1.0;

constexpr uint32_t kFirstLineMS = 10000;
constexpr uint32_t kLineMS = 4000;

// Two seconds after the line's tag, so its glide is over and the next one has not begun:
// middleOf(2) is 10000 + 8000 + 2000 = 20000.
uint32_t middleOf(uint32_t line) {
    return kFirstLineMS + line * kLineMS + kLineMS / 2;
}

uint32_t startOf(uint32_t line) {
    return kFirstLineMS + line * kLineMS;
}

// Minutes, seconds and hundredths: 74000 ms gives [01:14.00]. The last digit of the milliseconds
// is dropped, which changes nothing for lines that start on whole seconds.
std::string tagOf(uint32_t ms) {
    char tag[16];
    std::snprintf(tag, sizeof(tag), "[%02u:%02u.%02u]", ms / 60000, ms / 1000 % 60, ms % 1000 / 10);
    return tag;
}

// count lines "Line i", each sung for kLineMS from kFirstLineMS on, written in reverse order.
std::string timedLines(uint32_t count) {
    // The title and artist tags must not count as lines: timedLines(12) is expected to give a line
    // count of 12.
    std::string text = "[ti:Numbers]\n[ar:Nobody]\n";
    // The comparison sees i before the decrement, so the unsigned counter runs from count - 1 down
    // to 0 and stops without wrapping. Since the last line is written first, the view has to order
    // the lines by their tags for the tests to hold.
    for (uint32_t i = count; i-- > 0;) {
        text += tagOf(startOf(i)) + "Line " + std::to_string(i) + "\n";
    }
    return text;
}

// Keeps two separate times: the track's play position, which picks the line, and the show's clock,
// which drives the fades. Checks compare what the view says about its drawn lines with the pixels
// of the rendered frame, so a line that is computed rightly but painted wrongly still fails.
class VisualTimedLyricsViewTest : public TrackTextFixture {
protected:
    void SetUp() override {
        TrackTextFixture::SetUp();
        playTrack(600000, 0);
        actor = &actorOnStage<TrackLyricsActor>("TRACKLYRICS");
    }

    // The lyrics reader's result reaches the actor and fades in completely.
    void lyricsArrive(const std::string& text) {
        // The text has to be in the store before the message goes out, because the message carries
        // only its key and no text.
        VisualSharedStore::setLyricsOfCurrentTrack(VisualString(text.c_str()));
        VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
        // These passes run at the unchanged clock, so the message is handled and the fade begins
        // before time moves on. The jump of 6 s then carries the fade past its end; without it the
        // brightness checks would read half-faded text.
        renderAt(clock);
        renderAt(clock);
        clock += 6000;
        renderAt(clock);
    }

    // One frame of the show with the track at positionMS, a frame's time after the last.
    const Frame& frameAt(uint32_t positionMS) {
        // The position is set before the pass so that this very frame shows it. It may leap by any
        // amount while the clock moves on 16 ms, which is how the tests seek, and repeating a
        // position lets the clock run while the track stands still.
        VisualPlayerState::getInstance()->setTrackPlayPositionInMS(positionMS);
        clock += 16;
        return renderAt(clock);
    }

    // Null while plain lyrics or none are shown. It is asked for afresh each time because a change
    // of settings or of track takes the view away; drawn() and the helpers built on it need it to
    // be there.
    const VisualTimedLyricsView* view() const { return actor->getTrackLyrics().getTimedView(); }

    // The list holds only the lines that were drawn, so a line is found by its index and not by
    // its place in the list. Null means that the line was not drawn in the last frame. Look it up
    // again after each frame instead of keeping the pointer.
    const VisualTimedLyricsView::DrawnLine* drawn(uint32_t index) const {
        for (const VisualTimedLyricsView::DrawnLine& line : view()->getDrawnLines()) {
            if (line.index == index) {
                return &line;
            }
        }
        return nullptr;
    }

    // An undrawn line answers -1, which lies more than the tolerance away from any reading height
    // above 0, so comparisons with the reading height fail instead of passing by chance.
    double centreOf(uint32_t index) const {
        const VisualTimedLyricsView::DrawnLine* line = drawn(index);
        return line == nullptr ? -1.0 : line->top + line->height / 2.0;
    }

    // Ink of a drawn line's rows, a pixel inside them at either edge.
    Ink inkOf(uint32_t index) const {
        const VisualTimedLyricsView::DrawnLine* line = drawn(index);
        if (line == nullptr) {
            return Ink();
        }
        // Turns distances from the top of the box into rows counted from the bottom. A line at top
        // 70 with height 20 covers rows 170 down to 150; one pixel less at either edge leaves 151
        // to 169, which keeps ink of the neighbouring lines out.
        const double top = static_cast<double>(kCanvasHeight) - line->top - 1.0;
        const double bottom = static_cast<double>(kCanvasHeight) - line->top - line->height + 1.0;
        // A line that sticks out above the canvas has a negative top and would give a row beyond
        // the canvas height. The limits are applied before the cast because converting a negative
        // double to an unsigned integer is undefined.
        const auto rowTop = static_cast<uint32_t>(std::max(0.0, std::min<double>(kCanvasHeight, top)));
        const auto rowBottom = static_cast<uint32_t>(std::max(0.0, std::min<double>(kCanvasHeight, bottom)));
        return inkIn(0, rowBottom, kCanvasWidth, rowTop);
    }

    ::testing::AssertionResult standsLitAtTheReadingHeight(uint32_t index) const {
        // An undrawn line fails this check with its -1, so the dereferences of drawn(index)
        // further down are reached only for a line that exists.
        const double centre = centreOf(index);
        if (std::fabs(centre - view()->getReadingHeight()) > kPixelTolerance) {
            return ::testing::AssertionFailure()
                   << "line " << index << " centred at " << centre << " px, the reading height is "
                   << view()->getReadingHeight();
        }
        // The strength alone is not enough: a line with word tags can be at full strength while
        // its fill is still on the way, so the lit width must cover the whole line too.
        if (drawn(index)->litStrength != 1.0 || drawn(index)->litWidth < drawn(index)->width) {
            return ::testing::AssertionFailure()
                   << "line " << index << " lit at " << drawn(index)->litStrength;
        }
        // The values above are the view's own account; this reads the rendered frame to see that
        // the line really was painted bright.
        const int brightest = inkOf(index).brightest;
        if (brightest < 255 - kBrightnessTolerance) {
            return ::testing::AssertionFailure() << "line " << index << " reads " << brightest;
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult isDimmed(uint32_t index) const {
        if (drawn(index) == nullptr) {
            return ::testing::AssertionFailure() << "line " << index << " not drawn";
        }
        const int brightest = inkOf(index).brightest;
        // The difference counts both ways, so a line that is lit fails here just as one that left
        // no ink does.
        if (std::abs(brightest - kDimmedBrightness) > kBrightnessTolerance) {
            return ::testing::AssertionFailure() << "line " << index << " reads " << brightest;
        }
        return ::testing::AssertionSuccess();
    }

    // The reddest pixel of a drawn line's rows.
    RGBA pixelOfBrightestRed(uint32_t index) const {
        const VisualTimedLyricsView::DrawnLine* line = drawn(index);
        RGBA best{0, 0, 0, 0};
        if (line == nullptr) {
            return best;
        }
        const auto top = static_cast<uint32_t>(static_cast<double>(kCanvasHeight) - line->top);
        const auto bottom =
            static_cast<uint32_t>(static_cast<double>(kCanvasHeight) - line->top - line->height);
        for (uint32_t y = bottom; y < top && y < kCanvasHeight; ++y) {
            for (uint32_t x = 0; x < kCanvasWidth; ++x) {
                const RGBA found = pixel(x, y);
                if (found[0] > best[0]) {
                    best = found;
                }
            }
        }
        return best;
    }

    TrackLyricsActor* actor = nullptr;
    // The show's time in milliseconds, independent of the play position. It only moves forward,
    // even when the track is sought back.
    int64_t clock = 0;
};

TEST_F(VisualTimedLyricsViewTest,
       AtTheMiddleOfEachLineItStandsLitAtTheReadingHeightAndItsNeighboursAreDimmed) {
    lyricsArrive(timedLines(12));
    ASSERT_NE(view(), nullptr);
    // Timed and plain lyrics exclude each other: while the timed view stands there is no scrolling
    // one.
    EXPECT_EQ(actor->getTrackLyrics().getView(), nullptr);
    ASSERT_EQ(view()->getLineCount(), 12u);
    // A third of the box from its top; the box takes the room the plain lyrics would.
    EXPECT_EQ(view()->getReadingHeight(), std::floor(view()->getSize().height / 3.0));
    EXPECT_EQ(storedValue(kLyricsTextureHeight), static_cast<int32_t>(view()->getSize().height));
    for (uint32_t line = 0; line < 12; ++line) {
        frameAt(middleOf(line));
        EXPECT_EQ(view()->getCurrentLine(), static_cast<int32_t>(line));
        EXPECT_TRUE(standsLitAtTheReadingHeight(line));
        if (line > 0) {
            EXPECT_TRUE(isDimmed(line - 1));
        }
        EXPECT_TRUE(isDimmed(line + 1 < 12 ? line + 1 : line - 2));
    }
}

TEST_F(VisualTimedLyricsViewTest, BeforeTheFirstTagTheFirstLineWaitsDimmedAtTheReadingHeight) {
    lyricsArrive(timedLines(6));
    // Eight seconds before the first tag at 10 s. No line is current then, which the view reports
    // as -1.
    frameAt(2000);
    EXPECT_EQ(view()->getCurrentLine(), -1);
    EXPECT_NEAR(centreOf(0), view()->getReadingHeight(), kPixelTolerance);
    EXPECT_TRUE(isDimmed(0));
    // Looks at the rows from just above the line's top edge to the top of the canvas: with a top
    // of 70 these are rows 171 to 240.
    EXPECT_EQ(
        inkIn(0, kCanvasHeight - static_cast<uint32_t>(drawn(0)->top) + 1, kCanvasWidth, kCanvasHeight).count,
        0u)
        << "nothing stands above the first line";
}

TEST_F(VisualTimedLyricsViewTest, TheGlideToTheNextLineEndsWithinItsTime) {
    lyricsArrive(timedLines(6));
    frameAt(startOf(3) - 1);
    EXPECT_TRUE(standsLitAtTheReadingHeight(2));
    frameAt(startOf(3));
    EXPECT_NEAR(centreOf(2), view()->getReadingHeight(), kPixelTolerance) << "the glide starts from line 2";
    EXPECT_DOUBLE_EQ(drawn(2)->litStrength, 1.0);
    frameAt(startOf(3) + 150);
    // When half the way is done, the reading height lies midway between the centres of the two
    // lines, however far apart they stand.
    const double halfway = (centreOf(2) + centreOf(3)) / 2.0;
    EXPECT_NEAR(halfway, view()->getReadingHeight(), kPixelTolerance) << "half of the glide in half its time";
    // The strengths cross between 0.4 and 1: half way the new line has risen to 0.4 + 0.3 and the
    // old one has fallen to 1 - 0.3, both 0.7.
    EXPECT_NEAR(drawn(3)->litStrength, 0.7, 0.01);
    EXPECT_NEAR(drawn(2)->litStrength, 0.7, 0.01);
    frameAt(startOf(3) + VisualTimedLyricsView::kGlideInMS);
    EXPECT_TRUE(standsLitAtTheReadingHeight(3));
    EXPECT_TRUE(isDimmed(2));
}

TEST_F(VisualTimedLyricsViewTest, LinesCloserThanTheGlideGlideInTheTimeBetweenThem) {
    // Three follows Two after 100 ms, so its glide may last only that long and is over at 2200. A
    // glide of full length would still be moving then and the line would miss the reading height.
    lyricsArrive("[00:01.00]One\n[00:02.00]Two\n[00:02.10]Three\n[00:05.00]Four");
    frameAt(2100 + 100);
    EXPECT_TRUE(standsLitAtTheReadingHeight(2)) << "a 100 ms glide has ended 100 ms later";
}

TEST_F(VisualTimedLyricsViewTest, SeeksBackAndForwardShowTheLineOfTheNewPositionAtOnce) {
    lyricsArrive(timedLines(40));
    const uint32_t position = startOf(20) + 1000;
    frameAt(position);
    ASSERT_TRUE(standsLitAtTheReadingHeight(20));
    const uint64_t renderedBefore = view()->getRenderedLineCount();
    frameAt(position - 30000); // back 30 s: seven and a half lines
    EXPECT_EQ(view()->getCurrentLine(), 12);
    EXPECT_TRUE(standsLitAtTheReadingHeight(12));
    EXPECT_TRUE(isDimmed(13));
    frameAt(position + 30000); // forward 60 s from there: fifteen lines
    EXPECT_EQ(view()->getCurrentLine(), 27);
    EXPECT_TRUE(standsLitAtTheReadingHeight(27));
    EXPECT_TRUE(isDimmed(26));
    // Only the lines near the box were rendered on the way, and only they hold images.
    const uint32_t inView = static_cast<uint32_t>(view()->getDrawnLines().size());
    EXPECT_LE(view()->getLineImageCount(), inView);
    // Two seeks, each allowed one boxful of new lines. Rendering the lines passed over on the way
    // would go beyond this.
    EXPECT_LE(view()->getRenderedLineCount() - renderedBefore, 2 * inView);
}

TEST_F(VisualTimedLyricsViewTest, APauseHoldsTheLinesWhereTheyAreAndDimsThemAsPlainLyrics) {
    lyricsArrive(timedLines(6));
    frameAt(startOf(2) + 100); // in the middle of a glide
    const double centre = centreOf(2);
    const double strength = drawn(2)->litStrength;
    VisualPlayerState::getInstance()->setAudioPlayState(kAudioPlayPaused);
    VisualNotification::postKey(kAudioPlayPausedEvt);
    // 200 frames of 16 ms move the clock on by 3.2 s at an unchanged position. That is time for
    // the dimming to finish, and anything that moved the lines by the clock instead of the
    // position would show.
    for (int step = 0; step < 200; ++step) {
        frameAt(startOf(2) + 100);
    }
    // Compared exactly, without a tolerance: the same position has to give the same layout in the
    // middle of a glide as well.
    EXPECT_EQ(centreOf(2), centre);
    EXPECT_EQ(drawn(2)->litStrength, strength);
    // The pause dims through the alpha of the font colour. The line's own strength stays as it
    // was, so the two factors remain separate.
    EXPECT_NEAR(view()->getStyle().fontColor.effectiveA, 0.15, 0.01) << "the text dims as plain lyrics do";
}

TEST_F(VisualTimedLyricsViewTest, WordsFillAcrossTheLineAsTheyAreSung) {
    // Each word has its own start tag, and the tag after the last word closes it. The next line
    // starts only at 15 s, so this one stays current for all the moments tried, which are the
    // middles of the three words.
    lyricsArrive("[00:10.00]<00:10.00>Alpha <00:11.00>Beta <00:12.00>Gamma<00:13.00>\n[00:15.00]Next line");
    double previous = -1.0;
    for (const uint32_t moment : {10500u, 11500u, 12500u}) {
        frameAt(moment);
        const VisualTimedLyricsView::DrawnLine* line = drawn(0);
        ASSERT_NE(line, nullptr);
        EXPECT_GT(line->litWidth, previous + 5.0) << "the fill moves on at " << moment;
        EXPECT_LT(line->litWidth, line->width - 5.0) << "and has not reached the end at " << moment;
        previous = line->litWidth;
        // The line's ink: bright up to the fill, dimmed after it.
        const Ink whole = inkOf(0);
        // The lit width counts from the start of the line, the ink from the edge of the canvas, so
        // the two are added: ink from 100 with 30 lit splits at 130. Three pixels on either side
        // of the split are left out because the edge of the fill is blended.
        const auto split = static_cast<uint32_t>(whole.left + line->litWidth);
        const uint32_t bottom = kCanvasHeight - static_cast<uint32_t>(line->top + line->height);
        const uint32_t top = kCanvasHeight - static_cast<uint32_t>(line->top);
        const Ink lit = inkIn(whole.left, bottom, split - 3, top);
        const Ink rest = inkIn(split + 3, bottom, whole.right, top);
        EXPECT_GE(lit.brightest, 255 - kBrightnessTolerance) << moment;
        EXPECT_NEAR(rest.brightest, kDimmedBrightness, kBrightnessTolerance) << moment;
    }
    // Half of each word at the middle of its time: "Alpha " fills its first half at 10.5 s.
    frameAt(10000);
    // Copied before the next frame, because drawn(0) then describes the line at 13 s.
    const double startOfAlpha = drawn(0)->litWidth;
    frameAt(13000);
    EXPECT_EQ(drawn(0)->litWidth, drawn(0)->width) << "all lit once the last word has been sung";
    EXPECT_LT(startOfAlpha, 1.0);
}

TEST_F(VisualTimedLyricsViewTest, AnEmptyLineEndsTheHighlightAndGapsKeepTheLastLineLit) {
    // The second tag has no text but still makes a line: it becomes current at 20 s and takes the
    // reading height, which moves One up and dims it.
    lyricsArrive("[00:10.00]One\n[00:20.00]\n[00:30.00]Three\n[00:40.00]Four");
    frameAt(19000);
    EXPECT_TRUE(standsLitAtTheReadingHeight(0)) << "nine seconds after its time, still lit";
    frameAt(25000);
    EXPECT_EQ(view()->getCurrentLine(), 1);
    EXPECT_NEAR(centreOf(1), view()->getReadingHeight(), kPixelTolerance);
    // The empty line has no ink of its own to measure, so the whole frame is searched: nothing in
    // it may be brighter than a dimmed line.
    EXPECT_NEAR(inkOfFrame().brightest, kDimmedBrightness, kBrightnessTolerance) << "nothing is lit";
}

TEST_F(VisualTimedLyricsViewTest, SteadyFramesRenderNoTextAndCreateNoTexture) {
    lyricsArrive("[00:10.00]<00:10.00>Alpha <00:11.00>Beta <00:12.00>Gamma\n" + timedLines(30));
    // Past the glide, this frame does the work needed once for the lines in view. The counters are
    // read after it, so any increase comes from the steady frames alone.
    frameAt(10400);
    const VisualGraphics::WorkCounters before = VisualGraphics::getWorkCounters();
    const uint64_t renderedBefore = view()->getRenderedLineCount();
    const uint64_t measuredBefore = view()->getMeasuredLineCount();
    // 188 frames, from 10400 to 13392, all before the next tag at 14 s, so no change of line can
    // excuse new rendering.
    for (uint32_t position = 10400; position < 13400; position += 16) {
        frameAt(position); // the fill moves across the words of the line
    }
    const VisualGraphics::WorkCounters after = VisualGraphics::getWorkCounters();
    EXPECT_EQ(after.texturesCreated, before.texturesCreated);
    EXPECT_EQ(after.stringBitmapsRendered, before.stringBitmapsRendered);
    EXPECT_EQ(view()->getRenderedLineCount(), renderedBefore);
    EXPECT_EQ(view()->getMeasuredLineCount(), measuredBefore);
}

TEST_F(VisualTimedLyricsViewTest, AResizedCanvasKeepsTheSungLineAtTheNewReadingHeight) {
    lyricsArrive(timedLines(12));
    frameAt(middleOf(5));
    ASSERT_TRUE(standsLitAtTheReadingHeight(5));
    // Once wider and lower, once narrower and taller, so both the wrapping width and the height of
    // the box change in both directions.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{480, 160}, {200, 300}}) {
        resizeCanvas(size.first, size.second);
        VisualNotification::postKey(kCanvasReshapeEvt);
        frameAt(middleOf(5));
        // The second pass at the same position makes the checks look at the settled layout. They
        // use the view's own numbers, not rows counted from kCanvasHeight.
        frameAt(middleOf(5));
        EXPECT_LE(view()->getSize().height, size.second);
        EXPECT_NEAR(centreOf(5), view()->getReadingHeight(), kPixelTolerance);
        EXPECT_EQ(drawn(5)->litStrength, 1.0);
    }
}

TEST_F(VisualTimedLyricsViewTest, TheColourAndTheAlignmentOfTheSettingsApplyAsToPlainLyrics) {
    lyricsArrive("[00:10.00]A short one\n[00:14.00]A much longer line than that\n[00:18.00]Mid length");
    frameAt(15000);
    // Measured before the settings change, as the reference that the left-aligned line is compared
    // with.
    const Ink centred = inkOf(0);
    setPreference(kTrackLyricsAlignment, "left");
    VisualNotification::postKey(kChangeLyricsAlignmentMsg);
    setPreference(kTrackLyricsFontColorGreenFloat, 0.0f);
    setPreference(kTrackLyricsFontColorBlueFloat, 0.0f);
    VisualNotification::postKey(kChangeColorOfLyricsStringMsg);
    frameAt(15000);
    // Left: every line starts where the widest does (a glyph's bearing apart).
    const Ink left = inkOf(0);
    EXPECT_LT(left.left, centred.left - 10);
    EXPECT_NEAR(static_cast<double>(left.left), static_cast<double>(inkOf(1).left), 2.0);
    EXPECT_NEAR(static_cast<double>(left.left), static_cast<double>(inkOf(2).left), 2.0);
    // Red only, the sung line at full strength and the others at 40 % of it.
    const Ink sung = inkOf(1);
    const RGBA brightest = pixelOfBrightestRed(1);
    EXPECT_GE(brightest[0], 255 - kBrightnessTolerance);
    EXPECT_LE(std::max(brightest[1], brightest[2]), kBrightnessTolerance);
    // Holds for pure red only because the ink's brightness follows the strongest channel; an
    // average of the three would read about 85.
    EXPECT_GE(sung.brightest, 255 - kBrightnessTolerance);
    EXPECT_TRUE(isDimmed(0));
}

TEST_F(VisualTimedLyricsViewTest, TurnedOffInTheSettingsTheWordsScrollWithoutTheirTags) {
    lyricsArrive(timedLines(6));
    ASSERT_NE(view(), nullptr);
    setPreference(kFollowLyricsTimeTagsPref, false);
    // The changed preference takes effect through the typography message, which makes the lyrics
    // be built anew from the stored text.
    VisualNotification::postKey(kChangeTypographyOfLyricsStringMsg);
    frameAt(middleOf(2));
    EXPECT_EQ(view(), nullptr);
    const VisualTextAutoScrollView* plain = actor->getTrackLyrics().getView();
    ASSERT_NE(plain, nullptr);
    // Six lines went in with two header tags; a count of 8 would mean that the headers were kept
    // as text.
    EXPECT_EQ(plain->getLineCount(), 6u) << "the words as written, no tag lines";
    EXPECT_GE(inkOfFrame().brightest, 255 - kBrightnessTolerance) << "all lines at the colour's strength";
    // Turning it back on needs no new delivery of the lyrics: the tags are still in the stored
    // text, and the view comes up at the line of the present position.
    setPreference(kFollowLyricsTimeTagsPref, true);
    VisualNotification::postKey(kChangeTypographyOfLyricsStringMsg);
    frameAt(middleOf(2));
    ASSERT_NE(view(), nullptr);
    EXPECT_TRUE(standsLitAtTheReadingHeight(2));
}

TEST_F(VisualTimedLyricsViewTest, TextWithFewTagsScrollsAsItIs) {
    // One tagged line out of four does not make timed lyrics, so all four lines go to the
    // scrolling view.
    lyricsArrive("[00:01.00]One\nTwo\nThree\nFour");
    EXPECT_EQ(view(), nullptr);
    ASSERT_NE(actor->getTrackLyrics().getView(), nullptr);
    EXPECT_EQ(actor->getTrackLyrics().getView()->getLineCount(), 4u);
}

TEST_F(VisualTimedLyricsViewTest, ATrackChangeTakesTheTimedLyricsAway) {
    lyricsArrive(timedLines(6));
    frameAt(middleOf(1));
    // Only the event is posted and the position stays, so the lyrics vanish because of the track
    // change and not because their time has passed.
    VisualNotification::postKey(kAudioPlayTrackChangedEvt);
    frameAt(middleOf(1));
    EXPECT_EQ(view(), nullptr);
    // The height published for the box goes back to 0 together with the view.
    EXPECT_EQ(storedValue(kLyricsTextureHeight), 0);
    EXPECT_EQ(inkOfFrame().count, 0u);
}

} // namespace
