// The title's action on its own: the style it asks for, the image it keeps, the veil behind it and
// the fades it refuses. Drawn on a black 320 x 240 canvas.
#include "Actions/TrackTitle.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/VisualString.h"
#include "TrackTextFixture.h"
#include "VisualImage.h"
#include "VisualStageBox.h"
#include "VisualTextureContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// Adds to the fixture the steps that these tests repeat. Drawing ends in present(), and the pixel
// counts read the frame left by the last draw, so a count made before drawTitle says nothing about
// the title.
class TrackTitleTest : public TrackTextFixture {
protected:
    // The canvas is cleared to opaque black first, so what is lit afterwards comes from the title,
    // and the model-view matrix is reset so that no earlier transform moves it.
    const Frame& drawTitle(TrackTitle& title) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        graphics()->resetModelViewMatrix();
        title.show();
        return present();
    }

    // Pixels of the last frame that are grey at level (the veil), within 3.
    uint32_t greyPixels(int level) const {
        uint32_t count = 0;
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const RGBA found = pixel(x, y);
                // Each channel is held against level by itself, so a coloured pixel of the same
                // brightness is not taken for the veil.
                if (std::abs(found[0] - level) <= 3 && std::abs(found[1] - level) <= 3 &&
                    std::abs(found[2] - level) <= 3) {
                    ++count;
                }
            }
        }
        return count;
    }

    // A visible title showing text.
    static void showText(TrackTitle& title, const char* text) {
        // A failed ASSERT leaves just this helper, not the test that called it, so the test goes
        // on with a title that has no picture.
        ASSERT_TRUE(title.createTrackInfoTexture(VisualString(text)));
        title.reshape();
        // Opacity comes after the picture, because setTrackInfoImage puts it back to 0 and the
        // title would then stay invisible.
        title.setOpacityValue(1.0);
    }
};

TEST_F(TrackTitleTest, TheEmbeddedFontThatCannotBeActivatedIsReplacedByTheFallbackFont) {
    setPreference(kTrackInfoFont, "Zivevov");
    setPreference(kFallbackSystemFont, "Fallback Face");
    setPreference(kTrackInfoFontSize, 20);
    // The style is built from the preferences at each call, so the second call below sees the
    // changed font without a new title.
    const VisualStringStyle style = TrackTitle::getTrackInfoStringStyle();
    EXPECT_STREQ(style.fontName, "Fallback Face");
    EXPECT_EQ(style.fontSize, 20.0);
    EXPECT_EQ(style.fontColor.a, 1.0);
    EXPECT_EQ(style.horizontalAlignment, 0);

    setPreference(kTrackInfoFont, "Some Other Face");
    EXPECT_STREQ(TrackTitle::getTrackInfoStringStyle().fontName, "Some Other Face") << "taken as it is";
}

TEST_F(TrackTitleTest, ATitleInAFaceTheSystemLacksIsRenderedInTheFallbackFace) {
    for (const char* face : {"Dararizud Face That Nobody Has", "Zivevov"}) {
        SCOPED_TRACE(face);
        setPreference(kTrackInfoFont, face);
        TrackTitle title;
        showText(title, "Artist : Name");
        // The width shows that the text was laid out, the ink count that glyphs really reached the
        // canvas.
        EXPECT_GT(title.getStageBox()->getContentPixelWidth(), 50u);
        drawTitle(title);
        EXPECT_GT(inkOfFrame().count, 50u);
    }
}

TEST_F(TrackTitleTest, TheImageIsSoftenedAndTheTitleStartsInvisible) {
    // One white pixel in the middle of 3 x 3: the box blur spreads a ninth of it everywhere.
    uint32_t pixels[9] = {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    VisualImage image;
    ASSERT_TRUE(image.initWithARGBPixelData(pixels, 3, 3));
    TrackTitle title;
    // Raised to 1 first, so that the 0 found below can only come from setting the image.
    title.setOpacityValue(1.0);
    title.setTrackInfoImage(image);
    EXPECT_EQ(title.getOpacityValue(), 0.0);
    ASSERT_TRUE(title.hasImage());
    const std::unique_ptr<uint32_t[]> softened = title.getImage()->getTextureContainer().getTexturePixels();
    ASSERT_NE(softened, nullptr);
    for (int i = 0; i < 9; ++i) {
        // 255 / 9 is 28.3, cut to 28 or 0x1C, in all four bytes, alpha too. A corner has just four
        // neighbours inside the image, itself included, yet is still divided by nine; dividing by
        // four would give 63.
        EXPECT_EQ(softened[i], 0x1C1C1C1Cu) << "pixel " << i;
    }
}

TEST_F(TrackTitleTest, WithoutAPictureTheTitleTakesNoRoomAndDrawsNothing) {
    TrackTitle title;
    // Reshaping has to work before there is an image, and again after an empty text has failed to
    // make one.
    title.reshape();
    EXPECT_EQ(title.getTrackInfoTextureHeightInPixels(), 0);
    EXPECT_FALSE(title.createTrackInfoTexture(VisualString("")));
    EXPECT_FALSE(title.hasImage());
    EXPECT_EQ(title.getStageBox()->getContentPixelWidth(), 0u);
    title.reshape();
    // At full opacity an empty frame proves that the picture is missing, not that the title is
    // faded out.
    title.setOpacityValue(1.0);
    EXPECT_EQ(title.getTrackInfoTextureHeightInPixels(), 0);
    drawTitle(title);
    EXPECT_EQ(inkOfFrame().count, 0u) << "nothing drawn, not even an outline";
}

TEST_F(TrackTitleTest, TheHeightIsThatOfTheTextOnTheCanvas) {
    TrackTitle title;
    showText(title, "Artist : Name");
    EXPECT_EQ(title.getTrackInfoTextureHeightInPixels(), title.getStageBox()->getContentPixelHeight());
    EXPECT_GT(title.getTrackInfoTextureHeightInPixels(), 0);
}

TEST_F(TrackTitleTest, ALongTitleKeepsToItsShareOfTheCanvasHeight) {
    // Half of the 240 rows; the cover keeps the other half.
    constexpr uint32_t kShare = 120;
    // Asserted, since the checks below use the share as their limit.
    ASSERT_EQ(TrackTitle::getMaxHeightInPixels(), kShare);
    EXPECT_EQ(TrackTitle::getTrackInfoStringStyle().maxPixelHeight, kShare) << "the text is cut to it";

    TrackTitle title;
    // The two escaped bytes are one UTF-8 letter. The escape ends at the n because n is no hex
    // digit; a letter from a to f there would be read as part of it.
    showText(title,
             "Symphony No. 9 in D minor, Op. 125 'Choral': IV. Presto - Allegro assai - Presto ('O Freunde, "
             "nicht diese T\xC3\xB6ne!') - Allegro assai vivace (alla marcia)");
    EXPECT_LE(title.getStageBox()->getContentPixelHeight(), kShare) << "rendered in the lines that fit";
    EXPECT_LE(title.getStageBox()->getContentPixelWidth(), kCanvasWidth);

    // An image made for a taller canvas shrinks to the share and keeps its shape.
    std::vector<uint32_t> pixels(100 * 200, 0xFFFFFFFF);
    VisualImage tall;
    ASSERT_TRUE(tall.initWithARGBPixelData(pixels.data(), 100, 200));
    // Takes the place of the rendered text. The box follows only with the reshape after it: 200
    // rows become 120 and the width goes from 100 to 60.
    title.setTrackInfoImage(tall);
    title.reshape();
    EXPECT_EQ(title.getTrackInfoTextureHeightInPixels(), kShare);
    VisualStageBox* box = title.getStageBox();
    EXPECT_NEAR(box->getCoordWidth() / box->getCoordHeight(), 0.5, 1e-9);
}

// One row of the table: the settings the title draws under and the veil expected from them. A
// lyrics height counts only while lyricsHidden is false, as the second and third rows show.
struct VeilCase {
    const char* effect;
    bool coverHidden;
    int32_t lyricsHeight;
    bool lyricsHidden;
    double strength; // 0: no veil
};

class TrackTitleVeil : public TrackTitleTest, public ::testing::WithParamInterface<VeilCase> {};

TEST_P(TrackTitleVeil, IsDrawnForTheKaleidoscopeAndFainterBesideLyrics) {
    const VeilCase& veil = GetParam();
    setPreference(kCoverArtEffectPref, veil.effect);
    setPreference(kHideCoverArtPref, veil.coverHidden);
    setPreference(kHideLyricsPref, veil.lyricsHidden);
    // The height of the lyrics reaches the title through the shared store, not through a
    // preference, so it has to be there before the title is drawn.
    VisualSharedStore::setValue(kLyricsTextureHeight, veil.lyricsHeight);
    TrackTitle title;
    showText(title, "Artist : Name");
    drawTitle(title);
    const uint32_t boxArea =
        title.getStageBox()->getContentPixelWidth() * title.getStageBox()->getContentPixelHeight();
    // Without a veil both possible greys are looked for: 127.5 rounds to 128 and 30.6 to 31, so
    // levels 125 to 131 and 28 to 34 must be absent.
    if (veil.strength == 0.0) {
        EXPECT_EQ(greyPixels(static_cast<int>(std::lround(255 * 0.5))), 0u);
        EXPECT_EQ(greyPixels(static_cast<int>(std::lround(255 * 0.12))), 0u);
    } else {
        // Most of the box lies between the glyphs, where only the veil shows.
        EXPECT_GT(greyPixels(static_cast<int>(std::lround(255 * veil.strength))), boxArea / 2);
    }
}

// The strong veil needs the kaleidoscope, a visible cover and no visible lyrics; visible lyrics
// weaken it to 0.12. A hidden cover or another effect leaves no veil.
INSTANTIATE_TEST_SUITE_P(Table, TrackTitleVeil,
                         ::testing::Values(VeilCase{"Kaleidoscope", false, 0, false, 0.5},
                                           VeilCase{"Kaleidoscope", false, 80, false, 0.12},
                                           VeilCase{"Kaleidoscope", false, 80, true, 0.5},
                                           VeilCase{"Kaleidoscope", true, 0, false, 0.0},
                                           VeilCase{"None", false, 0, false, 0.0},
                                           VeilCase{"Flag", false, 80, false, 0.0}));

TEST_F(TrackTitleTest, FadeModesAboveFiveAreRefusedAndLogged) {
    TrackTitle title;
    showText(title, "Artist");
    // Created after the text is rendered, so the first captured message is the one for mode 6.
    LogCapture capture;
    for (int32_t mode : {6, -1}) {
        title.fade(mode);
        EXPECT_EQ(title.getAnimation(kAnimatedOpacity), nullptr);
    }
    // Where the log cannot be captured, the missing animation alone shows the refusal.
    if (LogCapture::isAvailable()) {
        ASSERT_FALSE(capture.texts().empty());
        EXPECT_EQ(capture.texts().front(),
                  "unhandled FadeMode 6 in file: ..\\..\\source\\Actions\\TrackTitle (line: 361) "
                  "[Vavavo::TrackTitle::fade])");
    }
    for (int32_t mode : {0, 4, 5}) {
        // Set again for each mode, because the duration depends on the distance left: from 0.5 to
        // 1.0 takes 2500 ms, so a whole fade-in takes 5000 ms.
        title.setOpacityValue(0.5);
        title.fade(mode);
        // The cast gives null both when there is no animation and when it is of another kind, so
        // one assertion covers both.
        const auto* animation = dynamic_cast<const VisualAnimation*>(title.getAnimation(kAnimatedOpacity));
        ASSERT_NE(animation, nullptr) << "mode " << mode;
        EXPECT_EQ(animation->getStopValue(), 1.0);
        EXPECT_NEAR(animation->getDurationInMilliseconds(), 2500.0, 1.0)
            << "half the way at the fade-in pace";
    }
}

} // namespace
