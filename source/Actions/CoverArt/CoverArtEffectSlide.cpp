#include "Actions/CoverArt/CoverArtEffectSlide.h"

#include "Actors/CoverArtActor.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/VisualRandom.h"
#include "VisualAsset.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualStageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Vavavo {

namespace {

// Indexed by MoveKind, so the order must stay pan, zoom, rest.
constexpr double kTargetShares[] = {0.6, 0.2, 0.2};
/// The zoom of a rectangle lies between the base enlargement and this many times it.
constexpr double kZoomRange = 4.0;
// The ranges are scaled by a random draw and added to kShortestMoveInMS: a draw of 0.5 gives a
// rest of 6500 ms and a move of 8000 ms.
constexpr double kRestDurationRangeInMS = 3000.0;
constexpr double kMoveDurationRangeInMS = 6000.0;
constexpr double kShortestMoveInMS = 5000.0;

int32_t clampToInt32(double value) {
    // The negated comparison also catches NaN, which fails every comparison and so comes out as
    // the minimum. Casting NaN or a value out of range to int32_t would be undefined.
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min()))) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

/// side × newOther ÷ oldOther: truncated, or rounded up for the side that must not fall short of the
/// stage's shape (a side rounded down would leave a strip of the stage beyond the rectangle).
int32_t scaleSide(int32_t side, int32_t newOther, int32_t oldOther, bool roundUp) {
    // Without a positive old side there is no ratio to apply, and zero would be a divisor.
    if (oldOther <= 0) {
        return side;
    }
    // A side of 100 scaled from 3 to 2 is 66.67, so 66 truncated and 67 rounded up. Taking off
    // 1e-9 first keeps a whole result that floating point left a hair too large from gaining a
    // pixel.
    const double exact = static_cast<double>(side) * newOther / oldOther;
    const double rounded = roundUp ? std::ceil(exact - 1e-9) : std::trunc(exact);
    return clampToInt32(rounded);
}

/// A random part of n: trunc(r × n).
int32_t randomPart(int32_t n) {
    return n > 0 ? clampToInt32(std::trunc(VisualRandom::nextUnit() * n)) : 0;
}

} // namespace

CoverArtEffectSlide::CoverArtEffectSlide(CoverArtActor* owningActor)
    : CoverArtEffect(kSlideEffect, owningActor) {
    resetStatistics();
    VisualAsset* cover = getCoverAsset();
    if (cover != nullptr && cover->hasImage()) {
        startMove(nullptr);
    }
}

CoverArtEffectSlide::~CoverArtEffectSlide() {
    // Only the move is the effect's: the actor's fades of the cover run on.
    VisualAsset* cover = getCoverAsset();
    // The animation's callback holds a pointer to this effect, so a move left on the cover would
    // call moveDidEnd on a destroyed object.
    if (cover != nullptr) {
        cover->removeAnimations(kAnimatedLocation);
    }
}

VisualAsset* CoverArtEffectSlide::getCoverAsset() const {
    return getActor() != nullptr ? &getActor()->getCoverAsset() : nullptr;
}

void CoverArtEffectSlide::resetStatistics() {
    // Clearing hasRectangle is what makes the next startMove draw a fresh first rectangle;
    // lastRectangle itself keeps its old value until then.
    moveCount = 0;
    std::fill(std::begin(kindCounts), std::end(kindCounts), 0u);
    hasRectangle = false;
}

uint32_t CoverArtEffectSlide::getKindCount(MoveKind kind) const {
    return kind >= 0 && kind < kNumberOfKinds ? kindCounts[kind] : 0;
}

CoverArtEffectSlide::MoveKind CoverArtEffectSlide::pickMoveKind() {
    // One more increment would wrap the count to 0, which the shares below divide by.
    if (moveCount == std::numeric_limits<uint32_t>::max()) {
        resetStatistics();
    }
    ++moveCount;
    // The choice is not random. The move is already in moveCount but not yet in kindCounts, so the
    // first five calls give pan (0/1), pan (1/2), zoom (pans are at 2/3), pan (2/4) and rest (pans
    // are at 3/5 and zooms at 1/5, neither below its target).
    for (int kind = 0; kind < kNumberOfKinds; ++kind) {
        if (static_cast<double>(kindCounts[kind]) / moveCount < kTargetShares[kind]) {
            ++kindCounts[kind];
            return static_cast<MoveKind>(kind);
        }
    }
    return kPanMove;
}

CoverArtEffectSlide::Rectangle CoverArtEffectSlide::makeRandomRectangle(double zoom, uint32_t imageWidth,
                                                                        uint32_t imageHeight) {
    // Written so that NaN fails too; such a zoom falls back to the whole image.
    if (!(zoom > 0.0) || !std::isfinite(zoom)) {
        zoom = 1.0;
    }
    const int32_t width = clampToInt32(static_cast<double>(imageWidth));
    const int32_t height = clampToInt32(static_cast<double>(imageHeight));
    Rectangle rectangle;
    // A zoom below 1 would ask for more than the image: the whole image is the most there is.
    rectangle.width = std::clamp(clampToInt32(std::trunc(width / zoom)), 1, std::max(width, 1));
    rectangle.height = std::clamp(clampToInt32(std::trunc(height / zoom)), 1, std::max(height, 1));
    // The offset is a part of the room the rectangle leaves free. In an image 1000 pixels wide,
    // zoom 2.5 gives a width of 400, and a draw of 0.5 puts x at 300. A rectangle as wide as the
    // image stays at 0.
    rectangle.x = randomPart(width - rectangle.width);
    rectangle.y = randomPart(height - rectangle.height);
    return rectangle;
}

CoverArtEffectSlide::Rectangle
CoverArtEffectSlide::fitRectangleToStage(const Rectangle& rectangle, uint32_t imageWidth,
                                         uint32_t imageHeight, double stageWidth, double stageHeight) {
    // At least 1, because the clamps at the end need an upper bound that is not below their lower
    // one.
    const int32_t iw = std::max(clampToInt32(static_cast<double>(imageWidth)), 1);
    const int32_t ih = std::max(clampToInt32(static_cast<double>(imageHeight)), 1);
    // Signed arithmetic throughout: widening a rectangle moves its origin to the left, below 0.
    int32_t x = rectangle.x;
    int32_t y = rectangle.y;
    int32_t w = rectangle.width;
    int32_t h = rectangle.height;
    const double shorter = std::min(stageWidth, stageHeight);
    // A stage without a usable size has no shape to fit; the rectangle then only passes through
    // the final clamps.
    if (shorter > 0.0 && std::isfinite(stageWidth) && std::isfinite(stageHeight)) {
        // On a 2:1 stage g is 2. A 400 x 400 rectangle at (100, 300) in a 1000 x 1000 image first
        // becomes 800 x 400 at x = -100, with its centre unmoved.
        const double g = std::max(stageWidth, stageHeight) / shorter;
        // The zoom follows the stage's longer side; the other side must cover the stage.
        const bool wide = stageHeight < stageWidth;
        if (wide) {
            const int32_t newWidth = clampToInt32(std::trunc(g * h));
            x += (w - newWidth) / 2;
            w = newWidth;
        } else {
            const int32_t newHeight = clampToInt32(std::trunc(w * g));
            y += (h - newHeight) / 2;
            h = newHeight;
        }
        // The part left of the image is cut off and the height shrinks by the same ratio about its
        // middle. In the example the width drops to 700 and the height to 350, and y rises from
        // 300 to 325, so the shape is 2:1 again.
        if (x < 0) {
            const int32_t oldWidth = w;
            w += x;
            x = 0;
            const int32_t newHeight = scaleSide(h, w, oldWidth, wide);
            y += (h - newHeight) / 2;
            h = newHeight;
        } else if (y < 0) {
            const int32_t oldHeight = h;
            h += y;
            y = 0;
            const int32_t newWidth = scaleSide(w, h, oldHeight, !wide);
            x += (w - newWidth) / 2;
            w = newWidth;
        }
        // Tested after the left edge is settled, as that step changes both x and w. The sum is
        // taken in 64 bits because w can be as large as int32_t allows.
        if (static_cast<int64_t>(x) + w > iw) {
            const int32_t oldWidth = w;
            w = iw - x;
            const int32_t newHeight = scaleSide(h, w, oldWidth, wide);
            y += (h - newHeight) / 2;
            h = newHeight;
        }
        // The top comes last, since the steps above may have changed y and h. Shrinking the width
        // about its middle cannot push the right edge out again, so one pass is enough.
        if (static_cast<int64_t>(y) + h > ih) {
            const int32_t oldHeight = h;
            h = ih - y;
            const int32_t newWidth = scaleSide(w, h, oldHeight, !wide);
            x += (w - newWidth) / 2;
            w = newWidth;
        }
    }
    // Whatever the shapes, the rectangle stays inside the image and keeps a size.
    Rectangle fitted;
    // Sizes are clamped before origins: the range of an origin depends on the final size and is
    // never negative this way.
    fitted.width = std::clamp(w, 1, iw);
    fitted.height = std::clamp(h, 1, ih);
    fitted.x = std::clamp(x, 0, iw - fitted.width);
    fitted.y = std::clamp(y, 0, ih - fitted.height);
    return fitted;
}

VisualStagePosition CoverArtEffectSlide::getPositionForRectangle(const Rectangle& fitted, uint32_t imageWidth,
                                                                 uint32_t imageHeight, double stageWidth,
                                                                 double stageHeight) {
    VisualStagePosition position;
    position.horizontalAlignment = kLeftAligned;
    position.verticalAlignment = kBottomAligned;
    position.minWidthUnit = position.maxWidthUnit = kPercent;
    position.minHeightUnit = position.maxHeightUnit = kPercent;
    // Callers can pass any rectangle, and both sides serve as divisors.
    const double w = std::max(fitted.width, 1);
    const double h = std::max(fitted.height, 1);
    // Equal lower and upper limits pin the size along the stage's longer side. A cut-out 400
    // pixels wide from an image 1000 wide needs the cover at 250 percent, so that those 400 pixels
    // span the stage.
    if (stageHeight < stageWidth) {
        position.minWidth = position.maxWidth = imageWidth / w * 100.0;
        position.minHeight = position.maxHeight = 0.0;
    } else {
        position.minHeight = position.maxHeight = imageHeight / h * 100.0;
        position.minWidth = position.maxWidth = 0.0;
    }
    // The cover is pulled left by the cut-out's origin, converted from pixels to stage units: with
    // a stage width of 2, x = 100 and w = 400 the offset is -0.5.
    if (fitted.x > 0) {
        position.horizontalCoordOffset = -stageWidth * fitted.x / w;
    }
    if (fitted.y > 0) {
        position.verticalCoordOffset = -stageHeight * fitted.y / h;
    }
    return position;
}

CoverArtEffectSlide::Rectangle
CoverArtEffectSlide::getRectangleForPosition(const VisualStagePosition& position, uint32_t imageWidth,
                                             uint32_t imageHeight, double stageWidth, double stageHeight) {
    Rectangle rectangle;
    if (!(stageWidth > 0.0) || !(stageHeight > 0.0) || imageWidth == 0 || imageHeight == 0) {
        return rectangle;
    }
    double w = 0.0;
    double h = 0.0;
    if (stageHeight < stageWidth) {
        w = position.minWidth > 0.0 ? imageWidth * 100.0 / position.minWidth : imageWidth;
        h = w * stageHeight / stageWidth;
    } else {
        h = position.minHeight > 0.0 ? imageHeight * 100.0 / position.minHeight : imageHeight;
        w = h * stageWidth / stageHeight;
    }
    rectangle.width = std::max(clampToInt32(std::lround(w)), 1);
    rectangle.height = std::max(clampToInt32(std::lround(h)), 1);
    rectangle.x = clampToInt32(std::lround(-position.horizontalCoordOffset * w / stageWidth));
    rectangle.y = clampToInt32(std::lround(-position.verticalCoordOffset * h / stageHeight));
    return rectangle;
}

void CoverArtEffectSlide::startMove(const VisualStagePosition* start) {
    VisualAsset* cover = getCoverAsset();
    if (cover == nullptr || !cover->hasImage()) {
        return;
    }
    const uint32_t iw = cover->getImage()->getWidth();
    const uint32_t ih = cover->getImage()->getHeight();
    VisualGraphics* graphics = VisualGraphics::getInstance();
    const uint32_t cw = graphics != nullptr ? graphics->getCanvasPixelWidth() : 0;
    const uint32_t ch = graphics != nullptr ? graphics->getCanvasPixelHeight() : 0;
    if (iw == 0 || ih == 0 || cw == 0 || ch == 0) {
        // Nothing to cut out, or nowhere to show it.
        return;
    }

    const double heightGap = std::fabs(static_cast<double>(ch) - ih);
    const double widthGap = std::fabs(static_cast<double>(cw) - iw);
    double enlargement = heightGap < widthGap ? static_cast<double>(cw) / ch : static_cast<double>(ch) / cw;
    // The base enlargement is the stage's shape, its longer side over its shorter one. The gaps pick
    // the wrong quotient when the cover is larger than the stage: below 1, every zoom short of 1
    // would ask for the whole image, and pans at such a zoom would stand still.
    if (enlargement < 1.0) {
        enlargement = 1.0 / enlargement;
    }

    // A move glides on from the rectangle the one before it ended on; only the first move of an
    // image, or one after a pause (which brings its own start), begins somewhere new.
    const bool continues = start == nullptr && hasRectangle;
    const double firstZoom =
        continues ? lastZoom : enlargement * (1.0 + kZoomRange * VisualRandom::nextUnit());
    Rectangle first = continues ? lastRectangle : makeRandomRectangle(firstZoom, iw, ih);
    double secondZoom = enlargement * (1.0 + kZoomRange * VisualRandom::nextUnit());
    const MoveKind kind = pickMoveKind();
    if (kind == kPanMove) {
        secondZoom = firstZoom;
    }
    Rectangle second = makeRandomRectangle(secondZoom, iw, ih);
    lastMoveWasRest = hasRectangle && kind == kRestMove;
    if (lastMoveWasRest) {
        first = lastRectangle;
        second = lastRectangle;
    } else {
        lastRectangle = second;
        lastZoom = secondZoom;
        hasRectangle = true;
    }

    const VisualCamera camera;
    const double stageWidth = camera.getCoordWidth();
    const double stageHeight = camera.getCoordHeight();
    const VisualStagePosition firstPosition = getPositionForRectangle(
        fitRectangleToStage(first, iw, ih, stageWidth, stageHeight), iw, ih, stageWidth, stageHeight);
    stopPosition = getPositionForRectangle(fitRectangleToStage(second, iw, ih, stageWidth, stageHeight), iw,
                                           ih, stageWidth, stageHeight);
    startPosition = start != nullptr ? *start : firstPosition;

    const double range = lastMoveWasRest ? kRestDurationRangeInMS : kMoveDurationRangeInMS;
    const auto duration =
        static_cast<uint32_t>(std::trunc(VisualRandom::nextUnit() * range + kShortestMoveInMS));

    VisualAnimation move(kAnimatedLocation);
    move.setStartPosition(startPosition, false);
    move.setStopPosition(stopPosition);
    move.setDurationInMilliseconds(duration);
    move.setAnimationDiedCallback(&CoverArtEffectSlide::moveDidEnd, this);
    cover->addAnimation(move);
}

// A cover that lost its image in the meantime ends the chain here.
void CoverArtEffectSlide::moveDidEnd(VisualAnimationComponent*, void* userData) {
    auto* effect = static_cast<CoverArtEffectSlide*>(userData);
    VisualAsset* cover = effect->getCoverAsset();
    if (cover != nullptr && cover->hasImage()) {
        effect->startMove(nullptr);
    }
}

void CoverArtEffectSlide::show(VisualAsset& coverAsset) {
    coverAsset.draw();
}

void CoverArtEffectSlide::clear() {
    setImage(VisualImage());
}

// The image passed in is only tested for being empty. startMove measures the cover's own image, so
// the cover must already hold the new one. A frozen position belongs to the old image, hence the
// pause is forgotten too.
void CoverArtEffectSlide::setImage(const VisualImage& image) {
    resetStatistics();
    isPaused = false;
    if (image.isEmpty()) {
        VisualAsset* cover = getCoverAsset();
        if (cover != nullptr) {
            cover->removeAnimations(kAnimatedLocation);
        }
        return;
    }
    startMove(nullptr);
}

void CoverArtEffectSlide::holdStill() {
    VisualAsset* cover = getCoverAsset();
    if (cover == nullptr) {
        return;
    }
    const auto* move = dynamic_cast<const VisualAnimation*>(cover->getAnimation(kAnimatedLocation));
    if (move == nullptr) {
        return;
    }
    // A move that has not begun yet is frozen at its start: the resume glides on from there.
    freezeAt(*cover, move->isRunning() ? move->getCurrentValue() : 0.0);
}

void CoverArtEffectSlide::fadeIn(double, double, uint32_t) {}

void CoverArtEffectSlide::fadeTo(double, double) {}

void CoverArtEffectSlide::handleAudioPlayStopped() {}

void CoverArtEffectSlide::handleAudioPlayPaused() {
    VisualAsset* cover = getCoverAsset();
    if (cover == nullptr) {
        return;
    }
    const auto* move = dynamic_cast<const VisualAnimation*>(cover->getAnimation(kAnimatedLocation));
    if (move == nullptr || !move->isRunning()) {
        return;
    }
    freezeAt(*cover, move->getCurrentValue());
}

void CoverArtEffectSlide::freezeAt(VisualAsset& cover, double reached) {
    pausedPosition =
        VisualStagePosition::interpolate(startPosition, stopPosition, reached, *cover.getStageBox());
    isPaused = true;
    // The frozen place as a cut-out of the image, so that a layout for another stage keeps it.
    const VisualCamera camera;
    pausedStageWidth = camera.getCoordWidth();
    pausedStageHeight = camera.getCoordHeight();
    if (cover.hasImage()) {
        pausedRectangle =
            getRectangleForPosition(pausedPosition, cover.getImage()->getWidth(),
                                    cover.getImage()->getHeight(), pausedStageWidth, pausedStageHeight);
    }
    // Only the move ends: the actor dims the cover for the pause at the same time.
    cover.removeAnimations(kAnimatedLocation);
    cover.setStagePosition(pausedPosition);
}

void CoverArtEffectSlide::handleAudioPlayResumed() {
    if (!isPaused) {
        // A resume without a pause that froze a move (the cover came later): the running move goes on.
        return;
    }
    isPaused = false;
    const VisualStagePosition from = pausedPosition;
    startMove(&from);
}

void CoverArtEffectSlide::reshape(VisualAsset& coverAsset) {
    VisualStagePosition position = coverAsset.getStagePosition();
    position.reset();
    position.horizontalAlignment = kCenterAligned;
    position.verticalAlignment = kMiddleAligned;
    coverAsset.getStageBox()->setScalingBehaviour(kApplySizeLimits | kKeepAspectRatio | kDoNotClipToStage);
    setFullSizeLimits(coverAsset, position);
    position.depthAlignment = kFrontAligned;
    coverAsset.setStagePosition(position);
    coverAsset.setCamera(VisualCamera());
    coverAsset.updateCoords();
    // One quad of the whole image, whatever chains the previous effect left on the cover.
    setStandardCoverChain(coverAsset, coverChainIdentifier);
    coverAsset.setOpacityValue(coverAsset.getOpacityValue());
    if (isPaused) {
        // A paused cover stays on its cut-out, in the terms of the stage as it is now; the running
        // move takes over otherwise.
        const VisualCamera camera;
        const double stageWidth = camera.getCoordWidth();
        const double stageHeight = camera.getCoordHeight();
        if ((stageWidth != pausedStageWidth || stageHeight != pausedStageHeight) && coverAsset.hasImage()) {
            const uint32_t iw = coverAsset.getImage()->getWidth();
            const uint32_t ih = coverAsset.getImage()->getHeight();
            pausedPosition =
                getPositionForRectangle(fitRectangleToStage(pausedRectangle, iw, ih, stageWidth, stageHeight),
                                        iw, ih, stageWidth, stageHeight);
            pausedStageWidth = stageWidth;
            pausedStageHeight = stageHeight;
        }
        coverAsset.setStagePosition(pausedPosition);
    }
}

} // namespace Vavavo
