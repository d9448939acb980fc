/*
 * Checks VisualAsset from two sides: the numbers it reports (stage box, vertices, opacity, scale,
 * rotation, attached animations) on a 640 x 480 canvas, and the pixels it draws on a 64 x 48 one.
 * Both fixtures use the animation registry and a clock that moves only when a test sets it, so
 * animated values follow exactly from the elapsed milliseconds. An animation is attached at the
 * clock's present sample, and its later values reach the asset in the registry's pass, which
 * frameAt runs. The drawing tests clear to blue, draw, present and compare regions of the
 * resulting frame. Several tests guard identity and lifetime: copies and assigned assets run
 * animations of their own, and a destroyed asset must leave none behind.
 */
#include "VisualAsset.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationCluster.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualAnimationSequence.h"
#include "Tools/Timing/VisualTiming.h"
#include "Vertex.h"
#include "VisualCamera.h"
#include "VisualImage.h"
#include "VisualStageBox.h"
#include "VisualTextureContainer.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Vavavo::VertexChain;
using Vavavo::VisualAnimation;
using Vavavo::VisualAnimationCluster;
using Vavavo::VisualAnimationRegistry;
using Vavavo::VisualAnimationSequence;
using Vavavo::VisualAsset;
using Vavavo::VisualIdentifier;
using Vavavo::VisualImage;
using Vavavo::VisualStageBox;
using Vavavo::VisualStagePosition;
using Vavavo::VisualTiming;

namespace {

// For coordinates computed in doubles: wide enough for rounding, far too narrow for an error of a
// pixel (a pixel is 1/240 of a unit on the large canvas).
constexpr double kTolerance = 1e-9;
// Half the stage's width in stage units. It is the aspect ratio of both canvases used here, 640 /
// 480 and 64 / 48; a canvas of another shape would need another value.
constexpr double kFourThirds = 4.0 / 3.0;

// A solid image of width x height pixels of one premultiplied ARGB word.
std::unique_ptr<VisualImage> solidImage(uint32_t width, uint32_t height, uint32_t argb) {
    // The cast makes the product a size_t, so it is not computed in 32 bits. The vector dies on
    // return, so the image may not depend on this memory after the call below.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
    auto image = std::make_unique<VisualImage>();
    // A failure is reported but does not stop the test, since a fatal assertion cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), width, height));
    return image;
}

// A 640 x 480 canvas (unless a test starts another), the clock driven by hand and an empty registry.
class VisualAssetTest : public HeadlessGraphicsFixture {
protected:
    // The clock starts at 0 for each test, so an animation added before the first frame has its
    // start at 0 and the times in the tests are elapsed times as well.
    void SetUp() override {
        startCanvas(640, 480);
        VisualTiming::dispose();
        VisualTiming::setManualClock(true);
        at(0);
    }

    // The assets are locals of the test body and already destroyed here. The registry and the
    // clock are reached through static calls, so what a test left in them would otherwise be met
    // by the next test in the same process.
    void TearDown() override {
        VisualAnimationRegistry::dispose();
        VisualTiming::dispose();
        VisualTiming::setManualClock(false);
        HeadlessGraphicsFixture::TearDown();
    }

    // One frame at ms: the clock's sample, then the registry's pass.
    static void frameAt(int64_t ms) {
        // The time has to be set before the pass, which would otherwise work out its values for
        // the previous frame's time.
        at(ms);
        VisualAnimationRegistry::getInstance()->doAnimations();
    }

    // Moves the clock without running the animations, which is enough to fix the time from which
    // animations added next are counted.
    static void at(int64_t ms) {
        VisualTiming::setManualSampleInMS(ms);
        VisualTiming::update();
    }

    // An opacity animation that is not yet attached to an asset. Its value runs evenly: fade(1.0,
    // 0.0, 4000) added at 0 stands at 0.5 at 2000 ms.
    static VisualAnimation fade(double from, double to, uint32_t ms) {
        VisualAnimation animation(Vavavo::kAnimatedOpacity);
        animation.setStartValue(from, false);
        animation.setStopValue(to);
        animation.setDurationInMilliseconds(ms);
        return animation;
    }

    // The same for the scale factor: grow(0.5, 1.5, 1000) added at 0 gives 1.0 at 500 ms and 1.25
    // at 750 ms.
    static VisualAnimation grow(double from, double to, uint32_t ms) {
        VisualAnimation animation(Vavavo::kAnimatedSize);
        animation.setStartValue(from, false);
        animation.setStopValue(to);
        animation.setDurationInMilliseconds(ms);
        return animation;
    }

    // Asks the registry for one property after the other and stops at the first hit. The loop
    // counts through the enum's numeric values, so a property placed after kAnimatedRotation would
    // not be looked for until the bound is moved.
    static bool registryHoldsAnimationsOf(const VisualAsset& asset) {
        VisualAnimationRegistry* registry = VisualAnimationRegistry::getInstance();
        for (int property = Vavavo::kUndefinedAnimatedProperty; property <= Vavavo::kAnimatedRotation;
             ++property) {
            if (registry->getAnimation(asset.getIdentifier(),
                                       static_cast<Vavavo::AnimatedProperty>(property))) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

TEST_F(VisualAssetTest, ANewAssetIsOpaqueUnscaledUnturnedAndFillsTheStage) {
    VisualAsset asset;
    EXPECT_DOUBLE_EQ(asset.getOpacityValue(), 1.0);
    EXPECT_DOUBLE_EQ(asset.getScaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(asset.getRotationAngle(), 0.0);
    EXPECT_FALSE(asset.hasImage());
    EXPECT_EQ(asset.getImage(), nullptr);
    VisualStageBox* box = asset.getStageBox();
    EXPECT_NEAR(box->getLeftCoord(), -kFourThirds, kTolerance);
    EXPECT_NEAR(box->getRightCoord(), kFourThirds, kTolerance);
    EXPECT_NEAR(box->getTopCoord(), 1.0, kTolerance);
    EXPECT_NEAR(box->getBottomCoord(), -1.0, kTolerance);
    // Depth falls from front to back, so the difference is negative: the back lies 10 units behind
    // the front.
    EXPECT_NEAR(box->getBackPosition() - box->getFrontPosition(), -10.0, kTolerance);
    EXPECT_EQ(box->getNumberOfVertexChains(), 0u);
}

TEST_F(VisualAssetTest, AnImageGetsACentredQuadShowingOnlyItsPartOfTheTexture) {
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    ASSERT_TRUE(asset.hasImage());
    VisualStageBox* box = asset.getStageBox();
    // The box takes its size from the image's pixels: 300 of 640 columns of a stage 8/3 wide is
    // 1.25, and 200 of 480 rows of a stage 2 high is 5/6.
    EXPECT_NEAR(box->getCoordWidth(), 1.25, kTolerance);
    EXPECT_NEAR(box->getCoordHeight(), 5.0 / 6.0, kTolerance);
    EXPECT_NEAR(box->getLeftCoord() + box->getRightCoord(), 0.0, kTolerance);
    EXPECT_NEAR(box->getTopCoord() + box->getBottomCoord(), 0.0, kTolerance);

    ASSERT_EQ(box->getNumberOfVertexChains(), 1u);
    const VertexChain* chain = box->getVertexChain(asset.getVertexChainIdentifier());
    ASSERT_NE(chain, nullptr);
    // Fatal, because the loop below reads four entries by index.
    ASSERT_EQ(chain->size(), 4u);
    struct Corner {
        const char* name;
        double x, y, s, t;
    };
    // In the order the chain must hold them, counter-clockwise from the top left. The positions
    // are half the box's size, 1.25 / 2 and (5/6) / 2. The last two columns are the image's share
    // of a 512 x 256 texture, 300 / 512 = 0.5859375 and 200 / 256 = 0.78125; with 1.0 instead, the
    // unused rest of the texture would show.
    const Corner corners[] = {
        {"top-left", -0.625, 5.0 / 12.0, 0.0, 0.78125},
        {"bottom-left", -0.625, -5.0 / 12.0, 0.0, 0.0},
        {"bottom-right", 0.625, -5.0 / 12.0, 0.5859375, 0.0},
        {"top-right", 0.625, 5.0 / 12.0, 0.5859375, 0.78125},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(corners[i].name);
        const Vavavo::Vertex& v = *chain->at(i);
        EXPECT_NEAR(v.x, corners[i].x, kTolerance);
        EXPECT_NEAR(v.y, corners[i].y, kTolerance);
        EXPECT_NEAR(v.z, -0.01, kTolerance);
        EXPECT_DOUBLE_EQ(v.s, corners[i].s);
        EXPECT_DOUBLE_EQ(v.t, corners[i].t);
        EXPECT_DOUBLE_EQ(v.color.effectiveA, 1.0);
    }
}

TEST_F(VisualAssetTest, ASecondImageReplacesTheQuadInsteadOfAddingOne) {
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    asset.setImage(*solidImage(64, 64, 0xFF00FF00));
    // Fetched once and read again after the next setImage, so the asset has to keep the same box
    // when its image changes.
    VisualStageBox* box = asset.getStageBox();
    ASSERT_EQ(box->getNumberOfVertexChains(), 1u);
    EXPECT_EQ(box->getVertexChain(asset.getVertexChainIdentifier())->size(), 4u);
    EXPECT_EQ(asset.getImage()->getWidth(), 64u);
    // The size follows the new image: 64 of 480 rows of a stage 2 high.
    EXPECT_NEAR(box->getCoordHeight(), 64.0 / 480.0 * 2.0, kTolerance);

    // Its own image as the argument: copied before the old one goes.
    asset.setImage(*asset.getImage());
    EXPECT_EQ(asset.getImage()->getWidth(), 64u);
    EXPECT_EQ(box->getVertexChain(asset.getVertexChainIdentifier())->size(), 4u);
}

TEST_F(VisualAssetTest, RemovingTheImageKeepsTheQuadAndFillsTheStage) {
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    asset.removeImage();
    EXPECT_FALSE(asset.hasImage());
    VisualStageBox* box = asset.getStageBox();
    // An asset without an image can thus still own a chain, so the number of chains does not tell
    // whether there is an image. The box itself no longer takes its size from the 300 x 200
    // pixels.
    EXPECT_EQ(box->getNumberOfVertexChains(), 1u);
    EXPECT_NEAR(box->getCoordWidth(), 2 * kFourThirds, kTolerance);
    EXPECT_NEAR(box->getCoordHeight(), 2.0, kTolerance);
}

TEST_F(VisualAssetTest, OpacityReachesEveryVertexAlsoOfALaterImage) {
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    asset.setOpacityValue(0.5);
    EXPECT_DOUBLE_EQ(asset.getOpacityValue(), 0.5);
    for (const auto& vertex : *asset.getStageBox()->getVertexChain(asset.getVertexChainIdentifier())) {
        // The colour channels shrink together with the alpha, as premultiplied blending needs:
        // white at opacity 0.5 is 0.5 in each of the four.
        EXPECT_DOUBLE_EQ(vertex->color.effectiveR, 0.5);
        EXPECT_DOUBLE_EQ(vertex->color.effectiveG, 0.5);
        EXPECT_DOUBLE_EQ(vertex->color.effectiveB, 0.5);
        EXPECT_DOUBLE_EQ(vertex->color.effectiveA, 0.5);
    }
    // A quad built while the asset is invisible stays invisible.
    asset.setOpacityValue(0.0);
    asset.setImage(*solidImage(30, 20, 0xFFFFFFFF));
    for (const auto& vertex : *asset.getStageBox()->getVertexChain(asset.getVertexChainIdentifier())) {
        EXPECT_DOUBLE_EQ(vertex->color.effectiveA, 0.0);
        // Opacity goes into the effective value only. The vertex keeps its own 1.0 beside it, so
        // nothing is lost at opacity 0 and a later, higher opacity has something to multiply.
        EXPECT_DOUBLE_EQ(vertex->color.a, 1.0);
    }
}

TEST_F(VisualAssetTest, AScaleFactorOfTwoDoublesTheBoxAboutItsCentre) {
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    asset.setScaleFactor(2.0);
    EXPECT_DOUBLE_EQ(asset.getScaleFactor(), 2.0);
    VisualStageBox* box = asset.getStageBox();
    // The centre stays at 0, so each edge moves to twice its distance: 0.625 becomes 1.25 and 5/12
    // becomes 5/6.
    EXPECT_NEAR(box->getLeftCoord(), -1.25, kTolerance);
    EXPECT_NEAR(box->getRightCoord(), 1.25, kTolerance);
    EXPECT_NEAR(box->getTopCoord(), 5.0 / 6.0, kTolerance);
    EXPECT_NEAR(box->getBottomCoord(), -5.0 / 6.0, kTolerance);
    // The unscaled width does not take part, so that a later factor applies to the original size
    // and not on top of the present one.
    EXPECT_NEAR(box->getUnscaledCoordWidth(), 1.25, kTolerance);
}

TEST_F(VisualAssetTest, ReceiversDeliverTheirValueToTheProperty) {
    VisualAsset asset;
    // A rotation animation counts in full turns while the asset counts in degrees: 0.25 x 360 =
    // 90.
    VisualAsset::animateRotation(0.25, &asset);
    EXPECT_DOUBLE_EQ(asset.getRotationAngle(), 90.0);
    VisualAsset::animateOpacity(0.3, &asset);
    EXPECT_DOUBLE_EQ(asset.getOpacityValue(), 0.3);
    VisualAsset::animateScaleFactor(1.5, &asset);
    EXPECT_DOUBLE_EQ(asset.getScaleFactor(), 1.5);
    // The factor has to reach the stage box too, since that is where it changes the layout.
    EXPECT_DOUBLE_EQ(asset.getStageBox()->getMagnification(), 1.5);

    VisualStagePosition start;
    start.horizontalCoordOffset = -1.0;
    start.minWidth = 10.0;
    VisualStagePosition stop;
    stop.horizontalCoordOffset = 1.0;
    stop.minWidth = 30.0;
    stop.horizontalAlignment = Vavavo::kRightAligned;
    asset.setStartPosition(start);
    asset.setStopPosition(stop);
    // The value is the share of the way from start to stop: -1 + 0.75 x 2 = 0.5 for the offset and
    // 10 + 0.75 x 20 = 25 for the minimum width. An alignment has no values in between, so the
    // result stays centred although the stop position is right aligned.
    VisualAsset::animateLocation(0.75, &asset);
    const VisualStagePosition now = asset.getStagePosition();
    EXPECT_DOUBLE_EQ(now.horizontalCoordOffset, 0.5);
    EXPECT_DOUBLE_EQ(now.minWidth, 25.0);
    EXPECT_EQ(now.horizontalAlignment, Vavavo::kCenterAligned);

    // Without an asset a receiver does nothing.
    VisualAsset::animateOpacity(0.3, nullptr);
}

TEST_F(VisualAssetTest, PresentValuesAreTheOnesAnAnimationStartsFrom) {
    VisualAsset asset;
    asset.setOpacityValue(0.25);
    asset.setScaleFactor(1.5);
    asset.setRotationAngle(90.0);
    struct Case {
        Vavavo::AnimatedProperty property;
        double value;
        bool reported;
    };
    // Rotation comes back in turns, the unit its receiver takes, so 90 degrees reads 0.25. A
    // location has no single number to start from; like a value outside the enum, it gives 0 and a
    // log message. The first two rows also give 0, but silently.
    const Case cases[] = {
        {Vavavo::kUndefinedAnimatedProperty, 0.0, false},
        {Vavavo::kCustomAnimatedProperty, 0.0, false},
        {Vavavo::kAnimatedSize, 1.5, false},
        {Vavavo::kAnimatedOpacity, 0.25, false},
        {Vavavo::kAnimatedRotation, 0.25, false},
        {Vavavo::kAnimatedLocation, 0.0, true},
        {static_cast<Vavavo::AnimatedProperty>(9), 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.property));
        // One capture for each case, so that a message from one row is not counted in the next.
        LogCapture capture;
        EXPECT_DOUBLE_EQ(asset.getCurrentAnimationValueOfProperty(c.property), c.value);
        // The values are checked in any case, the messages only where they can be captured.
        if (LogCapture::isAvailable()) {
            const auto texts = capture.texts();
            if (c.reported) {
                ASSERT_EQ(texts.size(), 1u);
                // Compared as a whole, so a change to any part of the wording fails here.
                EXPECT_EQ(texts[0], "unknown AnimatedProperty " +
                                        std::to_string(static_cast<int>(c.property)) +
                                        " in file: ..\\..\\source\\VisualAsset (line: 552) "
                                        "[Vavavo::VisualAsset::getCurrentAnimationValueOfProperty])");
            } else {
                EXPECT_TRUE(texts.empty());
            }
        }
    }
}

TEST_F(VisualAssetTest, ResetLeavesAnEmptyInvisibleAssetWithoutAnimations) {
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    VisualStagePosition position;
    position.topMargin = 12.0;
    position.horizontalAlignment = Vavavo::kLeftAligned;
    asset.setStagePosition(position);
    VisualAnimation animation = grow(1.0, 2.0, 1000);
    asset.addAnimation(animation);
    // Makes sure there is something to remove; without it the last check would pass even if the
    // animation had never been registered.
    ASSERT_TRUE(registryHoldsAnimationsOf(asset));

    asset.reset();
    // Unlike a new asset, which starts at 1.0, a reset one is invisible until its opacity is set
    // again.
    EXPECT_DOUBLE_EQ(asset.getOpacityValue(), 0.0);
    EXPECT_FALSE(asset.hasImage());
    EXPECT_EQ(asset.getStagePosition(), VisualStagePosition());
    EXPECT_FALSE(registryHoldsAnimationsOf(asset));
}

// What a presenter makes of an asset (a scale, a turn, a shrink, a move, faces, a perspective) goes;
// the image, the opacity and its fade stay, and the asset lies where a fresh one with the image does.
TEST_F(VisualAssetTest, ResettingTheLayoutKeepsImageAndFadeAndDropsWhatPresentersChanged) {
    // Serves as the reference for the layout: it has the same image and canvas but none of the
    // changes made below.
    VisualAsset fresh;
    fresh.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    VisualAsset asset;
    asset.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    VisualStagePosition position;
    position.horizontalAlignment = Vavavo::kLeftAligned;
    position.depthAlignment = Vavavo::kDepthCenterAligned;
    asset.setStagePosition(position);
    asset.getStageBox()->setScalingBehaviour(Vavavo::kApplySizeLimits | Vavavo::kDoNotClipToStage);
    Vavavo::VisualCamera perspective;
    perspective.setPerspectiveProjection(3.0);
    asset.setCamera(perspective);
    asset.setScaleFactor(0.6);
    asset.setRotationAngle(30.0);
    // This takes the image's own quad away as well and leaves only a foreign chain in the box.
    // resetLayout therefore has to build the quad anew and drop the other one, not merely keep
    // what is there.
    asset.getStageBox()->removeAllVertexChains();
    const VisualIdentifier face;
    asset.getStageBox()->initializeVertexChain(face);
    VisualAnimation shrinking = grow(0.6, 0.0, 4000);
    VisualAnimation fading = fade(1.0, 0.0, 4000);
    asset.addAnimation(shrinking);
    asset.addAnimation(fading);
    VisualAnimation turning(Vavavo::kAnimatedRotation);
    turning.setStopValue(1.0);
    turning.setDurationInMilliseconds(4000);
    asset.addAnimation(turning);
    // Lets the three animations run for a quarter of their time, so that the reset meets values
    // already in motion: the scale has gone from 0.6 to 0.45.
    frameAt(1000);

    asset.resetLayout();
    // A frame after the reset shows whether a removed animation still writes: a surviving shrink
    // would have set the scale to 0.3. The fade was not restarted, so halfway through its 4000 ms
    // it stands at 0.5.
    frameAt(2000);
    EXPECT_DOUBLE_EQ(asset.getScaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(asset.getRotationAngle(), 0.0);
    EXPECT_EQ(asset.getAnimation(Vavavo::kAnimatedSize), nullptr);
    EXPECT_EQ(asset.getAnimation(Vavavo::kAnimatedRotation), nullptr);
    EXPECT_NE(asset.getAnimation(Vavavo::kAnimatedOpacity), nullptr) << "the fade goes on";
    EXPECT_NEAR(asset.getOpacityValue(), 0.5, 1e-6);
    ASSERT_TRUE(asset.hasImage());
    EXPECT_EQ(asset.getCamera().getProjectionMode(), Vavavo::kOrthographic);
    VisualStageBox* box = asset.getStageBox();
    VisualStageBox* freshBox = fresh.getStageBox();
    EXPECT_EQ(box->getScalingBehaviour(), freshBox->getScalingBehaviour());
    EXPECT_EQ(box->getNumberOfVertexChains(), 1u);
    ASSERT_NE(box->getVertexChain(asset.getVertexChainIdentifier()), nullptr);
    EXPECT_EQ(box->getVertexChain(asset.getVertexChainIdentifier())->size(), 4u);
    EXPECT_NEAR(box->getLeftCoord(), freshBox->getLeftCoord(), kTolerance);
    EXPECT_NEAR(box->getTopCoord(), freshBox->getTopCoord(), kTolerance);
    EXPECT_NEAR(box->getCoordWidth(), freshBox->getCoordWidth(), kTolerance);
    EXPECT_NEAR(box->getCoordHeight(), freshBox->getCoordHeight(), kTolerance);
    EXPECT_NEAR(box->getFrontPosition(), freshBox->getFrontPosition(), kTolerance);
}

TEST_F(VisualAssetTest, RemovingAnimationsOfOnePropertyLeavesTheOthers) {
    VisualAsset asset;
    VisualAnimation fading = fade(0.0, 1.0, 1000);
    VisualAnimation growing = grow(1.0, 2.0, 1000);
    asset.addAnimation(fading);
    asset.addAnimation(growing);
    ASSERT_NE(asset.getAnimation(Vavavo::kAnimatedOpacity), nullptr);
    asset.removeAnimations(Vavavo::kAnimatedOpacity);
    EXPECT_EQ(asset.getAnimation(Vavavo::kAnimatedOpacity), nullptr);
    EXPECT_NE(asset.getAnimation(Vavavo::kAnimatedSize), nullptr);
    // The undefined property is not a property without animations here: it also takes the size
    // animation that the previous call left.
    asset.removeAnimations(Vavavo::kUndefinedAnimatedProperty);
    EXPECT_EQ(asset.getAnimation(Vavavo::kAnimatedSize), nullptr);
}

TEST_F(VisualAssetTest, ACopyHasItsOwnIdentityContentAndAnimations) {
    VisualAsset source;
    source.setImage(*solidImage(300, 200, 0xFFFFFFFF));
    source.setOpacityValue(0.75);
    source.setScaleFactor(0.5);
    source.setRotationAngle(30.0);
    VisualAnimation growing = grow(0.5, 1.5, 1000);
    source.addAnimation(growing);

    // clone() returns a plain pointer to a new object, which the caller has to delete.
    std::unique_ptr<VisualAsset> copy(source.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getIdentifier(), source.getIdentifier());
    EXPECT_DOUBLE_EQ(copy->getOpacityValue(), 0.75);
    EXPECT_DOUBLE_EQ(copy->getRotationAngle(), 30.0);
    ASSERT_TRUE(copy->hasImage());
    EXPECT_NE(copy->getImage(), source.getImage());
    // Its own image, on the same texture: a copy costs no upload.
    EXPECT_EQ(copy->getImage()->getTextureContainer().getTextureName(),
              source.getImage()->getTextureContainer().getTextureName());
    // Only the asset's identity is new. The chain's identifier may be the same in both, because
    // each asset looks it up in its own box.
    EXPECT_EQ(copy->getVertexChainIdentifier(), source.getVertexChainIdentifier());
    EXPECT_NEAR(copy->getStageBox()->getCoordWidth(), source.getStageBox()->getCoordWidth(), kTolerance);

    // The copy's box lays out against the copy.
    VisualStagePosition left;
    left.horizontalAlignment = Vavavo::kLeftAligned;
    copy->setStagePosition(left);
    EXPECT_NEAR(copy->getStageBox()->getLeftCoord(), -kFourThirds, kTolerance);
    // The source has not moved: 1.25 wide at a scale of 0.5 is 0.625, so its centred left edge
    // lies at -0.3125.
    EXPECT_NEAR(source.getStageBox()->getLeftCoord(), -0.3125, kTolerance);

    // Both run their own size animation; each drives its own asset.
    ASSERT_NE(source.getAnimation(Vavavo::kAnimatedSize), nullptr);
    ASSERT_NE(copy->getAnimation(Vavavo::kAnimatedSize), nullptr);
    EXPECT_NE(source.getAnimation(Vavavo::kAnimatedSize), copy->getAnimation(Vavavo::kAnimatedSize));
    // If the copied animation still pointed at the source, it would drive the wrong asset and
    // outlive the copy.
    EXPECT_EQ(copy->getAnimation(Vavavo::kAnimatedSize)->getAnimatedAsset(), copy.get());
    EXPECT_EQ(source.getAnimation(Vavavo::kAnimatedSize)->getAnimatedAsset(), &source);
    frameAt(500);
    EXPECT_NEAR(source.getScaleFactor(), 1.0, 1e-9);
    // The copy is held only to having moved on from the 0.5 it was copied with, not to an exact
    // value.
    EXPECT_GT(copy->getScaleFactor(), 0.5);

    // Destroying the copy leaves the source's animation running.
    copy.reset();
    EXPECT_NE(source.getAnimation(Vavavo::kAnimatedSize), nullptr);
    frameAt(750);
    EXPECT_NEAR(source.getScaleFactor(), 1.25, 1e-9);
}

TEST_F(VisualAssetTest, AnAssignedAssetKeepsItsIdentityAndRunsCopiesOfTheSourcesAnimations) {
    VisualAsset source;
    VisualAnimation growing = grow(1.0, 2.0, 1000);
    source.addAnimation(growing);
    VisualAsset target;
    VisualAnimation fading = fade(0.0, 1.0, 1000);
    target.addAnimation(fading);
    // Held by value, so it still tells the identity from before the assignment.
    const VisualIdentifier targetIdentifier = target.getIdentifier();

    target = source;
    EXPECT_EQ(target.getIdentifier(), targetIdentifier);
    // The target's former animations go with its former content; a fade left running would change
    // the opacity just assigned.
    EXPECT_EQ(target.getAnimation(Vavavo::kAnimatedOpacity), nullptr);
    ASSERT_NE(target.getAnimation(Vavavo::kAnimatedSize), nullptr);
    EXPECT_EQ(target.getAnimation(Vavavo::kAnimatedSize)->getAnimatedAsset(), &target);
    EXPECT_NE(source.getAnimation(Vavavo::kAnimatedSize), nullptr);
}

TEST_F(VisualAssetTest, DestructionRemovesEveryAnimationThatDrivesTheAsset) {
    struct Case {
        const char* name;
        std::function<void(VisualAsset&)> attach;
    };
    // Four ways in which an animation can hang on an asset, up to two levels deep. The animations
    // and collections are locals that are gone when attach returns, so the registry must not
    // depend on them afterwards.
    const Case cases[] = {
        {"single animations",
         [](VisualAsset& a) {
             VisualAnimation fading = fade(0.0, 1.0, 1000);
             VisualAnimation growing = grow(1.0, 2.0, 1000);
             a.addAnimation(fading);
             a.addAnimation(growing);
         }},
        {"a cluster",
         [](VisualAsset& a) {
             VisualAnimationCluster cluster;
             VisualAnimation fading = fade(1.0, 0.0, 1000);
             VisualAnimation growing = grow(1.0, 2.0, 1000);
             cluster.addAnimation(fading);
             cluster.addAnimation(growing);
             a.addAnimation(cluster);
         }},
        {"a sequence",
         [](VisualAsset& a) {
             VisualAnimationSequence sequence;
             VisualAnimation fadeIn = fade(0.0, 1.0, 1000);
             VisualAnimation fadeOut = fade(1.0, 0.0, 1000);
             sequence.addAnimation(fadeIn);
             sequence.addAnimation(fadeOut);
             a.addAnimation(sequence);
         }},
        {"a sequence of clusters",
         [](VisualAsset& a) {
             VisualAnimationSequence sequence;
             VisualAnimationCluster cluster;
             VisualAnimation fading = fade(1.0, 0.0, 1000);
             VisualAnimation growing = grow(1.0, 2.0, 1000);
             cluster.addAnimation(fading);
             cluster.addAnimation(growing);
             sequence.addAnimation(cluster);
             // The same cluster twice, so the asset is driven by two steps of equal content that
             // both have to be found and removed.
             sequence.addAnimation(cluster);
             a.addAnimation(sequence);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = std::make_unique<VisualAsset>();
        c.attach(*asset);
        ASSERT_TRUE(registryHoldsAnimationsOf(*asset));
        frameAt(100);
        // Copied before the asset is freed, since the registry is asked for it afterwards.
        const VisualIdentifier identifier = asset->getIdentifier();
        asset.reset();
        VisualAnimationRegistry* registry = VisualAnimationRegistry::getInstance();
        for (int property = Vavavo::kUndefinedAnimatedProperty; property <= Vavavo::kAnimatedRotation;
             ++property) {
            EXPECT_EQ(registry->getAnimation(identifier, static_cast<Vavavo::AnimatedProperty>(property)),
                      nullptr);
        }
        // The pass must not reach the freed asset (the sanitizer builds would catch it).
        frameAt(600);
        // The frame at 600 falls within the first 1000 ms step; this one lies past the end of the
        // longest case, two steps of 1000 ms. Both an update and the ending of a leftover
        // animation would thus have had their turn.
        frameAt(5000);
    }
}

TEST_F(VisualAssetTest, DestructionRemovesAnAnimationOfTheAssetHeldInAForeignCollection) {
    auto asset = std::make_unique<VisualAsset>();
    VisualAnimation fading = fade(0.0, 1.0, 1000);
    fading.setAnimatedAsset(asset.get());
    VisualAnimationCluster cluster;
    cluster.addAnimation(fading);
    const VisualIdentifier owner;
    VisualAnimationRegistry* registry = VisualAnimationRegistry::getInstance();
    // Registered under the owner's identifier, not the asset's. A removal that searched only under
    // the asset's identifier would miss this animation, so the destructor has to go by the asset
    // an animation drives.
    registry->addAnimation(cluster, owner);
    frameAt(100);
    ASSERT_NE(registry->getCollectionAnimation(fading.getIdentifier()), nullptr);

    asset.reset();
    EXPECT_EQ(registry->getCollectionAnimation(fading.getIdentifier()), nullptr);
    frameAt(600);
    frameAt(5000);
}

// A 32 x 24 image on a 64 x 48 canvas covers columns 16 ... 47 and rows 12 ... 35.
class VisualAssetDrawingTest : public VisualAssetTest {
protected:
    // The base SetUp is not called, because it would start the 640 x 480 canvas. Its clock steps
    // are repeated instead, so a step added there has to be added here too; TearDown is inherited.
    void SetUp() override {
        startCanvas(64, 48);
        VisualTiming::dispose();
        VisualTiming::setManualClock(true);
        at(0);
    }

    // A blue canvas, then the asset through its own camera.
    const Frame& drawOnBlue(VisualAsset& asset) {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Starts from a clean matrix, so that the picture depends on this asset alone and not on
        // what was drawn before.
        graphics()->resetModelViewMatrix();
        asset.draw();
        return present();
    }

    static constexpr RGBA kBlue = {0, 0, 255, 255};
    // Edge pixels mix with the transparent texels beyond the image (linear filtering) and are skipped: the
    // regions stay two pixels inside or outside the box. Tolerance 3 covers rounding of 8-bit blending.
    static constexpr int kTolerance8Bit = 3;
};

TEST_F(VisualAssetDrawingTest, HalfOpacityShowsTheImageAtHalfStrengthOverWhatIsBehind) {
    VisualAsset asset;
    asset.setImage(*solidImage(32, 24, 0xFFFF0000));
    asset.setOpacityValue(0.5);
    drawOnBlue(asset);
    // Premultiplied: 0.5 x red + (1 - 0.5) x blue.
    EXPECT_TRUE(regionIs(18, 14, 46, 34, {128, 0, 128, 255}, kTolerance8Bit));
    // Four strips around the image, each leaving out the two pixels next to its edge: columns 0 to
    // 13 and 50 to 63, rows 0 to 9 and 38 to 47.
    EXPECT_TRUE(regionIs(0, 0, 64, 10, kBlue, kTolerance8Bit));
    EXPECT_TRUE(regionIs(0, 38, 64, 48, kBlue, kTolerance8Bit));
    EXPECT_TRUE(regionIs(0, 0, 14, 48, kBlue, kTolerance8Bit));
    EXPECT_TRUE(regionIs(50, 0, 64, 48, kBlue, kTolerance8Bit));

    asset.setOpacityValue(1.0);
    drawOnBlue(asset);
    EXPECT_TRUE(regionIs(18, 14, 46, 34, {255, 0, 0, 255}, kTolerance8Bit));
}

TEST_F(VisualAssetDrawingTest, ARotationDoesNotCarryOverToTheNextDrawing) {
    VisualAsset turned;
    turned.setImage(*solidImage(32, 24, 0xFFFF0000));
    turned.setRotationAngle(60.0);
    VisualAsset plain;
    plain.setImage(*solidImage(32, 24, 0xFF00FF00));
    // These steps are written out instead of calling drawOnBlue for each asset, because that would
    // reset the matrix between the two drawings and hide a rotation left over from the first.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    graphics()->resetModelViewMatrix();
    turned.draw();
    plain.draw();
    present();
    // The plain asset covers its full, unturned box (turned by 60 degrees it would be half as wide).
    EXPECT_TRUE(regionIs(18, 14, 46, 34, {0, 255, 0, 255}, kTolerance8Bit));
}

TEST_F(VisualAssetDrawingTest, AnAssetWithoutImageDrawsTheOutlineOfItsChains) {
    VisualAsset asset;
    const VisualIdentifier outline;
    VisualStageBox* box = asset.getStageBox();
    box->initializeVertexChain(outline);
    const Vavavo::RGBAColor white(1.0, 1.0, 1.0, 1.0);
    // The vertices are given as fractions of the box, which without an image is the whole stage:
    // 0.25 and 0.75 put the outline at columns 16 and 48 and rows 12 and 36.
    box->addVertexToChain(outline, box->createVertex(0.25, 0.75, 0.0, white));
    box->addVertexToChain(outline, box->createVertex(0.25, 0.25, 0.0, white));
    box->addVertexToChain(outline, box->createVertex(0.75, 0.25, 0.0, white));
    box->addVertexToChain(outline, box->createVertex(0.75, 0.75, 0.0, white));
    drawOnBlue(asset);
    // Inside the outline the canvas shows; the outline itself is drawn white somewhere on its left edge.
    EXPECT_TRUE(regionIs(20, 16, 44, 32, kBlue, kTolerance8Bit));
    // Looks two columns to either side of column 16, where the line may fall after rounding. A
    // line one pixel wide gives about one hit in each of the 20 rows, so more than 10 proves an
    // edge and not a stray dot. Only red and green are tested, as blue is full in the background
    // too.
    int whiteOnLeftEdge = 0;
    for (uint32_t y = 14; y < 34; ++y) {
        for (uint32_t x = 14; x < 19; ++x) {
            whiteOnLeftEdge += pixel(x, y)[0] > 200 && pixel(x, y)[1] > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(whiteOnLeftEdge, 10);
}

TEST_F(VisualAssetDrawingTest, ALocationAnimationMovesTheAssetAcrossFrames) {
    VisualAsset asset;
    asset.setImage(*solidImage(16, 16, 0xFFFF0000));
    VisualStagePosition start;
    start.horizontalAlignment = Vavavo::kLeftAligned;
    // A copy of the start, so the two differ in nothing but the offset set below.
    VisualStagePosition stop = start;
    // One stage unit is 24 pixels on this canvas (the camera spans -1.333... to 1.333... over 64).
    stop.horizontalCoordOffset = 1.0;
    VisualAnimation move(Vavavo::kAnimatedLocation);
    move.setStartPosition(start, false);
    move.setStopPosition(stop);
    move.setDurationInMilliseconds(1000);
    asset.addAnimation(move);

    struct Step {
        int64_t ms;
        double offset;
        uint32_t leftPixel;
    };
    // The offset grows evenly over 1000 ms and the pixel is 24 times the offset: 0.25 gives 6, 0.5
    // gives 12 and 1.0 gives 24.
    const Step steps[] = {{0, 0.0, 0}, {250, 0.25, 6}, {500, 0.5, 12}, {1000, 1.0, 24}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        // No pass runs for the first row, so it checks that adding the animation has already put
        // the asset, centred until then, at the start position.
        if (step.ms > 0) {
            frameAt(step.ms);
        }
        EXPECT_NEAR(asset.getStagePosition().horizontalCoordOffset, step.offset, 1e-9);
        EXPECT_NEAR(asset.getStageBox()->getLeftCoord(), -kFourThirds + step.offset, 1e-9);
        drawOnBlue(asset);
        EXPECT_TRUE(
            regionIs(step.leftPixel + 2, 18, step.leftPixel + 14, 30, {255, 0, 0, 255}, kTolerance8Bit));
        // Checks that the place the asset has left is blue again. The condition also keeps the
        // unsigned subtraction from wrapping: 0 - 1 would be a huge right edge.
        if (step.leftPixel >= 2) {
            EXPECT_TRUE(regionIs(0, 18, step.leftPixel - 1, 30, kBlue, kTolerance8Bit));
        }
    }
    // The pass is over: the animation died on its end value.
    EXPECT_EQ(asset.getAnimation(Vavavo::kAnimatedLocation), nullptr);
    // One more frame after the end: the asset stays where it arrived and does not fall back to its
    // start.
    frameAt(1500);
    EXPECT_NEAR(asset.getStagePosition().horizontalCoordOffset, 1.0, 1e-9);
}
