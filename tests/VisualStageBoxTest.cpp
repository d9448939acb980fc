/*
 * Lays out content in a VisualStageBox and compares its edges, depth and vertices with positions
 * worked out by hand in stage units. The setters of content size, position, scaling and
 * magnification only mark the layout as out of date; the next getter works it out again and moves
 * the vertices that are placed relative to the box. Camera and canvas come from the asset that
 * owns the box, so the fixture builds a headless canvas first, then the asset. Vertex chains are
 * covered as well: their order, extremes, texture ranges, opacity and copies, and what happens
 * with an unknown chain or without an asset.
 */
#include "VisualStageBox.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Vertex.h"
#include "VisualAsset.h"
#include "VisualStagePosition.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using Vavavo::RGBAColor;
using Vavavo::Vertex;
using Vavavo::VertexChain;
using Vavavo::VisualAsset;
using Vavavo::VisualIdentifier;
using Vavavo::VisualStageBox;
using Vavavo::VisualStagePosition;

namespace {

// Half the stage is 640 / 480 = 4/3 wide, and content of half the canvas reaches half as far, 2/3.
// The tolerance allows only for rounding, not for an error of a fraction of a pixel.
constexpr double kTolerance = 1e-9;
constexpr double kFourThirds = 4.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;
// 10 pixels on the 640 x 480 canvas, in stage units (the camera spans 2.666... x 2).
constexpr double kTenPixels = 10.0 / 480.0 * 2.0;

// A 640 x 480 canvas and an asset whose fresh orthographic camera spans -1.333... to 1.333... by -1 to 1,
// near 0, far 10; the box is the asset's, so it has that camera and a depth of 10.
class VisualStageBoxTest : public HeadlessGraphicsFixture {
protected:
    // The canvas has to exist before the asset, whose camera takes its proportions. The box
    // belongs to the asset and is only borrowed here.
    void SetUp() override {
        startCanvas(640, 480);
        asset = std::make_unique<VisualAsset>();
        box = asset->getStageBox();
    }

    // Releases the asset while the graphics are still there, then the registry, and calls the base
    // class last. Overriding TearDown() replaces the base version, so it has to be called by hand.
    void TearDown() override {
        asset.reset();
        Vavavo::VisualAnimationRegistry::dispose();
        HeadlessGraphicsFixture::TearDown();
    }

    void setContent(uint32_t width, uint32_t height) {
        box->setContentPixelWidth(width);
        box->setContentPixelHeight(height);
    }

    ::testing::AssertionResult edgesAre(double left, double right, double top, double bottom) {
        // Reading the edges is also what makes the box lay itself out after a change, so no
        // separate update is needed before this check.
        const double found[] = {box->getLeftCoord(), box->getRightCoord(), box->getTopCoord(),
                                box->getBottomCoord()};
        const double expected[] = {left, right, top, bottom};
        // The first edge outside the tolerance ends the check, but the message names all four,
        // since a shifted box and a wrongly scaled one are told apart only by the whole set.
        for (int i = 0; i < 4; ++i) {
            if (std::abs(found[i] - expected[i]) > kTolerance) {
                return ::testing::AssertionFailure()
                       << "edges (left, right, top, bottom) are (" << found[0] << ", " << found[1] << ", "
                       << found[2] << ", " << found[3] << "), expected (" << left << ", " << right << ", "
                       << top << ", " << bottom << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VisualAsset> asset;
    // Valid only as long as asset lives.
    VisualStageBox* box = nullptr;
};

// One layout with its inputs and the expected edges in stage units. The y axis points up, so top
// is larger than bottom.
struct LayoutCase {
    const char* name;
    uint32_t contentWidth;
    uint32_t contentHeight;
    std::function<void(VisualStagePosition&)> position;
    int32_t scalingBehaviour;
    double magnification;
    double left, right, top, bottom;
};

// Stands for a row that leaves the position as constructed, which centres the box horizontally and
// vertically.
void defaults(VisualStagePosition&) {}

const RGBAColor kWhite(1.0, 1.0, 1.0, 1.0);

} // namespace

// The size in pixels is first turned into stage units, 480 pixels being 2 units, so 320 x 240
// becomes 4/3 x 1. The limits and the clip to the stage then change that size, and alignment,
// margins and offsets place it. Magnification works on the finished box and holds the aligned
// edges, or the centre if it is centred; at 2.0 it may therefore exceed the unscaled size without
// being clipped here.
TEST_F(VisualStageBoxTest, LaysOutContentByPositionLimitsAndMagnification) {
    const int32_t kDefault = Vavavo::kApplySizeLimits | Vavavo::kKeepAspectRatio;
    const LayoutCase cases[] = {
        {"half the canvas, centred", 320, 240, defaults, kDefault, 1.0, -kTwoThirds, kTwoThirds, 0.5, -0.5},
        {"magnification 0.5 about the centre", 320, 240, defaults, kDefault, 0.5, -kTwoThirds / 2,
         kTwoThirds / 2, 0.25, -0.25},
        {"magnification 2 about the centre", 320, 240, defaults, kDefault, 2.0, -2 * kTwoThirds,
         2 * kTwoThirds, 1.0, -1.0},
        {"left and top aligned with 10-pixel margins", 320, 240,
         [](VisualStagePosition& p) {
             // The margins push the box inwards from the aligned edges. The left edge is at -4/3 +
             // 0.0417, and with a width of 4/3 the right edge ends at 0.0417, just right of the
             // centre; top and bottom follow in the same way with a height of 1.
             p.horizontalAlignment = Vavavo::kLeftAligned;
             p.verticalAlignment = Vavavo::kTopAligned;
             p.topMargin = 10;
             p.leftMargin = 10;
         },
         kDefault, 1.0, -kFourThirds + kTenPixels, kTenPixels, 1.0 - kTenPixels, -kTenPixels},
        {"magnification keeps the top-left corner of a left and top aligned box", 320, 240,
         [](VisualStagePosition& p) {
             // The unscaled box runs from -4/3 to 0 and from 1 down to 0. Doubled with its
             // top-left corner fixed, it reaches exactly the far edges of the stage.
             p.horizontalAlignment = Vavavo::kLeftAligned;
             p.verticalAlignment = Vavavo::kTopAligned;
         },
         kDefault, 2.0, -kFourThirds, kFourThirds, 1.0, -1.0},
        {"magnification keeps the bottom-right corner of a right and bottom aligned box", 320, 240,
         [](VisualStagePosition& p) {
             // Halved, the box is 2/3 wide and 0.5 high. The right edge stays at 4/3 and the
             // bottom at -1, so only the left and top edges move.
             p.horizontalAlignment = Vavavo::kRightAligned;
             p.verticalAlignment = Vavavo::kBottomAligned;
         },
         kDefault, 0.5, kTwoThirds, kFourThirds, -0.5, -1.0},
        {"a 10 percent top margin is 0.2 stage units", 320, 240,
         [](VisualStagePosition& p) {
             p.verticalAlignment = Vavavo::kTopAligned;
             p.topMargin = 10;
             p.topMarginUnit = Vavavo::kPercent;
         },
         kDefault, 1.0, -kTwoThirds, kTwoThirds, 0.8, -0.2},
        {"right and bottom margins in pixels and percent", 320, 240,
         [](VisualStagePosition& p) {
             // The two units are mixed on purpose: 20 pixels are 0.0833 units, so the right edge
             // is at 1.25, while 20 percent of the height of 2 is 0.4, so the bottom is at -0.6.
             // The edges opposite follow from the size of 4/3 x 1.
             p.horizontalAlignment = Vavavo::kRightAligned;
             p.verticalAlignment = Vavavo::kBottomAligned;
             p.rightMargin = 20;
             p.bottomMargin = 20;
             p.bottomMarginUnit = Vavavo::kPercent;
         },
         kDefault, 1.0, kFourThirds - 2 * kTenPixels - kFourThirds, kFourThirds - 2 * kTenPixels, 0.4, -0.6},
        {"a middle-aligned box's top margin moves its top edge outwards", 320, 240,
         [](VisualStagePosition& p) { p.topMargin = 10; }, kDefault, 1.0, -kTwoThirds, kTwoThirds,
         0.5 + kTenPixels, -0.5},
        {"offsets move the laid-out box", 320, 240,
         [](VisualStagePosition& p) {
             // Offsets are in stage units and leave the size alone: 0.5 moves the box right, and
             // -0.25 moves it down, from 0.5 to 0.25 at the top.
             p.horizontalCoordOffset = 0.5;
             p.verticalCoordOffset = -0.25;
         },
         kDefault, 1.0, -kTwoThirds + 0.5, kTwoThirds + 0.5, 0.25, -0.75},
        {"content wider than the stage is clipped to it, height in proportion", 1280, 480, defaults, kDefault,
         1.0, -kFourThirds, kFourThirds, 0.5, -0.5},
        {"the clip keeps the minimum margins", 1280, 480,
         [](VisualStagePosition& p) {
             // 1280 pixels are 5.333 units wide. The two margins of 20 pixels take 0.1667 from the
             // stage's 2.667, and the remaining 2.5 is the width to clip to.
             p.minLeftMargin = 20;
             p.minRightMargin = 20;
         },
         // 2.5 wide within the margins; 2.5 / 5.333... of the natural height of 2.0.
         kDefault, 1.0, -1.25, 1.25, 0.46875, -0.46875},
        {"no content fills the stage", 0, 0, defaults, kDefault, 1.0, -kFourThirds, kFourThirds, 1.0, -1.0},
        {"no content fills the stage within left and bottom-aligned margins", 0, 0,
         [](VisualStagePosition& p) {
             // With a size of 0 x 0 there are no proportions to keep, so the box takes the stage
             // less its margins. All four margins count, though only the left and bottom edges are
             // aligned.
             p.horizontalAlignment = Vavavo::kLeftAligned;
             p.verticalAlignment = Vavavo::kBottomAligned;
             p.leftMargin = 10;
             p.rightMargin = 10;
             p.bottomMargin = 10;
             p.topMargin = 10;
         },
         kDefault, 1.0, -kFourThirds + kTenPixels, kFourThirds - kTenPixels, 1.0 - kTenPixels,
         -1.0 + kTenPixels},
        {"a maximum width in percent shrinks both sides", 640, 480,
         [](VisualStagePosition& p) {
             // Percentages refer to the stage, not to the content: 50 percent of 2.667 is 1.333.
             // The content was twice as wide, so the height is halved with it, from 2 to 1.
             p.maxWidth = 50;
             p.maxWidthUnit = Vavavo::kPercent;
         },
         kDefault, 1.0, -kTwoThirds, kTwoThirds, 0.5, -0.5},
        {"without keeping the aspect ratio a maximum width leaves the height", 640, 480,
         [](VisualStagePosition& p) {
             // The same limit as in the row before, but without kKeepAspectRatio: the width is
             // halved and the height remains 2.
             p.maxWidth = 50;
             p.maxWidthUnit = Vavavo::kPercent;
         },
         Vavavo::kApplySizeLimits, 1.0, -kTwoThirds, kTwoThirds, 1.0, -1.0},
        {"without size limits a maximum width does nothing", 640, 480,
         [](VisualStagePosition& p) {
             p.maxWidth = 50;
             p.maxWidthUnit = Vavavo::kPercent;
         },
         Vavavo::kNoScalingBehaviour, 1.0, -kFourThirds, kFourThirds, 1.0, -1.0},
        {"a minimum width in percent grows both sides", 320, 240,
         [](VisualStagePosition& p) {
             // 75 percent of the stage's width is 2, which is 1.5 times the natural 4/3, so the
             // height grows from 1 to 1.5.
             p.minWidth = 75;
             p.minWidthUnit = Vavavo::kPercent;
         },
         kDefault, 1.0, -1.0, 1.0, 0.75, -0.75},
        {"a limit that grows the box beyond the stage is clipped back", 320, 240,
         [](VisualStagePosition& p) {
             // The limit asks for a width of 4 and so a height of 3. The clip comes after the
             // limits and scales both by 2/3, back to 2.667 x 2; in the other order the box would
             // stay too large.
             p.minWidth = 150;
             p.minWidthUnit = Vavavo::kPercent;
         },
         kDefault, 1.0, -kFourThirds, kFourThirds, 1.0, -1.0},
        {"unless clipping to the stage is off", 320, 240,
         [](VisualStagePosition& p) {
             // The same limit with the clip switched off: 4 x 3 units from the top-left corner, so
             // the bottom ends at 1 - 3 = -2, below the stage.
             p.horizontalAlignment = Vavavo::kLeftAligned;
             p.verticalAlignment = Vavavo::kTopAligned;
             p.minWidth = 150;
             p.minWidthUnit = Vavavo::kPercent;
         },
         kDefault | Vavavo::kDoNotClipToStage, 1.0, -kFourThirds, -kFourThirds + 4.0, 1.0, -2.0},
        {"a maximum width in pixels shrinks a wider box to it", 320, 240,
         [](VisualStagePosition& p) { p.maxWidth = 160; }, kDefault, 1.0, -kTwoThirds / 2, kTwoThirds / 2,
         0.25, -0.25},
        {"a maximum width in pixels leaves a narrower box as it is", 100, 100,
         [](VisualStagePosition& p) { p.maxWidth = 160; }, kDefault, 1.0, -100.0 / 480, 100.0 / 480,
         100.0 / 480, -100.0 / 480},
        {"a minimum height in pixels grows a lower box to it", 2, 2,
         [](VisualStagePosition& p) {
             // 120 pixels are 0.5 units, and the square content becomes 0.5 wide as well. The
             // minimum width is set to 0 so that the height alone decides the growth.
             p.minWidth = 0;
             p.minHeight = 120;
         },
         kDefault, 1.0, -0.25, 0.25, 0.25, -0.25},
        {"the default minimum of five pixels leaves a larger box as it is", 320, 240, defaults, kDefault, 1.0,
         -kTwoThirds, kTwoThirds, 0.5, -0.5},
    };
    // All rows share one box. Each sets position, behaviour, magnification and content size anew,
    // so nothing of an earlier row remains; a row that left one out would depend on its place in
    // the table.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        VisualStagePosition position;
        c.position(position);
        box->setStagePosition(position);
        box->setScalingBehaviour(c.scalingBehaviour);
        box->setMagnification(c.magnification);
        setContent(c.contentWidth, c.contentHeight);
        EXPECT_TRUE(edgesAre(c.left, c.right, c.top, c.bottom));
        EXPECT_NEAR(box->getCoordWidth(), c.right - c.left, kTolerance);
        EXPECT_NEAR(box->getCoordHeight(), c.top - c.bottom, kTolerance);
        // The unscaled size is the one before magnification, so multiplying it must give the width
        // and height measured between the edges.
        EXPECT_NEAR(box->getUnscaledCoordWidth() * c.magnification, c.right - c.left, kTolerance);
        EXPECT_NEAR(box->getUnscaledCoordHeight() * c.magnification, c.top - c.bottom, kTolerance);
    }
}

// The box is 10 deep and magnification scales that depth about the aligned face. Front-aligned,
// the front stays at -0.01 and the back moves from -10.01 to -5.01; centred, both faces move
// towards 0; back-aligned, the back stays at -10 and the front moves to -5.
TEST_F(VisualStageBoxTest, DepthFollowsTheDepthAlignmentAndMagnification) {
    struct DepthCase {
        int32_t alignment;
        double magnification;
        double front, back;
    };
    const DepthCase cases[] = {
        {Vavavo::kFrontAligned, 1.0, -0.01, -10.01},
        {Vavavo::kFrontAligned, 0.5, -0.01, -5.01},
        {Vavavo::kDepthCenterAligned, 1.0, 5.0, -5.0},
        {Vavavo::kDepthCenterAligned, 0.5, 2.5, -2.5},
        // The back face on the far plane, behind the viewer's near plane like every other alignment.
        {Vavavo::kBackAligned, 1.0, 0.0, -10.0},
        {Vavavo::kBackAligned, 0.5, -5.0, -10.0},
    };
    setContent(320, 240);
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "alignment " << c.alignment << " magnification " << c.magnification);
        VisualStagePosition position;
        position.depthAlignment = c.alignment;
        box->setStagePosition(position);
        box->setMagnification(c.magnification);
        EXPECT_NEAR(box->getFrontPosition(), c.front, kTolerance);
        EXPECT_NEAR(box->getBackPosition(), c.back, kTolerance);
        // The depth is signed: it is back minus front, so -10 for the full depth. Code that
        // expects a positive length has to turn the sign.
        EXPECT_NEAR(box->getCoordDepth(), c.back - c.front, kTolerance);
    }
}

// createVertex() takes fractions of the box: x from the left edge, y from the bottom and z from
// the front. So (1, 0, 0.5) is the bottom-right corner at half depth, x = 2/3, y = -0.5 and z =
// -0.01 - 5 = -5.01. A Vertex built directly has stage coordinates and no tie to the box.
TEST_F(VisualStageBoxTest, RelativeVerticesFollowTheBoxAndAbsoluteOnesStay) {
    setContent(320, 240);
    const VisualIdentifier chainName;
    box->initializeVertexChain(chainName);
    box->addVertexToChain(chainName, box->createVertex(1.0, 0.0, 0.5, kWhite));
    box->addVertexToChain(chainName, new Vertex(0.3, 0.4, 0.0, kWhite));
    const VertexChain* chain = box->getVertexChain(chainName);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->size(), 2u);
    EXPECT_NEAR(chain->at(0)->x, kTwoThirds, kTolerance);
    EXPECT_NEAR(chain->at(0)->y, -0.5, kTolerance);
    EXPECT_NEAR(chain->at(0)->z, -5.01, kTolerance);

    VisualStagePosition position;
    position.horizontalAlignment = Vavavo::kLeftAligned;
    position.verticalAlignment = Vavavo::kTopAligned;
    box->setStagePosition(position);
    box->setMagnification(0.5);
    // The chain is asked for again because the setters above only mark the layout as out of date.
    // The box now starts at -4/3 and is 2/3 wide, 0.5 high and 5 deep. Its bottom is at 1 - 0.5 =
    // 0.5, and half its depth is at -0.01 - 2.5 = -2.51. The absolute vertex must not have moved.
    chain = box->getVertexChain(chainName);
    EXPECT_NEAR(chain->at(0)->x, -kFourThirds + kTwoThirds, kTolerance);
    EXPECT_NEAR(chain->at(0)->y, 0.5, kTolerance);
    EXPECT_NEAR(chain->at(0)->z, -2.51, kTolerance);
    EXPECT_DOUBLE_EQ(chain->at(1)->x, 0.3);
    EXPECT_DOUBLE_EQ(chain->at(1)->y, 0.4);
    EXPECT_DOUBLE_EQ(chain->at(1)->z, 0.0);
}

// The other asset has no content, so its box fills the stage and the vertex first lies at x = 4/3.
// On joining a chain the fractions (1, 1) count and not the coordinates already worked out, which
// puts it in this box's top-right corner.
TEST_F(VisualStageBoxTest, AVertexMadeByAnotherBoxIsPlacedRelativeToTheBoxItJoins) {
    setContent(320, 240);
    VisualAsset other;
    Vertex* vertex = other.getStageBox()->createVertex(1.0, 1.0, 0.0, kWhite);
    ASSERT_NEAR(vertex->x, kFourThirds, kTolerance);
    const VisualIdentifier chainName;
    box->initializeVertexChain(chainName);
    // Lays the box out before the vertex joins. With a valid layout no later pass is due that
    // would move the vertex, so adding it must place it.
    box->getTopCoord();
    box->addVertexToChain(chainName, vertex);
    EXPECT_NEAR(vertex->x, kTwoThirds, kTolerance);
    EXPECT_NEAR(vertex->y, 0.5, kTolerance);
}

TEST_F(VisualStageBoxTest, TheBoxAndItsVerticesFollowTheCanvasWhenTheAssetIsUpdated) {
    setContent(320, 240);
    const VisualIdentifier chainName;
    box->initializeVertexChain(chainName);
    box->addVertexToChain(chainName, box->createVertex(1.0, 0.0, 0.0, kWhite));
    ASSERT_TRUE(edgesAre(-kTwoThirds, kTwoThirds, 0.5, -0.5));

    // Resizing the canvas is not enough by itself here; the asset is updated so that its camera
    // takes the new proportions. On 640 x 640 both sides of the stage are 2 units, so 320 x 240
    // pixels become 1 x 0.75 and the edges lie at 0.5 and 0.375.
    resizeCanvas(640, 640);
    asset->updateCoords();
    EXPECT_TRUE(edgesAre(-0.5, 0.5, 0.375, -0.375));
    const VertexChain* chain = box->getVertexChain(chainName);
    EXPECT_NEAR(chain->at(0)->x, 0.5, kTolerance);
    EXPECT_NEAR(chain->at(0)->y, -0.375, kTolerance);
}

// Given without an image, s and t are used as they are. A vertex made without them gets 0 for both
// uses in drawing, but -1 as its relative value, which marks it as untextured; if the range
// counted it, the minimum would be -1 and not 0.25.
TEST_F(VisualStageBoxTest, TextureCoordinatesWithoutAnImageAreTheRelativeOnes) {
    const VisualIdentifier chainName;
    box->initializeVertexChain(chainName);
    box->addVertexToChain(chainName, box->createVertex(0.0, 1.0, 0.0, 0.25, 0.75, kWhite));
    box->addVertexToChain(chainName, box->createVertex(1.0, 1.0, 0.0, kWhite));
    const VertexChain* chain = box->getVertexChain(chainName);
    EXPECT_DOUBLE_EQ(chain->at(0)->s, 0.25);
    EXPECT_DOUBLE_EQ(chain->at(0)->t, 0.75);
    EXPECT_DOUBLE_EQ(chain->at(0)->relS, 0.25);
    EXPECT_DOUBLE_EQ(chain->at(0)->relT, 0.75);
    EXPECT_DOUBLE_EQ(chain->at(1)->s, 0.0);
    EXPECT_DOUBLE_EQ(chain->at(1)->relS, -1.0);
    EXPECT_DOUBLE_EQ(chain->at(1)->relT, -1.0);
    // Untextured vertices carry no relative texture coordinate and are not counted.
    EXPECT_DOUBLE_EQ(box->getMinRelS(), 0.25);
    EXPECT_DOUBLE_EQ(box->getMaxRelS(), 0.25);
    EXPECT_DOUBLE_EQ(box->getMinRelT(), 0.75);
    EXPECT_DOUBLE_EQ(box->getMaxRelT(), 0.75);
}

// An empty range starts the wrong way round, minimum 1 and maximum 0, so that the first coordinate
// between them can lower the one and raise the other. A caller has to expect a minimum above the
// maximum while no textured vertex exists.
TEST_F(VisualStageBoxTest, RelativeTextureRangeStartsFromOneAndZero) {
    EXPECT_DOUBLE_EQ(box->getMinRelS(), 1.0);
    EXPECT_DOUBLE_EQ(box->getMinRelT(), 1.0);
    EXPECT_DOUBLE_EQ(box->getMaxRelS(), 0.0);
    EXPECT_DOUBLE_EQ(box->getMaxRelT(), 0.0);
}

TEST_F(VisualStageBoxTest, ChainExtremesIncludeZero) {
    struct Case {
        double x1, y1, x2, y2;
        double top, left, bottom, right;
    };
    const Case cases[] = {
        {0.5, 0.25, 1.0, 0.75, 0.75, 0.0, 0.0, 1.0},
        {-0.5, -0.25, -1.0, -0.75, 0.0, -1.0, -0.75, 0.0},
        {-0.5, 0.25, 1.0, -0.75, 0.25, -0.5, -0.75, 1.0},
    };
    for (const Case& c : cases) {
        // A new identifier for each round gives each case a chain of its own, so the points of
        // earlier cases do not count.
        const VisualIdentifier chainName;
        box->initializeVertexChain(chainName);
        box->addVertexToChain(chainName, new Vertex(c.x1, c.y1, 0.0, kWhite));
        box->addVertexToChain(chainName, new Vertex(c.x2, c.y2, 0.0, kWhite));
        EXPECT_DOUBLE_EQ(box->getTopCoord(chainName), c.top);
        EXPECT_DOUBLE_EQ(box->getLeftCoord(chainName), c.left);
        EXPECT_DOUBLE_EQ(box->getBottomCoord(chainName), c.bottom);
        EXPECT_DOUBLE_EQ(box->getRightCoord(chainName), c.right);
    }
}

// Asking by an unknown identifier is reported and yields null or 0. An index beyond the chains is
// answered quietly: null for the chain, and the same identifier whatever the index. So two
// messages are expected, one from getVertexChain() and one from the lookup inside getTopCoord().
TEST_F(VisualStageBoxTest, AnUnknownChainIsReportedAndYieldsNothing) {
    LogCapture capture;
    const VisualIdentifier unknown;
    EXPECT_EQ(box->getVertexChain(unknown), nullptr);
    EXPECT_DOUBLE_EQ(box->getTopCoord(unknown), 0.0);
    EXPECT_EQ(box->getVertexChainAt(0), nullptr);
    EXPECT_EQ(box->getVertexChainIdentifierAt(0), box->getVertexChainIdentifierAt(5));
    if (LogCapture::isAvailable()) {
        const std::string expected =
            "unable to find vertex chain to return in file: ..\\..\\source\\VisualStageBox "
            "(line: 1179) [Vavavo::VisualStageBox::getVertexChain])";
        const auto texts = capture.texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], expected);
        EXPECT_EQ(texts[1], expected);
    }
}

// Identifiers are ordered by when they were made, and that order decides the index, not the order
// of initialisation: second is initialised first and still comes at index 1. An index is therefore
// not a stable handle once chains are added.
TEST_F(VisualStageBoxTest, ChainsAreKeptInIdentifierOrderAndReplacedByInitialisation) {
    const VisualIdentifier first;
    const VisualIdentifier second;
    box->initializeVertexChain(second);
    box->initializeVertexChain(first);
    box->addVertexToChain(second, box->createVertex(0.0, 0.0, 0.0, kWhite));
    box->addVertexToChain(second, box->createVertex(1.0, 0.0, 0.0, kWhite));
    ASSERT_EQ(box->getNumberOfVertexChains(), 2u);
    EXPECT_EQ(box->getVertexChainIdentifierAt(0), first);
    EXPECT_EQ(box->getVertexChainIdentifierAt(1), second);
    EXPECT_EQ(box->getVertexChainAt(1)->size(), 2u);

    // Initialising an existing chain drops its vertices without adding another chain. Pointers to
    // its old vertices must not be used after this.
    box->initializeVertexChain(second);
    EXPECT_EQ(box->getVertexChain(second)->size(), 0u);
    box->removeAllVertexChains();
    EXPECT_EQ(box->getNumberOfVertexChains(), 0u);
}

// The opacity is multiplied into all four channels, not alpha alone: 0.2, 0.4, 0.6 and 0.8 become
// 0.1, 0.2, 0.3 and 0.4. The result goes to the effective values while r keeps its 1.0, so a later
// opacity can start again from the unscaled colour.
TEST_F(VisualStageBoxTest, OpacityScalesTheEffectiveColoursOfEveryVertex) {
    const VisualIdentifier chainName;
    box->initializeVertexChain(chainName);
    box->addVertexToChain(chainName, box->createVertex(0.0, 0.0, 0.0, kWhite));
    box->addVertexToChain(chainName, box->createVertex(1.0, 0.0, 0.0, RGBAColor(0.2, 0.4, 0.6, 0.8)));
    box->setOpacityValue(0.5);
    const VertexChain* chain = box->getVertexChain(chainName);
    const RGBAColor& white = chain->at(0)->color;
    EXPECT_DOUBLE_EQ(white.effectiveR, 0.5);
    EXPECT_DOUBLE_EQ(white.effectiveG, 0.5);
    EXPECT_DOUBLE_EQ(white.effectiveB, 0.5);
    EXPECT_DOUBLE_EQ(white.effectiveA, 0.5);
    EXPECT_DOUBLE_EQ(white.r, 1.0);
    const RGBAColor& other = chain->at(1)->color;
    EXPECT_DOUBLE_EQ(other.effectiveR, 0.1);
    EXPECT_DOUBLE_EQ(other.effectiveG, 0.2);
    EXPECT_DOUBLE_EQ(other.effectiveB, 0.3);
    EXPECT_DOUBLE_EQ(other.effectiveA, 0.4);
}

// Setting a value that is already there must keep the layout valid, or a caller that sets it for
// every frame would force a layout each time. Adding a vertex or changing the opacity does not
// affect the edges and leaves it valid too. The rows work on one box in turn, so a "new" value has
// to differ from what earlier rows have left.
TEST_F(VisualStageBoxTest, SettersInvalidateOnlyOnChangeAndGettersLayOutAgain) {
    struct Case {
        const char* name;
        std::function<void(VisualStageBox&)> set;
        bool invalidates;
    };
    const VisualIdentifier chainName;
    const Case cases[] = {
        {"same content width", [](VisualStageBox& b) { b.setContentPixelWidth(b.getContentPixelWidth()); },
         false},
        {"new content width", [](VisualStageBox& b) { b.setContentPixelWidth(17); }, true},
        {"new content height", [](VisualStageBox& b) { b.setContentPixelHeight(17); }, true},
        {"same position", [](VisualStageBox& b) { b.setStagePosition(b.getStagePosition()); }, false},
        {"new position",
         [](VisualStageBox& b) {
             VisualStagePosition p = b.getStagePosition();
             p.topMargin += 1;
             b.setStagePosition(p);
         },
         true},
        {"same magnification", [](VisualStageBox& b) { b.setMagnification(b.getMagnification()); }, false},
        {"new magnification", [](VisualStageBox& b) { b.setMagnification(b.getMagnification() + 1); }, true},
        {"same behaviour", [](VisualStageBox& b) { b.setScalingBehaviour(b.getScalingBehaviour()); }, false},
        {"new behaviour", [](VisualStageBox& b) { b.setScalingBehaviour(Vavavo::kApplySizeLimits); }, true},
        {"new depth", [](VisualStageBox& b) { b.setCoordDepth(3.0); }, true},
        {"a vertex",
         [&](VisualStageBox& b) { b.addVertexToChain(chainName, b.createVertex(0, 0, 0, kWhite)); }, false},
        {"opacity", [](VisualStageBox& b) { b.setOpacityValue(0.5); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the box to a valid layout first; otherwise a setter that does nothing could not
        // be told from one that invalidates.
        box->getTopCoord();
        ASSERT_TRUE(box->getIsValid());
        c.set(*box);
        EXPECT_EQ(box->getIsValid(), !c.invalidates);
        // Any getter of the layout will do; this one shows that reading a width lays out the box
        // just as reading an edge does.
        box->getCoordWidth();
        EXPECT_TRUE(box->getIsValid());
    }
}

// The copy takes over the finished layout and is valid at once, but its chains must be new objects
// with new vertices. Moving a vertex of the copy to 99 and finding the source's still at 2/3 shows
// that not only the chain but also the vertices were copied; sharing them would let one box move
// the other's.
TEST_F(VisualStageBoxTest, ACopyHasItsOwnChainsAndTheSourcesLayout) {
    setContent(320, 240);
    const VisualIdentifier chainName;
    box->initializeVertexChain(chainName);
    box->addVertexToChain(chainName, box->createVertex(1.0, 1.0, 0.0, kWhite));
    box->getTopCoord();

    VisualStageBox copy(*box);
    EXPECT_TRUE(copy.getIsValid());
    EXPECT_DOUBLE_EQ(copy.getRightCoord(), box->getRightCoord());
    VertexChain* copied = copy.getVertexChain(chainName);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, box->getVertexChain(chainName));
    copied->at(0)->x = 99.0;
    EXPECT_NEAR(box->getVertexChain(chainName)->at(0)->x, kTwoThirds, kTolerance);
}

// Without an asset there is no camera to measure the stage with, so the construction is reported,
// the width stays 0 and the box stays invalid even after a getter was called. Chains can still be
// made and filled, so callers need no special path for such a box. The capture starts before the
// box is built, because the message comes from the constructor.
TEST(VisualStageBoxWithoutAssetTest, IsReportedAndStaysUnlaidWithoutFailing) {
    LogCapture capture;
    VisualStageBox box(nullptr);
    if (LogCapture::isAvailable()) {
        const auto texts = capture.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "ERR: assetRef == NULL in file: ..\\..\\source\\VisualStageBox (line: 74) "
                            "[Vavavo::VisualStageBox::VisualStageBox])");
    }
    box.setContentPixelWidth(100);
    EXPECT_DOUBLE_EQ(box.getCoordWidth(), 0.0);
    EXPECT_FALSE(box.getIsValid());
    const VisualIdentifier chainName;
    box.initializeVertexChain(chainName);
    box.addVertexToChain(chainName, box.createVertex(1.0, 1.0, 0.0, 0.5, 0.5, kWhite));
    EXPECT_EQ(box.getVertexChain(chainName)->size(), 1u);
}
