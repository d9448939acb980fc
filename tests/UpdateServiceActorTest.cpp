// The update notice on stage, drawn by the real render pass on a black 320 x 240 headless canvas with
// the clock stepped by hand in frames of 100 ms: 2 s fade-in, 15 s on, 2 s fade-out, then gone. The
// box is grey 0.3 blended over black (about 77 at full opacity); the text is yellow on it.
#include "Actors/UpdateServiceActor.h"
#include "TrackTextFixture.h"
#include "VisualActorCast.h"
#include "VisualCamera.h"
#include "VisualImage.h"
#include "VisualStageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// The box's grey at full opacity: 0.3 of 255.
constexpr double kFullBoxGrey = 0.3 * 255.0;
// Blending, rounding and the text's antialiased edges.
constexpr int kColorTolerance = 6;
constexpr int64_t kFrameInMS = 100;

} // namespace

class UpdateServiceActorTest : public TrackTextFixture {
protected:
    // What the pixels of the last frame show of the notice.
    struct Notice {
        uint32_t left = 0, right = 0, bottom = 0, top = 0; // the box in pixels, right and top exclusive
        uint32_t boxPixels = 0;                            // box only: grey, R = G = B
        uint32_t yellowPixels = 0;                         // text at full strength: R, G high, B low
        uint32_t strayPixels = 0;                          // inside the box, neither grey, yellow nor between
        uint32_t litOutside = 0;                           // anything not black outside the box
        double boxGrey = 0.0;                              // median of the box-only pixels
    };

    void SetUp() override {
        TrackTextFixture::SetUp();
        actor = &actorOnStage<UpdateServiceActor>("UPDATESERVICE");
    }

    // Render passes every 100 ms from the last one up to ms, as a host's pulses would come.
    void runUntil(int64_t ms) {
        for (int64_t t = now + kFrameInMS; t < ms; t += kFrameInMS) {
            renderAt(t);
        }
        renderAt(ms);
        now = ms;
    }

    Notice look() const {
        Notice notice;
        VisualStageBox* box = actor->getAsset().getStageBox();
        const VisualCamera& camera = actor->getAsset().getCamera();
        notice.left = graphics()->xCoordToPixel(box->getLeftCoord(), camera);
        notice.right = graphics()->xCoordToPixel(box->getRightCoord(), camera);
        notice.bottom = graphics()->yCoordToPixel(box->getBottomCoord(), camera);
        notice.top = graphics()->yCoordToPixel(box->getTopCoord(), camera);
        std::vector<int> greys;
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const RGBA p = pixel(x, y);
                // One pixel of slack at the box's edges, where rasterisation rounds.
                const bool inside =
                    x + 1 >= notice.left && x <= notice.right && y + 1 >= notice.bottom && y <= notice.top;
                const bool strictlyInside =
                    x > notice.left && x + 1 < notice.right && y > notice.bottom && y + 1 < notice.top;
                if (!inside) {
                    notice.litOutside += std::max({p[0], p[1], p[2]}) > kColorTolerance ? 1 : 0;
                    continue;
                }
                if (!strictlyInside) {
                    continue;
                }
                const bool redIsGreen = std::abs(p[0] - p[1]) <= kColorTolerance;
                if (redIsGreen && std::abs(p[0] - p[2]) <= kColorTolerance) {
                    ++notice.boxPixels;
                    greys.push_back(p[2]);
                } else if (redIsGreen && p[0] >= 200 && p[2] <= 40) {
                    ++notice.yellowPixels;
                } else if (!redIsGreen || p[2] > p[0] + kColorTolerance) {
                    ++notice.strayPixels;
                }
            }
        }
        if (!greys.empty()) {
            std::nth_element(greys.begin(), greys.begin() + greys.size() / 2, greys.end());
            notice.boxGrey = greys[greys.size() / 2];
        }
        return notice;
    }

    // Nothing but black.
    bool frameIsBlack() const {
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const RGBA p = pixel(x, y);
                if (std::max({p[0], p[1], p[2]}) > kColorTolerance) {
                    return false;
                }
            }
        }
        return true;
    }

    UpdateServiceActor* actor = nullptr;
    int64_t now = 0;
};

TEST_F(UpdateServiceActorTest, IsTheLastActorOfTheCastAndStartsUnseen) {
    const auto cast = VisualActorCast::createActors();
    ASSERT_EQ(cast.size(), 4u);
    EXPECT_STREQ(cast.back()->getName(), "UPDATESERVICE");
    ASSERT_NE(dynamic_cast<UpdateServiceActor*>(cast.back().get()), nullptr);
    EXPECT_EQ(cast.back()->getState(), kVisActNoShow);

    EXPECT_STREQ(actor->getName(), "UPDATESERVICE");
    EXPECT_EQ(actor->getState(), kVisActNoShow);
    ASSERT_TRUE(actor->getAsset().hasImage()) << "the notice text is rendered at construction";
    EXPECT_GT(actor->getAsset().getImage()->getHeight(), 40u) << "two lines at least";
    runUntil(3000);
    EXPECT_TRUE(frameIsBlack()) << "not shown until switched on";
}

TEST_F(UpdateServiceActorTest, FadesInStaysFifteenSecondsFadesOutAndStopsShowing) {
    runUntil(1000);
    actor->setState(kVisActOn);
    runUntil(1000);
    EXPECT_TRUE(frameIsBlack()) << "the fade-in starts from nothing";

    runUntil(3000);
    Notice notice = look();
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_EQ(notice.bottom, 0u) << "at the bottom";
    EXPECT_NEAR((notice.left + notice.right) / 2.0, kCanvasWidth / 2.0, 2.0) << "centred";
    EXPECT_GT(notice.top, 40u);
    EXPECT_LT(notice.top, kCanvasHeight);
    EXPECT_EQ(notice.litOutside, 0u) << "nothing outside the box";
    EXPECT_NEAR(notice.boxGrey, kFullBoxGrey, kColorTolerance) << "translucent grey box";
    const uint32_t area = (notice.right - notice.left) * (notice.top - notice.bottom);
    EXPECT_GT(notice.boxPixels, area / 3) << "mostly box";
    EXPECT_GT(notice.yellowPixels, 300u) << "yellow text";
    EXPECT_LT(notice.strayPixels, area / 50) << "no other colours";

    runUntil(17000);
    notice = look();
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_NEAR(notice.boxGrey, kFullBoxGrey, kColorTolerance) << "still fully on after 16 s";
    EXPECT_GT(notice.yellowPixels, 300u);

    runUntil(19000);
    notice = look();
    EXPECT_EQ(actor->getState(), kVisActOn);
    EXPECT_GT(notice.boxGrey, 0.2 * kFullBoxGrey) << "fading";
    EXPECT_LT(notice.boxGrey, 0.8 * kFullBoxGrey) << "fading";
    EXPECT_EQ(notice.yellowPixels, 0u) << "the text fades with the box";
    EXPECT_EQ(notice.litOutside, 0u);

    runUntil(20500);
    EXPECT_EQ(actor->getState(), kVisActNoShow) << "gone once the fade-out has ended";
    EXPECT_TRUE(frameIsBlack());
    runUntil(25000);
    EXPECT_EQ(actor->getState(), kVisActNoShow);
}

TEST_F(UpdateServiceActorTest, SwitchedOnAgainStartsOver) {
    actor->setState(kVisActOn);
    runUntil(10000);
    actor->setState(kVisActOn);
    runUntil(10000);
    EXPECT_TRUE(frameIsBlack()) << "from nothing again";
    runUntil(26000);
    EXPECT_EQ(actor->getState(), kVisActOn) << "the first run's end does not end the second";
    EXPECT_NEAR(look().boxGrey, kFullBoxGrey, kColorTolerance);
    runUntil(30000);
    EXPECT_EQ(actor->getState(), kVisActNoShow);
}

TEST_F(UpdateServiceActorTest, FollowsTheCanvasWhenItChangesShape) {
    actor->setState(kVisActOn);
    runUntil(3000);
    resizeCanvas(480, 200);
    runUntil(3100);
    const Notice notice = look();
    EXPECT_EQ(notice.bottom, 0u);
    EXPECT_NEAR((notice.left + notice.right) / 2.0, 240.0, 2.0);
    EXPECT_EQ(notice.litOutside, 0u);
    EXPECT_NEAR(notice.boxGrey, kFullBoxGrey, kColorTolerance);
}

TEST_F(UpdateServiceActorTest, HearsNothingAndHandlesWhatItIsGivenWithoutEffect) {
    VisualNotification notification;
    notification.setKey(kCanvasReshapeEvt);
    actor->handleNotification(notification);
    EXPECT_EQ(actor->getState(), kVisActNoShow);
    VisualStageControl::dispatchNotification(notification);
    EXPECT_EQ(actor->getState(), kVisActNoShow);
}

TEST_F(UpdateServiceActorTest, TheNoticeIsTwoLinesWithAMarginAtTheSizesTheHostOpensWith) {
    struct Size {
        uint32_t width;
        uint32_t height;
    };
    // The host's window and video sizes; a little wider than the demo's as well.
    const Size sizes[] = {{960, 540}, {1280, 720}, {1024, 576}};
    actor->setState(kVisActOn);
    int64_t at = 3000;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        resizeCanvas(size.width, size.height);
        runUntil(at);
        at += 200;
        const Notice notice = look();
        ASSERT_GT(notice.yellowPixels, 300u);
        EXPECT_EQ(notice.litOutside, 0u);
        EXPECT_LE(notice.right, size.width);
        // The text's rows and columns: yellowish (red and green well above blue), antialiased edges too.
        std::vector<bool> textRows(frame.height, false);
        uint32_t textLeft = frame.width, textRight = 0, textBottom = frame.height, textTop = 0;
        for (uint32_t y = notice.bottom; y < notice.top && y < frame.height; ++y) {
            for (uint32_t x = notice.left; x < notice.right && x < frame.width; ++x) {
                const RGBA p = pixel(x, y);
                if (p[0] > p[2] + 40 && p[1] > p[2] + 40) {
                    textRows[y] = true;
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x + 1);
                    textBottom = std::min(textBottom, y);
                    textTop = std::max(textTop, y + 1);
                }
            }
        }
        // Lines: runs of text rows, apart by at least three empty rows.
        int lines = 0;
        int emptyRun = 1000;
        for (uint32_t y = 0; y < frame.height; ++y) {
            if (textRows[y]) {
                lines += emptyRun >= 3 ? 1 : 0;
                emptyRun = 0;
            } else {
                ++emptyRun;
            }
        }
        EXPECT_EQ(lines, 2);
        // Room between the text and every edge of the box: 6 px at least (the glyphs' own side
        // bearings add to the margin on the left and right).
        EXPECT_GE(textLeft, notice.left + 6);
        EXPECT_LE(textRight + 6, notice.right);
        EXPECT_GE(textBottom, notice.bottom + 6);
        EXPECT_LE(textTop + 6, notice.top);
    }
}
