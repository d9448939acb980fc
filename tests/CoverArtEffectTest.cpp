/*
 * Checks what the cover-art effects share in their base class: looking up effects by name and
 * logging unknown names, the preferences and shared-store values that decide on lyrics and title
 * space, and the standard layout of the cover. The static functions are called directly with
 * tables of cases. Layout and messages need an object, so a minimal effect passes reshape on to
 * the standard layout and leaves handleMessage to the base. The layout is checked three times
 * over: as box edges in pixels, as vertices and as drawn pixels.
 */
#include "Actions/CoverArt/CoverArtEffect.h"

#include "CoverArtFixture.h"
#include "LogCapture.h"
#include "Vertex.h"
#include "VertexChain.h"
#include "VisualAsset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Vavavo;

namespace {

// An effect that only lays the cover out the standard way and draws it.
class StandardLayoutEffect : public CoverArtEffect {
public:
    // The type is just a value for getType to hand back; nothing in this class slides.
    explicit StandardLayoutEffect(CoverArtActor* owningActor) : CoverArtEffect(kSlideEffect, owningActor) {}
    void show(VisualAsset& coverAsset) override { coverAsset.draw(); }
    void clear() override {}
    void setImage(const VisualImage&) override {}
    void fadeIn(double, double, uint32_t) override {}
    void fadeTo(double, double) override {}
    void handleAudioPlayStopped() override {}
    void handleAudioPlayPaused() override {}
    void handleAudioPlayResumed() override {}
    // The layout records its vertex chain under the identifier passed in, and the test uses the
    // same identifier to find that chain in the asset's stage box.
    void reshape(VisualAsset& coverAsset) override { applyStandardCoverLayout(coverAsset, chain); }
    VisualIdentifier chain;
};

class CoverArtEffectTest : public CoverArtFixture {};

// Opaque red throughout, so a drawn pixel shows the cover's opacity directly in its red channel.
std::unique_ptr<VisualImage> solidImage(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFF0000);
    auto image = std::make_unique<VisualImage>();
    EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), width, height));
    return image;
}

} // namespace

TEST_F(CoverArtEffectTest, EffectNamesAreKnownExactlyAsWritten) {
    const struct {
        const char* name;
        CoverArtEffectType type;
    } cases[] = {
        {"None", kNoneEffect},       {"Flag", kFlagEffect},
        {"Cuboid", kCuboidEffect},   {"Kaleidoscope", kKaleidoscopeEffect},
        {"Vertigo", kVertigoEffect}, {"Slide", kSlideEffect},
        {"Plasma", kPlasmaEffect},   {"flag", kUnknownEffect},
        {"NONE", kUnknownEffect},    {"None ", kUnknownEffect},
        {"", kUnknownEffect},        {"Swirl", kUnknownEffect},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoverArtEffect::getEffectTypeByName(c.name), c.type) << '"' << c.name << '"';
        // The way back from type to name is tested for known names alone: all the misspelt ones
        // share kUnknownEffect, which has no name.
        if (c.type != kUnknownEffect) {
            EXPECT_STREQ(CoverArtEffect::getEffectName(c.type), c.name);
        }
    }
    EXPECT_EQ(CoverArtEffect::getEffectTypeByName(nullptr), kUnknownEffect);
    EXPECT_EQ(CoverArtEffect::getEffectName(kUnknownEffect), nullptr);
    // A number without a name must give null too, just like kUnknownEffect, rather than an entry
    // read from beyond the known names.
    EXPECT_EQ(CoverArtEffect::getEffectName(static_cast<CoverArtEffectType>(8)), nullptr);
}

TEST_F(CoverArtEffectTest, AnUnknownNameIsLogged) {
    LogCapture capture;
    CoverArtEffect::getEffectTypeByName("flag");
    // The correct name is looked up as well, so that the count of one below also shows that a
    // successful lookup logs nothing.
    CoverArtEffect::getEffectTypeByName("Flag");
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    ASSERT_EQ(capture.texts().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins this way. The expected part stops before the line number, which changes
    // whenever the source file is edited.
    EXPECT_EQ(capture.texts()[0].rfind("Unknown effect name flag in file: "
                                       "..\\..\\source\\Actions\\CoverArt\\CoverArtEffect (line: ",
                                       0),
              0u);
    EXPECT_NE(capture.texts()[0].find("[Vavavo::CoverArtEffect::getEffectTypeByName])"), std::string::npos);
}

TEST_F(CoverArtEffectTest, LyricsAreOnScreenWhenShownAndPublishedWithAHeight) {
    const struct {
        bool hideLyrics;
        bool published;
        int32_t height;
        bool onScreen;
    } cases[] = {
        {false, false, 0, false}, {false, true, 0, false},  {false, true, 1, true},
        {false, true, 300, true}, {true, true, 300, false}, {false, true, -5, false},
    };
    for (const auto& c : cases) {
        // Emptying the store makes the cases independent of their order: without it a height from
        // an earlier case or test would still be there when none is to be published.
        VisualSharedStore::dispose();
        setPreference(kHideLyricsPref, c.hideLyrics);
        if (c.published) {
            VisualSharedStore::setValue(kLyricsTextureHeight, c.height);
        }
        EXPECT_EQ(CoverArtEffect::lyricsAreOnScreen(), c.onScreen)
            << "hidden " << c.hideLyrics << ", height " << c.height;
    }
}

TEST_F(CoverArtEffectTest, TheCoverLeavesTheTitleItsHeightAndFivePixels) {
    // A title 48 pixels high gives 48 + 5 = 53. A hidden title counts as 0 even though its height
    // is still published, and a height of -3 also counts as 0, giving 5 and not 2.
    const struct {
        bool hideTitle;
        int32_t height;
        double margin;
    } cases[] = {
        {false, 0, 5.0}, {false, 1, 6.0}, {false, 48, 53.0}, {true, 48, 5.0}, {false, -3, 5.0},
    };
    for (const auto& c : cases) {
        setPreference(kHideTrackInfoPref, c.hideTitle);
        VisualSharedStore::setValue(kTrackInfoTextureHeight, c.height);
        EXPECT_DOUBLE_EQ(CoverArtEffect::getBottomMarginForTitle(), c.margin)
            << "hidden " << c.hideTitle << ", height " << c.height;
    }
}

TEST_F(CoverArtEffectTest, TheStandardLayoutCentresTheCoverAsLargeAsTheCanvasAllows) {
    // The canvas is 160 x 120 with 5 pixels kept free at each edge. A square cover gets the full
    // height of 110 and starts at (160 - 110) / 2 = 25. A title of 30 raises the bottom to 35 and
    // leaves 80. The 128 x 64 cover is limited by its width of 150, so it is 75 high and centred
    // between 5 and 115, from 22.5 to 97.5.
    const struct {
        uint32_t width;
        uint32_t height;
        int32_t titleHeight;
        double left, bottom, right, top; // pixels
    } cases[] = {
        {64, 64, 0, 25.0, 5.0, 135.0, 115.0},
        {64, 64, 30, 40.0, 35.0, 120.0, 115.0},
        {128, 64, 0, 5.0, 22.5, 155.0, 97.5},
        {32, 64, 0, 52.5, 5.0, 107.5, 115.0},
    };
    CoverArtActor actor;
    StandardLayoutEffect effect(&actor);
    EXPECT_EQ(effect.getActor(), &actor);
    EXPECT_EQ(effect.getType(), kSlideEffect);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", title " +
                     std::to_string(c.titleHeight));
        VisualSharedStore::setValue(kTrackInfoTextureHeight, c.titleHeight);
        VisualAsset asset;
        // The source image is a temporary that is gone after this statement, so everything below
        // works with what the asset took from it.
        asset.setImage(*solidImage(c.width, c.height));
        asset.setOpacityValue(0.5);
        effect.reshape(asset);
        VisualStageBox* box = asset.getStageBox();
        EXPECT_NEAR(toPixelX(box->getLeftCoord()), c.left, 1e-6);
        EXPECT_NEAR(toPixelY(box->getBottomCoord()), c.bottom, 1e-6);
        EXPECT_NEAR(toPixelX(box->getRightCoord()), c.right, 1e-6);
        EXPECT_NEAR(toPixelY(box->getTopCoord()), c.top, 1e-6);

        ASSERT_EQ(box->getNumberOfVertexChains(), 1u);
        const VertexChain* chain = box->getVertexChain(effect.chain);
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(chain->size(), 4u);
        // Each row holds x, y, s and t, going from the top left corner down, across and up again.
        // Texture and position coordinates agree at each corner, so the cover appears neither
        // mirrored nor upside down.
        const double corners[4][4] = {{0, 1, 0, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}};
        int index = 0;
        for (const auto& vertex : *chain) {
            EXPECT_DOUBLE_EQ(vertex->relX, corners[index][0]) << index;
            EXPECT_DOUBLE_EQ(vertex->relY, corners[index][1]) << index;
            EXPECT_DOUBLE_EQ(vertex->relS, corners[index][2]) << index;
            EXPECT_DOUBLE_EQ(vertex->relT, corners[index][3]) << index;
            EXPECT_DOUBLE_EQ(vertex->color.a, 1.0) << index;
            // The vertex keeps its own alpha of 1, and the asset's 0.5 appears only in the
            // effective value. Writing it into both would apply the opacity twice.
            EXPECT_DOUBLE_EQ(vertex->color.effectiveA, 0.5) << index << ": at the asset's opacity";
            ++index;
        }

        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        graphics()->resetModelViewMatrix();
        effect.show(asset);
        present();
        // The inner area keeps about two pixels away from the edges, where half-covered pixels may
        // blend. For edges at 22.5 and 97.5 it runs from 25 to 95.
        const auto left = static_cast<uint32_t>(std::ceil(c.left)) + 2;
        const auto right = static_cast<uint32_t>(c.right) - 2;
        const auto bottom = static_cast<uint32_t>(std::ceil(c.bottom)) + 2;
        const auto top = static_cast<uint32_t>(c.top) - 2;
        EXPECT_TRUE(regionIs(left, bottom, right, top, red(0.5), kTolerance));
        // In the same case the lower strip ends at 21 and the upper one starts at 99, both clear
        // of the cover. Nothing is drawn there, so the black must match exactly, with no
        // tolerance.
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, bottom - 4, kBlack, 0));
        EXPECT_TRUE(regionIs(0, top + 4, kCanvasWidth, kCanvasHeight, kBlack, 0));
    }
}

TEST_F(CoverArtEffectTest, TheBaseIgnoresEveryMessage) {
    CoverArtActor actor;
    StandardLayoutEffect effect(&actor);
    VisualAsset asset;
    asset.setImage(*solidImage(64, 64));
    effect.reshape(asset);
    const VisualStagePosition before = asset.getStagePosition();
    // All messages go to the same asset one after another, so a change made by one of them would
    // also show up in the checks that follow.
    for (EffectMessage message : {kReflectionOnMessage, kReflectionOffMessage, kNurbsFillMessage,
                                  kNurbsPolygonMessage, kHistogramMessage}) {
        effect.handleMessage(message, &asset);
        EXPECT_TRUE(asset.getStagePosition() == before) << message;
        EXPECT_EQ(asset.getStageBox()->getNumberOfVertexChains(), 1u) << message;
    }
}
