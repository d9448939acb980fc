/*
 * Computes where a box of content lies on the stage seen by an asset's camera, and places the
 * vertices of its named chains inside it. Setters only mark the box invalid; the next coordinate
 * or chain lookup runs the layout, which works out size and edges, applies the magnification and
 * then places the vertices. Vertices keep relative positions, from which their absolute ones are
 * recomputed on each layout. Camera and canvas are read only during a layout, so after a change
 * there a valid box needs update(). Without an asset no layout takes place and the getters return
 * the values held so far.
 */
#include "VisualStageBox.h"

#include "Tools/VisualErrorHandling.h"
#include "Vertex.h"
#include "VisualAsset.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualImage.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualStageBox";
// Marks a relative coordinate that is not in use. The comparison is exact, so -1.0 cannot serve as
// a real relative position.
constexpr double kUnset = -1.0;

/// Whole pixels of a margin or limit, as the pixel conversion takes them (up to 65535, sign kept).
double wholePixels(double value) {
    // Rounding works on the magnitude, so it goes towards zero: -12.7 becomes -12, where a plain
    // floor would give -13. A value of 70000 is cut to 65535.
    const double magnitude = std::min(std::floor(std::fabs(value)), 65535.0);
    return value < 0.0 ? -magnitude : magnitude;
}

} // namespace

// A null asset is logged but accepted; the box can be given one later through setAssetRef() and is
// not laid out until then.
VisualStageBox::VisualStageBox(VisualAsset* asset) : assetRef(asset) {
    if (asset == nullptr) {
        VisualErrorHandling::writeLogFormat("ERR: assetRef == NULL in file: %s (line: %d) [%s])", kSourcePath,
                                            74, "Vavavo::VisualStageBox::VisualStageBox");
    }
}

VisualStageBox::VisualStageBox(const VisualStageBox& other) {
    *this = other;
}

VisualStageBox& VisualStageBox::operator=(const VisualStageBox& other) {
    if (this == &other) {
        return *this;
    }
    // The copies are gathered in a local map and swapped in afterwards, so the old chains are
    // freed when that map goes out of scope. A chain whose copy cannot be allocated is left out.
    // The validity flag is copied along with the edges, so the copy of a valid box needs no layout
    // of its own.
    ChainMap chains;
    for (const auto& entry : other.vertexChains) {
        std::unique_ptr<VertexChain> chain(new (std::nothrow) VertexChain(*entry.second));
        if (chain) {
            chains.emplace(entry.first, std::move(chain));
        }
    }
    vertexChains.swap(chains);
    assetRef = other.assetRef;
    isValid = other.isValid;
    topCoord = other.topCoord;
    leftCoord = other.leftCoord;
    bottomCoord = other.bottomCoord;
    rightCoord = other.rightCoord;
    frontPosition = other.frontPosition;
    backPosition = other.backPosition;
    coordWidth = other.coordWidth;
    unscaledCoordWidth = other.unscaledCoordWidth;
    coordHeight = other.coordHeight;
    unscaledCoordHeight = other.unscaledCoordHeight;
    coordDepth = other.coordDepth;
    unscaledCoordDepth = other.unscaledCoordDepth;
    contentPixelWidth = other.contentPixelWidth;
    contentPixelHeight = other.contentPixelHeight;
    stagePosition = other.stagePosition;
    scalingBehaviour = other.scalingBehaviour;
    magnification = other.magnification;
    emptyIdentifier = other.emptyIdentifier;
    return *this;
}

VisualStageBox::~VisualStageBox() = default;

void VisualStageBox::setAssetRef(VisualAsset* asset) {
    if (assetRef != asset) {
        assetRef = asset;
        invalidate();
    }
}

void VisualStageBox::setContentPixelWidth(uint32_t width) {
    if (contentPixelWidth != width) {
        contentPixelWidth = width;
        invalidate();
    }
}

void VisualStageBox::setContentPixelHeight(uint32_t height) {
    if (contentPixelHeight != height) {
        contentPixelHeight = height;
        invalidate();
    }
}

// Unlike width and height, the depth is an input: the layout reads unscaledCoordDepth and does not
// write it, whereas the unscaled width and height are overwritten there.
void VisualStageBox::setCoordDepth(double depth) {
    if (unscaledCoordDepth != depth || coordDepth != depth) {
        unscaledCoordDepth = depth;
        coordDepth = depth;
        invalidate();
    }
}

void VisualStageBox::setStagePosition(const VisualStagePosition& position) {
    if (stagePosition != position) {
        stagePosition = position;
        invalidate();
    }
}

void VisualStageBox::setScalingBehaviour(int32_t behaviour) {
    if (scalingBehaviour != behaviour) {
        scalingBehaviour = behaviour;
        invalidate();
    }
}

void VisualStageBox::setMagnification(double value) {
    if (magnification != value) {
        magnification = value;
        invalidate();
    }
}

void VisualStageBox::update() {
    // Invalidating first means that a box without an asset does not go on passing for valid with
    // an outdated layout.
    invalidate();
    if (assetRef == nullptr) {
        // Without an asset there is no camera to lay out against; the box stays invalid.
        return;
    }
    layout(assetRef->getCamera());
}

void VisualStageBox::updateIfInvalid() {
    if (!isValid) {
        update();
    }
}

// Turns a margin into stage units and keeps its sign. Percentages refer to the whole stage width,
// so 5 percent of a stage 4 units wide is 0.2; pixels are cut to whole ones before the conversion.
// An unknown unit counts as no margin.
double VisualStageBox::measureHorizontal(double value, int32_t unit, const VisualCamera& camera) const {
    if (value == 0.0) {
        return 0.0;
    }
    if (unit == kPercent) {
        return value / 100.0 * camera.getCoordWidth();
    }
    if (unit == kPixel) {
        return VisualGraphics::getInstance()->xPixelToCoord(wholePixels(value), camera);
    }
    return 0.0;
}

double VisualStageBox::measureVertical(double value, int32_t unit, const VisualCamera& camera) const {
    if (value == 0.0) {
        return 0.0;
    }
    if (unit == kPercent) {
        return value / 100.0 * camera.getCoordHeight();
    }
    if (unit == kPixel) {
        return VisualGraphics::getInstance()->yPixelToCoord(wholePixels(value), camera);
    }
    return 0.0;
}

// The aspect flag has no effect on its own. Without the size limit flag, shrinking one side in the
// layout leaves the other side as it is.
bool VisualStageBox::keepsAspectRatio() const {
    return (scalingBehaviour & kApplySizeLimits) != 0 && (scalingBehaviour & kKeepAspectRatio) != 0;
}

// The steps build on one another: natural size, shrinking to the stage, filling when there is no
// content, size limits, distances by alignment, edges, offsets, magnification and at last the
// vertices. The size has to be final before the alignment, which derives the distances from it.
void VisualStageBox::layout(const VisualCamera& camera) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    const PixelSize canvas = graphics->getCanvasSize();
    const double stageWidth = camera.getCoordWidth();
    const double stageHeight = camera.getCoordHeight();
    const VisualStagePosition& position = stagePosition;
    const bool keepAspect = keepsAspectRatio();

    // The other dimension follows a changed one when the aspect ratio is kept.
    auto scaleOtherSide = [keepAspect](double newSide, double oldSide, double& otherSide) {
        // With the aspect ratio kept, a side going from 4 to 2 takes the other from 3 to 1.5. The
        // check on oldSide avoids a division by zero when there was no content to scale from.
        if (keepAspect && oldSide > 0.0) {
            otherSide = newSide / oldSide * otherSide;
        }
    };

    // Natural size of the content.
    double width =
        canvas.width > 0 ? contentPixelWidth / static_cast<double>(canvas.width) * stageWidth : 0.0;
    // The pixel size is taken as a share of the canvas: 540 pixels on a canvas 1080 high and a
    // stage 2 units high give 1.0. An empty canvas gives 0, which counts as no content further
    // down.
    double height =
        canvas.height > 0 ? contentPixelHeight / static_cast<double>(canvas.height) * stageHeight : 0.0;

    const double top = measureVertical(position.topMargin, position.topMarginUnit, camera);
    const double left = measureHorizontal(position.leftMargin, position.leftMarginUnit, camera);
    const double bottom = measureVertical(position.bottomMargin, position.bottomMarginUnit, camera);
    const double right = measureHorizontal(position.rightMargin, position.rightMarginUnit, camera);
    const double minTop = measureVertical(position.minTopMargin, position.minTopMarginUnit, camera);
    const double minLeft = measureHorizontal(position.minLeftMargin, position.minLeftMarginUnit, camera);
    const double minBottom = measureVertical(position.minBottomMargin, position.minBottomMarginUnit, camera);
    const double minRight = measureHorizontal(position.minRightMargin, position.minRightMarginUnit, camera);

    // Negative margins do not enlarge the box in the size calculation, so they count as zero here.
    // The alignment further down reads the signed values instead.
    double usedLeft = std::max(left, 0.0);
    double usedRight = std::max(right, 0.0);
    double usedTop = std::max(top, 0.0);
    double usedBottom = std::max(bottom, 0.0);

    // Content larger than the stage within the minimum margins is shrunk to fit.
    if (stageWidth - minRight - minLeft < width) {
        const double old = width;
        // With a stage 4 wide and minimum margins of 0.5 on each side, a width of 5 becomes 3, and
        // a height of 2 becomes 1.2 if the aspect ratio is kept. The minimum margins replace the
        // wished ones from here on.
        width = stageWidth - minRight - minLeft;
        scaleOtherSide(width, old, height);
        usedLeft = minLeft;
        usedRight = minRight;
    }
    // This check sees the height as the width step left it. If it shrinks the height as well, a
    // kept aspect ratio reduces the width by the same factor, so the width still fits.
    if (stageHeight - minTop - minBottom < height) {
        const double old = height;
        height = stageHeight - minTop - minBottom;
        scaleOtherSide(height, old, width);
        usedTop = minTop;
        usedBottom = minBottom;
    }

    // No content: the box fills the stage within the margins.
    if (width == 0.0) {
        // The used margins are the minimum ones if the shrinking above applied, otherwise the
        // wished ones without their negative part. Width and height are filled separately, so a
        // box can have its natural width and still fill the height.
        width = stageWidth - usedLeft - usedRight;
    }
    if (height == 0.0) {
        height = stageHeight - usedTop - usedBottom;
    }

    if ((scalingBehaviour & kApplySizeLimits) != 0) {
        // A limit that applied leaves room for the margins, as long as some width remains.
        auto fitWidthToMargins = [&](double old) {
            // Which margins are taken off depends on the width the limit produced. On a stage 4
            // wide with minimum margins of 0.25 and used margins of 0.5 per side, a width of 3.8
            // exceeds 3.5 and loses 0.5, while a width of 3 loses 1.
            const double margins =
                stageWidth - (minLeft + minRight) < width ? minLeft + minRight : usedLeft + usedRight;
            // If the margins would use up the whole width, the limit's width stands as it is;
            // otherwise the box would end up with a zero or negative width.
            if (width - margins > 0.0) {
                width -= margins;
            }
            // old must be the width from before the limit, because the height still matches that
            // one. Scaling in a single step covers both the limit and the margins.
            scaleOtherSide(width, old, height);
        };
        auto fitHeightToMargins = [&](double old) {
            // The same choice as for the width, with the top and bottom margins.
            const double margins =
                stageHeight - (minTop + minBottom) < height ? minTop + minBottom : usedTop + usedBottom;
            if (height - margins > 0.0) {
                height -= margins;
            }
            scaleOtherSide(height, old, width);
        };
        // Pixel limits compare the box's own length in pixels.
        const double pixelsPerWidth = stageWidth != 0.0 ? canvas.width / stageWidth : 0.0;
        const double pixelsPerHeight = stageHeight != 0.0 ? canvas.height / stageHeight : 0.0;

        // Limits of zero or less count as not set. The minimums come before the maximums, so a
        // maximum also checks a size that a minimum has just raised. With a kept aspect ratio,
        // each limit that applies changes the other side too, which the later checks then see.
        if (position.minWidth > 0.0) {
            const double old = width;
            bool applied = false;
            // A width of 1 on a stage of 4 is 25 percent; with a minimum of 50 percent it is
            // raised to 2 before the margins are taken off.
            if (position.minWidthUnit == kPercent && width / stageWidth * 100.0 < position.minWidth) {
                width = position.minWidth / 100.0 * stageWidth;
                applied = true;
            } else if (position.minWidthUnit == kPixel && width * pixelsPerWidth < position.minWidth) {
                width = graphics->xPixelToCoord(position.minWidth, camera);
                applied = true;
            }
            if (applied) {
                fitWidthToMargins(old);
            }
        }
        if (position.minHeight > 0.0) {
            const double old = height;
            bool applied = false;
            if (position.minHeightUnit == kPercent && height / stageHeight * 100.0 < position.minHeight) {
                height = position.minHeight / 100.0 * stageHeight;
                applied = true;
            } else if (position.minHeightUnit == kPixel && height * pixelsPerHeight < position.minHeight) {
                height = graphics->yPixelToCoord(position.minHeight, camera);
                applied = true;
            }
            if (applied) {
                fitHeightToMargins(old);
            }
        }
        if (position.maxWidth > 0.0) {
            const double old = width;
            bool applied = false;
            // The maximum is compared as a share of the stage as well: a width of 3 on a stage of
            // 4 is 75 percent, so a maximum of 50 percent brings it to 2.
            if (position.maxWidthUnit == kPercent && position.maxWidth < width / stageWidth * 100.0) {
                width = position.maxWidth / 100.0 * stageWidth;
                applied = true;
            } else if (position.maxWidthUnit == kPixel && width * pixelsPerWidth > position.maxWidth) {
                width = graphics->xPixelToCoord(position.maxWidth, camera);
                applied = true;
            }
            if (applied) {
                fitWidthToMargins(old);
            }
        }
        if (position.maxHeight > 0.0) {
            const double old = height;
            bool applied = false;
            if (position.maxHeightUnit == kPercent && position.maxHeight < height / stageHeight * 100.0) {
                height = position.maxHeight / 100.0 * stageHeight;
                applied = true;
            } else if (position.maxHeightUnit == kPixel && height * pixelsPerHeight > position.maxHeight) {
                height = graphics->yPixelToCoord(position.maxHeight, camera);
                applied = true;
            }
            if (applied) {
                fitHeightToMargins(old);
            }
        }
        // A minimum limit can push the box beyond the stage again, so the size is cut once more to
        // what the minimum margins leave. kDoNotClipToStage lets the box stay larger.
        if ((scalingBehaviour & kDoNotClipToStage) == 0) {
            if (stageWidth - (minLeft + minRight) < width) {
                const double old = width;
                width = stageWidth - (minLeft + minRight);
                scaleOtherSide(width, old, height);
            }
            if (stageHeight - (minTop + minBottom) < height) {
                const double old = height;
                height = stageHeight - (minTop + minBottom);
                scaleOtherSide(height, old, width);
            }
        }
    }

    // Distances of the box from the top (fromTop) and bottom (fromBottom) edge of the stage.
    double fromTop = 0.0;
    double fromBottom = 0.0;
    // A box aligned to the top or bottom needs only that one distance; the other stays 0 and goes
    // unused, since the opposite edge follows from the height. A centred box needs both.
    switch (position.verticalAlignment) {
    case kTopAligned:
        fromTop = std::max(top, minTop);
        break;
    case kMiddleAligned:
        // Half the stage less half the height centres the box: a stage of 2 and a height of 1 give
        // 0.5 on both sides when there are no margins. The minimum margins are the lower bounds of
        // the two distances.
        fromTop = std::max(minTop, stageHeight / 2.0 - height / 2.0 - top);
        fromBottom = std::max(minBottom, stageHeight / 2.0 - height / 2.0 - bottom);
        // A box reaching into the minimum bottom margin is set on that margin, and the top takes
        // what is left. With a stage of 2, a height of 1.7 and a minimum of 0.2, 0.8 is below
        // 0.85, so the bottom distance is 0.2 and the top distance 0.1.
        if (stageHeight / 2.0 - minBottom <= height / 2.0) {
            fromBottom = minBottom;
            fromTop = stageHeight - (fromBottom + height);
            if (fromTop + height + fromBottom > stageHeight) {
                fromTop = minTop;
                const double old = height;
                height = stageHeight - fromTop - fromBottom;
                scaleOtherSide(height, old, width);
            }
        }
        break;
    case kBottomAligned:
        fromBottom = std::max(bottom, minBottom);
        break;
    default:
        break;
    }

    double fromLeft = 0.0;
    double fromRight = 0.0;
    switch (position.horizontalAlignment) {
    case kLeftAligned:
        fromLeft = std::max(left, minLeft);
        break;
    case kCenterAligned:
        fromLeft = std::max(minLeft, stageWidth / 2.0 - width / 2.0 - left);
        fromRight = std::max(minRight, stageWidth / 2.0 - width / 2.0 - right);
        // The horizontal counterpart: a box that reaches the minimum right margin is placed
        // against it, and the left distance takes the rest.
        if (stageWidth / 2.0 - minRight <= width / 2.0) {
            fromRight = minRight;
            fromLeft = stageWidth - (fromRight + width);
            if (fromLeft + width + fromRight > stageWidth) {
                fromLeft = minLeft;
                const double old = width;
                width = stageWidth - fromLeft - fromRight;
                scaleOtherSide(width, old, height);
            }
        }
        break;
    case kRightAligned:
        fromRight = std::max(right, minRight);
        break;
    default:
        break;
    }

    // With left or right alignment one edge is anchored and the width gives the other. A centred
    // box takes both edges from their distances, so different margins on the two sides change its
    // width as well.
    switch (position.horizontalAlignment) {
    case kLeftAligned:
        leftCoord = camera.getLeftCoord() + fromLeft;
        rightCoord = leftCoord + width;
        break;
    case kCenterAligned:
        leftCoord = camera.getLeftCoord() + fromLeft;
        rightCoord = camera.getRightCoord() - fromRight;
        break;
    case kRightAligned:
        rightCoord = camera.getRightCoord() - fromRight;
        leftCoord = rightCoord - width;
        break;
    default:
        leftCoord = 0.0;
        rightCoord = 0.0;
        break;
    }
    switch (position.verticalAlignment) {
    case kTopAligned:
        // y grows upwards, so a distance from the top is subtracted and one from the bottom is
        // added. A camera top of 1, a distance of 0.1 and a height of 0.5 put the edges at 0.9 and
        // 0.4.
        topCoord = camera.getTopCoord() - fromTop;
        bottomCoord = topCoord - height;
        break;
    case kMiddleAligned:
        topCoord = camera.getTopCoord() - fromTop;
        bottomCoord = camera.getBottomCoord() + fromBottom;
        break;
    case kBottomAligned:
        bottomCoord = camera.getBottomCoord() + fromBottom;
        topCoord = bottomCoord + height;
        break;
    default:
        topCoord = 0.0;
        bottomCoord = 0.0;
        break;
    }
    // The depth positions ignore the margins and rest only on the camera's planes or on z = 0. An
    // unknown alignment keeps the positions held before.
    switch (position.depthAlignment) {
    case kFrontAligned:
        // Just behind the near plane, so that the front face is not clipped.
        frontPosition = -(camera.getNearPos() + 0.01);
        backPosition = frontPosition - unscaledCoordDepth;
        break;
    case kDepthCenterAligned:
        frontPosition = unscaledCoordDepth / 2.0;
        backPosition = -unscaledCoordDepth / 2.0;
        break;
    case kBackAligned:
        // The back face on the far plane, which lies at -far on the z axis (z grows towards the viewer).
        backPosition = -camera.getFarPos();
        frontPosition = backPosition + unscaledCoordDepth;
        break;
    default:
        break;
    }

    // Measured from the edges rather than taken from width and height, because a centred box can
    // differ from those. This must precede the magnification, which scales these unscaled sizes.
    unscaledCoordWidth = rightCoord - leftCoord;
    coordWidth = unscaledCoordWidth;
    unscaledCoordHeight = topCoord - bottomCoord;
    coordHeight = unscaledCoordHeight;

    // Both edges move by the same amount, so the size is unchanged. As this comes before the
    // magnification, the offset itself is not scaled.
    leftCoord += position.horizontalCoordOffset;
    rightCoord += position.horizontalCoordOffset;
    bottomCoord += position.verticalCoordOffset;
    topCoord += position.verticalCoordOffset;

    applyMagnification();

    isValid = true;
    updateVertices();
}

// Scales the box around the point its alignment holds fixed: the aligned edge stays put, and a
// centred box grows or shrinks evenly on both sides. It must run once per layout on fresh edges,
// since a second run would move the edges of a centred box again.
void VisualStageBox::applyMagnification() {
    const double m = magnification;
    switch (stagePosition.horizontalAlignment) {
    case kLeftAligned:
        rightCoord = leftCoord + unscaledCoordWidth * m;
        break;
    case kCenterAligned: {
        // A width of 4 at magnification 1.5 gives a gap of -1, so each edge moves outwards by 1
        // and the width becomes 6. Below 1 the gap is positive and the edges move inwards.
        const double gap = (unscaledCoordWidth - unscaledCoordWidth * m) / 2.0;
        rightCoord -= gap;
        leftCoord += gap;
        break;
    }
    case kRightAligned:
        leftCoord = rightCoord - unscaledCoordWidth * m;
        break;
    default:
        break;
    }
    switch (stagePosition.verticalAlignment) {
    case kTopAligned:
        bottomCoord = topCoord - m * unscaledCoordHeight;
        break;
    case kMiddleAligned: {
        const double gap = (unscaledCoordHeight - m * unscaledCoordHeight) / 2.0;
        topCoord -= gap;
        bottomCoord += gap;
        break;
    }
    case kBottomAligned:
        topCoord = bottomCoord + m * unscaledCoordHeight;
        break;
    default:
        break;
    }
    switch (stagePosition.depthAlignment) {
    case kFrontAligned:
        backPosition = frontPosition - m * unscaledCoordDepth;
        break;
    case kDepthCenterAligned: {
        // Here gap is half the scaled depth, not a change to it, because a box centred in depth
        // lies evenly around z = 0.
        const double gap = m * unscaledCoordDepth / 2.0;
        frontPosition = gap;
        backPosition = -gap;
        break;
    }
    case kBackAligned:
        frontPosition = backPosition + m * unscaledCoordDepth;
        break;
    default:
        break;
    }
    coordWidth = rightCoord - leftCoord;
    coordHeight = topCoord - bottomCoord;
    // Counted from front to back, against the z axis: a front at 1 and a back at -1 give -2.
    coordDepth = backPosition - frontPosition;
}

// Relative positions run from left to right, from bottom to top and from front to back. With a
// left edge at -1 and a width of 2, a relX of 0.25 gives x = -0.5. A coordinate marked as unset
// leaves the absolute value alone.
void VisualStageBox::placeVertex(Vertex& vertex) const {
    if (vertex.relX != kUnset) {
        vertex.x = leftCoord + coordWidth * vertex.relX;
    }
    if (vertex.relY != kUnset) {
        vertex.y = bottomCoord + coordHeight * vertex.relY;
    }
    if (vertex.relZ != kUnset) {
        vertex.z = frontPosition + (backPosition - frontPosition) * vertex.relZ;
    }
    // Texture coordinates are scaled to the image's logical size, so a relS of 0.5 on a logical
    // width of 512 gives 256. Without an image s and t stay as they are.
    const VisualImage* image = assetRef != nullptr ? assetRef->getImage() : nullptr;
    if (image != nullptr) {
        if (vertex.relS != kUnset) {
            vertex.s = vertex.relS * image->getLogicalWidth();
        }
        if (vertex.relT != kUnset) {
            vertex.t = vertex.relT * image->getLogicalHeight();
        }
    }
}

void VisualStageBox::updateVertices() {
    for (auto& entry : vertexChains) {
        for (const auto& vertex : *entry.second) {
            placeVertex(*vertex);
        }
    }
}

double VisualStageBox::getTopCoord() {
    updateIfInvalid();
    return topCoord;
}

double VisualStageBox::getLeftCoord() {
    updateIfInvalid();
    return leftCoord;
}

double VisualStageBox::getBottomCoord() {
    updateIfInvalid();
    return bottomCoord;
}

double VisualStageBox::getRightCoord() {
    updateIfInvalid();
    return rightCoord;
}

// Looks at the placed vertices of one chain, not at the box edges. getVertexChain() runs a pending
// layout first, so the coordinates are up to date. An unknown name is logged there and gives 0.
double VisualStageBox::getTopCoord(const VisualIdentifier& vertexChainName) {
    double extreme = 0.0;
    if (const VertexChain* chain = getVertexChain(vertexChainName)) {
        for (const auto& vertex : *chain) {
            extreme = std::max(extreme, vertex->y);
        }
    }
    return extreme;
}

double VisualStageBox::getLeftCoord(const VisualIdentifier& vertexChainName) {
    double extreme = 0.0;
    if (const VertexChain* chain = getVertexChain(vertexChainName)) {
        for (const auto& vertex : *chain) {
            extreme = std::min(extreme, vertex->x);
        }
    }
    return extreme;
}

double VisualStageBox::getBottomCoord(const VisualIdentifier& vertexChainName) {
    double extreme = 0.0;
    if (const VertexChain* chain = getVertexChain(vertexChainName)) {
        for (const auto& vertex : *chain) {
            extreme = std::min(extreme, vertex->y);
        }
    }
    return extreme;
}

double VisualStageBox::getRightCoord(const VisualIdentifier& vertexChainName) {
    double extreme = 0.0;
    if (const VertexChain* chain = getVertexChain(vertexChainName)) {
        for (const auto& vertex : *chain) {
            extreme = std::max(extreme, vertex->x);
        }
    }
    return extreme;
}

double VisualStageBox::getFrontPosition() {
    updateIfInvalid();
    return frontPosition;
}

double VisualStageBox::getBackPosition() {
    updateIfInvalid();
    return backPosition;
}

double VisualStageBox::getCoordWidth() {
    updateIfInvalid();
    return coordWidth;
}

// The size before magnification, as measured between the laid-out edges.
double VisualStageBox::getUnscaledCoordWidth() {
    updateIfInvalid();
    return unscaledCoordWidth;
}

double VisualStageBox::getCoordHeight() {
    updateIfInvalid();
    return coordHeight;
}

double VisualStageBox::getUnscaledCoordHeight() {
    updateIfInvalid();
    return unscaledCoordHeight;
}

double VisualStageBox::getCoordDepth() {
    updateIfInvalid();
    return coordDepth;
}

void VisualStageBox::initializeVertexChain(const VisualIdentifier& vertexChainName) {
    std::unique_ptr<VertexChain> chain(new (std::nothrow) VertexChain);
    if (!chain) {
        VisualErrorHandling::writeLogFormat("Err: no memory for a vertex chain in file: %s (line: %d) [%s])",
                                            kSourcePath, __LINE__,
                                            "Vavavo::VisualStageBox::initializeVertexChain");
        return;
    }
    // An existing chain of this name is replaced by the empty one and destroyed, so pointers to it
    // become invalid. If the allocation above failed, the old chain is still in place.
    vertexChains[vertexChainName] = std::move(chain);
}

// Takes over the vertex and creates the chain on first use. In an invalid box the vertex is only
// stored; the next layout places it.
void VisualStageBox::addVertexToChain(const VisualIdentifier& vertexChainName, Vertex* vertex) {
    if (vertex == nullptr) {
        return;
    }
    auto found = vertexChains.find(vertexChainName);
    if (found == vertexChains.end()) {
        initializeVertexChain(vertexChainName);
        found = vertexChains.find(vertexChainName);
        if (found == vertexChains.end()) {
            // The chain could not be created, so the vertex is freed here, as the caller has
            // already given it up. The caller is not told and must not go on using the pointer.
            delete vertex;
            return;
        }
    }
    found->second->addVertex(vertex);
    // A laid-out box places the vertex at once instead of laying everything out again: building a
    // grid of many chains would otherwise cost a layout of all vertices per added vertex.
    if (isValid) {
        placeVertex(*vertex);
    }
}

// Lays out an invalid box first, so that the chain's vertices carry current coordinates. The chain
// still belongs to the box: the pointer ends with removeAllVertexChains(), an assignment to the
// box or a new initialisation under the same name.
VertexChain* VisualStageBox::getVertexChain(const VisualIdentifier& vertexChainName) {
    updateIfInvalid();
    const auto found = vertexChains.find(vertexChainName);
    if (found == vertexChains.end()) {
        VisualErrorHandling::writeLogFormat(
            "unable to find vertex chain to return in file: %s (line: %d) [%s])", kSourcePath, 1179,
            "Vavavo::VisualStageBox::getVertexChain");
        return nullptr;
    }
    return found->second.get();
}

// The index counts in the map's own order, the same one getVertexChainIdentifierAt() uses, so both
// name the same chain for an index while no chain is added or removed. An index past the end gives
// null without a log entry.
VertexChain* VisualStageBox::getVertexChainAt(std::size_t index) {
    updateIfInvalid();
    if (index >= vertexChains.size()) {
        return nullptr;
    }
    auto it = vertexChains.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return it->second.get();
}

// Needs no layout, since names do not depend on coordinates. An index past the end gives the empty
// identifier.
VisualIdentifier VisualStageBox::getVertexChainIdentifierAt(std::size_t index) const {
    if (index >= vertexChains.size()) {
        return emptyIdentifier;
    }
    auto it = vertexChains.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return it->first;
}

std::vector<VisualIdentifier> VisualStageBox::getVertexChainIdentifiers() const {
    std::vector<VisualIdentifier> identifiers;
    identifiers.reserve(vertexChains.size());
    for (const auto& entry : vertexChains) {
        identifiers.push_back(entry.first);
    }
    return identifiers;
}

void VisualStageBox::removeAllVertexChains() {
    vertexChains.clear();
}

// The vertex is placed at once but belongs to no chain yet, so the caller owns it until it is
// handed to addVertexToChain(). A later layout does not move it before then. Returns null when
// memory runs out.
Vertex* VisualStageBox::createVertex(double relX, double relY, double relZ, double relS, double relT,
                                     const RGBAColor& color) {
    updateIfInvalid();
    Vertex* vertex =
        new (std::nothrow) Vertex(0.0, 0.0, 0.0, relX, relY, relZ, relS, relT, relS, relT, color);
    if (vertex != nullptr) {
        placeVertex(*vertex);
    }
    return vertex;
}

Vertex* VisualStageBox::createVertex(double relX, double relY, double relZ, const RGBAColor& color) {
    updateIfInvalid();
    Vertex* vertex = new (std::nothrow) Vertex(0.0, 0.0, 0.0, relX, relY, relZ, color);
    if (vertex != nullptr) {
        placeVertex(*vertex);
    }
    return vertex;
}

// The effective values are always computed from the base colour, so repeated calls do not add up:
// a red of 0.8 gives 0.4 at opacity 0.5 and 0.8 again at 1. Vertices added afterwards are not
// covered until the next call.
void VisualStageBox::setOpacityValue(double opacity) {
    for (auto& entry : vertexChains) {
        for (const auto& vertex : *entry.second) {
            RGBAColor& color = vertex->color;
            color.effectiveR = color.r * opacity;
            color.effectiveG = color.g * opacity;
            color.effectiveB = color.b * opacity;
            color.effectiveA = color.a * opacity;
        }
    }
}

// Untextured vertices carry no relative texture coordinate and do not count.
double VisualStageBox::getMinRelS() const {
    // Starting at 1 here and at 0 in the maximum means that a box without textured vertices
    // reports a minimum of 1 and a maximum of 0. Only relative values are read, so no layout is
    // needed.
    double found = 1.0;
    for (const auto& entry : vertexChains) {
        for (const auto& vertex : *entry.second) {
            if (vertex->relS != kUnset) {
                found = std::min(found, vertex->relS);
            }
        }
    }
    return found;
}

double VisualStageBox::getMinRelT() const {
    double found = 1.0;
    for (const auto& entry : vertexChains) {
        for (const auto& vertex : *entry.second) {
            if (vertex->relT != kUnset) {
                found = std::min(found, vertex->relT);
            }
        }
    }
    return found;
}

double VisualStageBox::getMaxRelS() const {
    // The result does not fall below 0, the value also returned when no vertex has a texture
    // coordinate.
    double found = 0.0;
    for (const auto& entry : vertexChains) {
        for (const auto& vertex : *entry.second) {
            if (vertex->relS != kUnset) {
                found = std::max(found, vertex->relS);
            }
        }
    }
    return found;
}

double VisualStageBox::getMaxRelT() const {
    double found = 0.0;
    for (const auto& entry : vertexChains) {
        for (const auto& vertex : *entry.second) {
            if (vertex->relT != kUnset) {
                found = std::max(found, vertex->relT);
            }
        }
    }
    return found;
}

} // namespace Vavavo
