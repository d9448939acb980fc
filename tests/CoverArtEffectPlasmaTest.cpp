#include "Actions/CoverArt/CoverArtEffectPlasma.h"

#include "CoverArtEffectFixture.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualCamera.h"
#include "VisualImageHistogram.h"
#include "VisualNotificationQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Vavavo;

namespace {

// A cover-art actor showing its cover through the Plasma. Histograms are counted on worker threads;
// the tests wait for them and hand the notifications they posted to the actor, as the render pass
// does.
class CoverArtEffectPlasmaTest : public CoverArtEffectFixture<CoverArtEffectPlasma> {
protected:
    static constexpr uint32_t kRed = 0xFFFC0000u;
    static constexpr uint32_t kGreen = 0xFF00FC00u;
    static constexpr uint32_t kBlue = 0xFF0000FCu;
    static constexpr uint32_t kYellow = 0xFFFCFC00u;

    void SetUp() override {
        CoverArtEffectFixture<CoverArtEffectPlasma>::SetUp();
        setPreference(kCoverArtEffectPref, "Plasma");
        takeNotifications();
    }

    void TearDown() override {
        VisualThreadingManager::dispose();
        takeNotifications();
        CoverArtEffectFixture<CoverArtEffectPlasma>::TearDown();
    }

    // 64 x 64 pixels: the upper topRows rows in one colour, the others in another. The counted sample
    // (32 x 32) keeps the split when topRows is even.
    static std::unique_ptr<VisualImage> splitCover(uint32_t top, uint32_t bottom, uint32_t topRows) {
        std::vector<uint32_t> pixels(64 * 64, bottom);
        std::fill(pixels.end() - static_cast<std::ptrdiff_t>(topRows * 64), pixels.end(), top);
        auto image = std::make_unique<VisualImage>();
        EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), 64, 64));
        return image;
    }

    // Every notification that arrived, in order.
    static std::vector<VisualNotification> takeNotifications() {
        std::vector<VisualNotification> notifications;
        VisualNotificationQueue::moveIncoming();
        while (VisualNotificationQueue::size() != 0) {
            notifications.push_back(VisualNotificationQueue::pop());
        }
        return notifications;
    }

    // Waits for the histogram workers and lets the actor handle what they posted.
    void deliverHistograms() {
        ASSERT_TRUE(VisualThreadingManager::waitForRunningThreads(20000));
        VisualThreadingManager::reapFinishedThreads();
        for (VisualNotification& notification : takeNotifications()) {
            if (notification.getKey() == kImageHistogramCompletedMsg) {
                actor->handleNotification(notification);
            }
        }
    }

    // The colours of the bars, left to right.
    std::vector<uint32_t> barColours() const {
        std::vector<uint32_t> colours;
        for (const VertexChain& bar : effect->getBars()) {
            const RGBAColor& c = bar.at(0)->color;
            colours.push_back(0xFF000000u | static_cast<uint32_t>(std::lround(c.r * 255)) << 16 |
                              static_cast<uint32_t>(std::lround(c.g * 255)) << 8 |
                              static_cast<uint32_t>(std::lround(c.b * 255)));
        }
        return colours;
    }
};

} // namespace

TEST_F(CoverArtEffectPlasmaTest, WithinAColumnTheLowestCellLeansOnePointZeroFiveBoxWidthsRightOfTheTop) {
    makeActor();
    const std::unique_ptr<VisualImage> cover = twoToneCover();
    deliverCover(*actor, *cover);
    VisualStageBox& box = *effect->getPlasmaAsset().getStageBox();
    ASSERT_EQ(box.getNumberOfVertexChains(), 400u);
    const VisualCamera camera;
    EXPECT_NEAR(box.getCoordWidth(), camera.getCoordWidth(), 1e-9) << "the grid spans the canvas";
    EXPECT_NEAR(box.getCoordHeight(), camera.getCoordHeight(), 1e-9);
    for (int column = 0; column < 20; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        // Chains in the order made: column by column, top to bottom.
        const VertexChain* top = box.getVertexChainAt(static_cast<size_t>(column) * 20);
        const VertexChain* lowest = box.getVertexChainAt(static_cast<size_t>(column) * 20 + 19);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(lowest, nullptr);
        ASSERT_EQ(top->size(), 4u);
        const double left = column * 0.05;
        EXPECT_NEAR(top->at(0)->relX, left, 1e-9);
        EXPECT_NEAR(top->at(0)->relY, 1.0, 1e-9);
        EXPECT_NEAR(top->at(3)->relX, left + 0.05, 1e-9);
        EXPECT_NEAR(top->at(1)->relX, left + 0.005, 1e-9);
        EXPECT_NEAR(lowest->at(1)->relX, left + 1.05, 1e-9);
        EXPECT_NEAR(lowest->at(1)->relY, 0.0, 1e-9);
        EXPECT_NEAR(lowest->at(2)->relX, left + 1.10, 1e-9);
        EXPECT_NEAR(lowest->at(1)->x - top->at(0)->x, 1.05 * box.getCoordWidth(), 1e-9);
        // The texture is not sheared: each cell shows its own square of the cover.
        EXPECT_NEAR(lowest->at(1)->relS, left, 1e-9);
        EXPECT_NEAR(lowest->at(1)->relT, 0.0, 1e-9);
        EXPECT_NEAR(top->at(3)->relS, left + 0.05, 1e-9);
    }
}

TEST_F(CoverArtEffectPlasmaTest, TheBarsShowTheHistogramInItsColoursSixPixelsWidePerPercentOverTheGrid) {
    // 1000 pixels are the narrowest canvas on which all 600 pixels of bars (60 % of its width) keep
    // 6 pixels per percent; a quarter of the cover red, three quarters green.
    resizeCanvas(1000, 120);
    makeActor();
    const std::unique_ptr<VisualImage> cover = splitCover(kRed, kGreen, 16);
    deliverCover(*actor, *cover);
    deliverHistograms();
    ASSERT_EQ(barColours(), (std::vector<uint32_t>{kGreen, kRed}));
    drawActor(*actor);
    const RGBA green = {0, 252, 0, 255};
    const RGBA red = {252, 0, 0, 255};
    EXPECT_TRUE(regionIs(0, 0, 449, 120, green, 1)) << "75 % make 450 pixels, over the full height";
    EXPECT_TRUE(regionIs(451, 0, 599, 120, red, 1)) << "25 % make 150 pixels";
    // Beyond the bars the grid shows the cover.
    const RGBA beyond = pixel(620, 100);
    EXPECT_GT(beyond[0] + beyond[1], 100);
}

// A window made narrow and tall after the bars came: they are laid out again for its shape, from its
// left edge over its full height and at most 60 % of its width.
TEST_F(CoverArtEffectPlasmaTest, TheBarsFitACanvasReshapedAfterTheyCame) {
    resizeCanvas(1000, 120);
    makeActor();
    const std::unique_ptr<VisualImage> cover = splitCover(kRed, kGreen, 16);
    deliverCover(*actor, *cover);
    deliverHistograms();
    ASSERT_EQ(barColours(), (std::vector<uint32_t>{kGreen, kRed}));
    resizeCanvas(120, 200);
    send(*actor, kCanvasReshapeEvt);
    drawActor(*actor);
    const RGBA green = {0, 252, 0, 255};
    const RGBA red = {252, 0, 0, 255};
    // 0.72 pixels per percent: 54 pixels of green, then 18 of red.
    EXPECT_TRUE(regionIs(0, 0, 52, 200, green, 1)) << "75 % of 72 pixels, over the full height";
    EXPECT_TRUE(regionIs(55, 0, 70, 200, red, 1)) << "25 % of 72 pixels";
    const RGBA beyond = pixel(100, 100);
    EXPECT_GT(beyond[0] + beyond[1], 100) << "the grid shows the cover beyond the bars";
}

TEST_F(CoverArtEffectPlasmaTest, ABarOfLessThanASixthOfAPercentHasNoWidthButKeepsItsPlace) {
    // Wide enough for 6 pixels per percent; one stage unit is still 60 pixels.
    resizeCanvas(1000, 120);
    makeActor();
    Histogram entries(3);
    entries[0] = {0xFF102030u, 500, 50.0};
    entries[1] = {0xFF405060u, 1, 0.1};
    entries[2] = {0x80FFFFFFu, 300, 30.0};
    VisualImageHistogram histogram(std::make_shared<const Histogram>(entries), VisualIdentifier());
    effect->handleMessage(kHistogramMessage, &histogram);
    const std::vector<VertexChain>& bars = effect->getBars();
    ASSERT_EQ(bars.size(), 3u);
    const VisualCamera camera;
    const double unit = 1.0 / 60.0; // one pixel on the 1000 x 120 canvas
    const double expectedLeft[] = {camera.getLeftCoord(), camera.getLeftCoord() + 300 * unit,
                                   camera.getLeftCoord() + 300 * unit};
    const double expectedRight[] = {expectedLeft[1], expectedLeft[1], expectedLeft[1] + 180 * unit};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("bar " + std::to_string(i));
        ASSERT_EQ(bars[i].size(), 4u);
        EXPECT_NEAR(bars[i].at(0)->x, expectedLeft[i], 1e-9);
        EXPECT_NEAR(bars[i].at(1)->x, expectedRight[i], 1e-9);
        EXPECT_NEAR(bars[i].at(2)->x, expectedRight[i], 1e-9);
        EXPECT_NEAR(bars[i].at(3)->x, expectedLeft[i], 1e-9);
        EXPECT_DOUBLE_EQ(bars[i].at(0)->y, camera.getBottomCoord());
        EXPECT_DOUBLE_EQ(bars[i].at(2)->y, camera.getTopCoord());
    }
    EXPECT_DOUBLE_EQ(bars[2].at(0)->color.a, 128.0 / 255.0);
    EXPECT_DOUBLE_EQ(bars[2].at(0)->color.effectiveR, 1.0);
    EXPECT_DOUBLE_EQ(bars[0].at(0)->color.effectiveG, 0x20 / 255.0);

    // The next histogram replaces the bars.
    VisualImageHistogram single(std::make_shared<const Histogram>(Histogram{{kBlue, 10, 100.0}}),
                                VisualIdentifier());
    effect->handleMessage(kHistogramMessage, &single);
    EXPECT_EQ(barColours(), std::vector<uint32_t>{kBlue});
    // Other messages, and a histogram message without a histogram, change nothing.
    effect->handleMessage(kReflectionOnMessage, &histogram);
    effect->handleMessage(kHistogramMessage, nullptr);
    EXPECT_EQ(barColours(), std::vector<uint32_t>{kBlue});
}

TEST_F(CoverArtEffectPlasmaTest, ACoverReplacedWhileItsHistogramIsCountedEndsWithTheBarsOfTheNewCover) {
    makeActor();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::unique_ptr<VisualImage> first = splitCover(kRed, kGreen, 16);
        const std::unique_ptr<VisualImage> second = splitCover(kBlue, kYellow, 16);
        deliverCover(*actor, *first);
        // The first cover goes at once, with its worker still counting (or its result queued): by a
        // new track, or by a cover that simply takes its place.
        if (round % 2 == 0) {
            send(*actor, kAudioPlayTrackChangedEvt);
        }
        deliverCover(*actor, *second);
        deliverHistograms();
        EXPECT_EQ(barColours(), (std::vector<uint32_t>{kYellow, kBlue}));
    }
}

TEST_F(CoverArtEffectPlasmaTest, AHistogramThatArrivesAfterItsImageWasDeletedIsStillShown) {
    makeActor();
    const std::unique_ptr<VisualImage> first = splitCover(kRed, kGreen, 16);
    deliverCover(*actor, *first);
    ASSERT_TRUE(VisualThreadingManager::waitForRunningThreads(20000));
    std::vector<VisualNotification> waiting = takeNotifications();
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_EQ(waiting[0].getKey(), kImageHistogramCompletedMsg);
    EXPECT_EQ(waiting[0].getPointer(), nullptr) << "nothing that could dangle";
    const auto* carried = dynamic_cast<const VisualImageHistogram*>(waiting[0].getObject());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->getImageIdentifier(), first->getIdentifier());

    // While the notification waits, the track changes and the next cover replaces every copy of the
    // first one.
    send(*actor, kAudioPlayTrackChangedEvt);
    const std::unique_ptr<VisualImage> second = splitCover(kBlue, kYellow, 16);
    deliverCover(*actor, *second);
    actor->handleNotification(waiting[0]);
    EXPECT_EQ(barColours(), (std::vector<uint32_t>{kGreen, kRed}))
        << "a late histogram is built all the same";

    deliverHistograms();
    EXPECT_EQ(barColours(), (std::vector<uint32_t>{kYellow, kBlue}));

    // Another effect ignores histograms.
    sendEffectName(*actor, "None");
    actor->handleNotification(waiting[0]);
    EXPECT_EQ(actor->getEffect()->getType(), kNoneEffect);
}
