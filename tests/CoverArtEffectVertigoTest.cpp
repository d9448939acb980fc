#include "Actions/CoverArt/CoverArtEffectVertigo.h"

#include "CoverArtEffectFixture.h"
#include "VisualAsset.h"
#include "VisualGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace Vavavo;

namespace {

// A cover-art actor showing its cover through the Vertigo; frames are driven 100 ms apart and the
// actor is shown in each of them, as the render pass does.
class CoverArtEffectVertigoTest : public CoverArtEffectFixture<CoverArtEffectVertigo> {
protected:
    static constexpr int64_t kStep = 100;

    void SetUp() override {
        CoverArtEffectFixture<CoverArtEffectVertigo>::SetUp();
        setPreference(kCoverArtEffectPref, "Vertigo");
        cover = twoToneCover();
    }

    void coverArrived() {
        makeActor();
        deliverCover(*actor, *cover);
        showAt(0);
    }

    // One render pass at ms: the animation step, then the actor's show.
    void showAt(int64_t ms) {
        frameAt(ms);
        actor->show(*VisualPlayerState::getInstance());
    }

    // Render passes from the last one up to and including ms.
    void showUntil(int64_t ms) {
        for (; now + kStep <= ms; now += kStep) {
            showAt(now + kStep);
        }
    }

    double magnification(std::size_t index) const {
        return effect->getCopy(index)->getStageBox()->getMagnification();
    }

    std::unique_ptr<VisualImage> cover; // made once the context is current
    int64_t now = 0;
};

} // namespace

TEST_F(CoverArtEffectVertigoTest,
       ACopySpawnsItsSuccessorAtHalfSizeSoThatFourLiveAndOneDiesEverySevenAndAHalfSeconds) {
    coverArrived();
    ASSERT_EQ(effect->getNumberOfCopies(), 1u);
    std::map<uint32_t, int64_t> born = {{effect->getCopy(0)->getIdentifier().getId(), 0}};
    std::vector<int64_t> births;
    std::vector<int64_t> deaths;
    std::size_t copiesBefore = 1;
    for (now = kStep; now <= 90000; now += kStep) {
        showAt(now);
        const std::size_t count = effect->getNumberOfCopies();
        std::size_t newOnes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (born.emplace(effect->getCopy(i)->getIdentifier().getId(), now).second) {
                births.push_back(now);
                ++newOnes;
            }
        }
        for (std::size_t died = copiesBefore + newOnes; died > count; --died) {
            deaths.push_back(now);
        }
        copiesBefore = count;
        if (now == 29900) {
            EXPECT_EQ(count, 4u) << "four copies after 30 s";
        }
        if (now >= 30000) {
            EXPECT_GE(count, 3u) << now;
            EXPECT_LE(count, 4u) << now;
        }
    }
    // Each successor starts in the first frame in which its parent is above half size (7.5 s old).
    ASSERT_GE(births.size(), 11u);
    for (std::size_t i = 0; i < births.size(); ++i) {
        const double expected = 7500.0 * static_cast<double>(i + 1);
        EXPECT_GE(births[i], expected) << "birth " << i;
        EXPECT_LE(births[i], expected + kStep * (i + 1)) << "birth " << i;
    }
    // A copy lives 30 s; from then on one goes about every 7.5 s.
    ASSERT_GE(deaths.size(), 7u);
    EXPECT_GE(deaths[0], 30000);
    EXPECT_LE(deaths[0], 30000 + kStep);
    for (std::size_t i = 1; i < deaths.size(); ++i) {
        EXPECT_NEAR(deaths[i] - deaths[i - 1], 7500.0, 2.0 * kStep) << "death " << i;
    }
}

TEST_F(CoverArtEffectVertigoTest, NewCopiesStartAtHalfOpacityWhileLyricsAreOnScreen) {
    const struct {
        const char* what;
        int32_t lyricsHeight;
        double start;
    } cases[] = {{"without lyrics", 0, 1.0}, {"with lyrics on screen", 30, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VisualSharedStore::setValue(kLyricsTextureHeight, c.lyricsHeight);
        now = 0;
        coverArrived();
        EXPECT_DOUBLE_EQ(effect->getCopy(0)->getOpacityValue(), c.start);
        EXPECT_DOUBLE_EQ(effect->getCopy(0)->getScaleFactor(), 0.0);
        showUntil(15000);
        EXPECT_NEAR(effect->getCopy(0)->getOpacityValue(), c.start / 2.0, 1e-9);
        EXPECT_NEAR(magnification(0), 1.0, 1e-9) << "the fitted size halfway";
        ASSERT_EQ(effect->getNumberOfCopies(), 2u);
        // The successor, born a little after 7.5 s, on its own way from the same start.
        EXPECT_NEAR(effect->getCopy(1)->getOpacityValue(), c.start * (1.0 - magnification(1) / 2.0), 1e-9);
        EXPECT_GT(effect->getCopy(1)->getOpacityValue(), c.start * 0.74);
        actor.reset();
        VisualAnimationRegistry::dispose();
    }
}

TEST_F(CoverArtEffectVertigoTest, PausingPlaybackDoesNotSlowTheStream) {
    coverArrived();
    showUntil(1000);
    send(*actor, kAudioPlayPausedEvt);
    showUntil(15000);
    ASSERT_EQ(effect->getNumberOfCopies(), 2u);
    EXPECT_NEAR(magnification(0), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(effect->getCopy(0)->getOpacityValue(), 0.5);
    send(*actor, kAudioPlayResumedEvt);
    showUntil(22500);
    EXPECT_NEAR(magnification(0), 1.5, 1e-9);
}

TEST_F(CoverArtEffectVertigoTest, ShowingTheCoverAgainRestartsTheStreamWithASingleCopy) {
    coverArrived();
    showUntil(20000);
    ASSERT_EQ(effect->getNumberOfCopies(), 3u);
    send(*actor, kNoShowCoverArtMsg);
    EXPECT_EQ(actor->getState(), kVisActOff) << "hidden at once, without a fade";
    showUntil(21000);
    send(*actor, kShowCoverArtMsg);
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_EQ(effect->getNumberOfCopies(), 0u);
    showUntil(21100);
    ASSERT_EQ(effect->getNumberOfCopies(), 1u);
    EXPECT_DOUBLE_EQ(magnification(0), 0.0);
    EXPECT_DOUBLE_EQ(effect->getCopy(0)->getOpacityValue(), 1.0);
}

TEST_F(CoverArtEffectVertigoTest, LargerCopiesAreDrawnBehindSmallerOnes) {
    // Blue in the middle half of the cover, red around it: six pixels right of the centre the
    // smallest copy (16 pixels wide at 25 s) shows red, every larger one blue.
    std::vector<uint32_t> pixels(64 * 64, 0xFFFF0000u);
    for (uint32_t y = 16; y < 48; ++y) {
        for (uint32_t x = 16; x < 48; ++x) {
            pixels[y * 64 + x] = 0xFF0000FFu;
        }
    }
    ASSERT_TRUE(cover->initWithARGBPixelData(pixels.data(), 64, 64));
    coverArrived();
    showUntil(25000 - kStep);
    frameAt(25000);
    ASSERT_EQ(effect->getNumberOfCopies(), 4u);
    // Composited largest first: blue from the three larger copies, then the smallest in red over
    // them. (The other way round blue would prevail.)
    std::vector<std::pair<double, double>> sizesAndOpacities;
    for (std::size_t i = 0; i < 4; ++i) {
        sizesAndOpacities.emplace_back(magnification(i), effect->getCopy(i)->getOpacityValue());
    }
    std::sort(sizesAndOpacities.rbegin(), sizesAndOpacities.rend());
    double blue = 0.0;
    for (std::size_t i = 0; i + 1 < 4; ++i) {
        blue = sizesAndOpacities[i].second + blue * (1.0 - sizesAndOpacities[i].second);
    }
    const double smallest = sizesAndOpacities[3].second;
    ASSERT_GT(smallest, 0.9);
    drawActor(*actor);
    const RGBA expected = {static_cast<int>(std::lround(255 * smallest)), 0,
                           static_cast<int>(std::lround(255 * blue * (1.0 - smallest))), 255};
    EXPECT_TRUE(regionIs(85, 59, 87, 61, expected, kTolerance));
    // At the centre every copy shows blue.
    EXPECT_TRUE(regionIs(
        79, 59, 81, 61,
        {0, 0, static_cast<int>(std::lround(255 * (smallest + blue * (1.0 - smallest)))), 255}, kTolerance));
}

TEST_F(CoverArtEffectVertigoTest, SpawningAndSteadyFramesCreateNoTextures) {
    makeActor();
    deliverCover(*actor, *cover);
    const uint64_t before = VisualGraphics::getWorkCounters().texturesCreated;
    for (now = 0; now <= 40000; now += 250) {
        frameAt(now);
        drawActor(*actor);
    }
    EXPECT_GE(effect->getNumberOfCopies(), 3u);
    EXPECT_EQ(VisualGraphics::getWorkCounters().texturesCreated, before)
        << "every copy shares the cover's texture";
}
