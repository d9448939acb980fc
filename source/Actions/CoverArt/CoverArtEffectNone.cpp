#include "Actions/CoverArt/CoverArtEffectNone.h"

#include "Actors/CoverArtActor.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Vertex.h"
#include "VisualCamera.h"
#include "VisualImage.h"
#include "VisualPreferences.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"

#include <cmath>

namespace Vavavo {

namespace {

constexpr double kReflectionStrength = 0.35;
constexpr double kReflectionStrengthWithLyrics = 0.15;
/// Opacity of the reflection while playback is paused, and of the cover it goes with.
constexpr double kPausedReflectionOpacity = 0.05;
constexpr double kPausedCoverOpacity = 0.15;
constexpr double kFullCoverOpacityWithLyrics = 0.25;
/// Share of the canvas height the cover may take when the reflection needs the rest.
constexpr double kMaxCoverHeightWithReflectionInPercent = 80.0;
constexpr double kCoverMarginInPixels = 5.0;

} // namespace

CoverArtEffectNone::CoverArtEffectNone(CoverArtActor* owningActor)
    : CoverArtEffect(kNoneEffect, owningActor),
      showReflection(VisualPreferences::getValue(kShowReflectionCoverArtPref)) {
    // Invisible until a fade brings it in, as after clear(): a fresh asset would show at full opacity.
    reflectionAsset.setOpacityValue(0.0);
    if (owningActor != nullptr && owningActor->getCoverAsset().hasImage()) {
        reflectionAsset.setImage(*owningActor->getCoverAsset().getImage());
    }
}

CoverArtEffectNone::~CoverArtEffectNone() = default;

double CoverArtEffectNone::getReflectionStrength() {
    return lyricsAreOnScreen() ? kReflectionStrengthWithLyrics : kReflectionStrength;
}

double CoverArtEffectNone::getCoverOpacity() const {
    return getActor() != nullptr ? getActor()->getCoverAsset().getOpacityValue() : 0.0;
}

void CoverArtEffectNone::fadeReflection(double target, uint32_t durationInMS) {
    VisualAnimation fade(kAnimatedOpacity);
    fade.setStartValue(reflectionAsset.getOpacityValue(), false);
    fade.setStopValue(target);
    fade.setDurationInMilliseconds(durationInMS);
    reflectionAsset.addAnimation(fade);
}

void CoverArtEffectNone::show(VisualAsset& coverAsset) {
    coverAsset.draw();
    if (showReflection) {
        reflectionAsset.draw();
    }
}

void CoverArtEffectNone::clear() {
    setImage(VisualImage());
    reflectionAsset.reset();
}

void CoverArtEffectNone::setImage(const VisualImage& image) {
    if (image.isEmpty()) {
        reflectionAsset.removeImage();
        reflectionAsset.getStageBox()->setContentPixelWidth(0);
        reflectionAsset.getStageBox()->setContentPixelHeight(0);
        return;
    }
    reflectionAsset.setImage(image);
}

void CoverArtEffectNone::fadeIn(double startValue, double, uint32_t durationInMS) {
    VisualAnimation fade(kAnimatedOpacity);
    fade.setStartValue(startValue, false);
    fade.setStopValue(getReflectionStrength());
    fade.setDurationInMilliseconds(durationInMS);
    reflectionAsset.addAnimation(fade);
}

void CoverArtEffectNone::fadeTo(double targetValue, double speedPerMS) {
    const double target = targetValue > 0.0 ? getReflectionStrength() : targetValue;
    // As long as the cover's own fade, which runs at speedPerMS.
    fadeReflection(target,
                   VisualAnimation::computeDuration(std::fabs(getCoverOpacity() - targetValue), speedPerMS));
}

void CoverArtEffectNone::handleAudioPlayStopped() {}

void CoverArtEffectNone::handleAudioPlayPaused() {
    const double distance = std::fabs(getCoverOpacity() - kPausedCoverOpacity);
    const double speed = VisualAnimation::computeSpeed(distance, getFadeTimeInMS(kFadeOutTimeOnPauseInMS));
    fadeReflection(kPausedReflectionOpacity, VisualAnimation::computeDuration(distance, speed));
}

void CoverArtEffectNone::handleAudioPlayResumed() {
    const double full = lyricsAreOnScreen() ? kFullCoverOpacityWithLyrics : 1.0;
    const double distance = std::fabs(getCoverOpacity() - full);
    const double speed = VisualAnimation::computeSpeed(distance, getFadeTimeInMS(kFadeInTimeOnResumeInMS));
    fadeReflection(getReflectionStrength(), VisualAnimation::computeDuration(distance, speed));
}

void CoverArtEffectNone::reshape(VisualAsset& coverAsset) {
    coverAsset.setCamera(VisualCamera());
    coverAsset.setScaleFactor(1.0);

    VisualStagePosition position = coverAsset.getStagePosition();
    position.reset();
    position.horizontalAlignment = kCenterAligned;
    position.verticalAlignment = kMiddleAligned;
    if (!showReflection) {
        // The reflection takes the room of the title itself.
        position.minBottomMargin = getBottomMarginForTitle();
        position.minBottomMarginUnit = kPixel;
    }
    position.minTopMargin = kCoverMarginInPixels;
    position.minLeftMargin = kCoverMarginInPixels;
    position.minRightMargin = kCoverMarginInPixels;
    position.minTopMarginUnit = position.minLeftMarginUnit = position.minRightMarginUnit = kPixel;
    VisualStageBox* coverBox = coverAsset.getStageBox();
    coverBox->setScalingBehaviour(kApplySizeLimits | kKeepAspectRatio);
    setFullSizeLimits(coverAsset, position);
    if (showReflection) {
        position.maxHeight = kMaxCoverHeightWithReflectionInPercent;
        position.maxHeightUnit = kPercent;
        position.verticalAlignment = kTopAligned;
    }
    coverAsset.setStagePosition(position);

    VisualStageBox* reflectionBox = reflectionAsset.getStageBox();
    if (showReflection) {
        // The reflection is laid out in the canvas as it is now, like the cover.
        reflectionAsset.setCamera(VisualCamera());
        // The cover's box moved down by the cover's height: the same margins and scaling give it the
        // cover's size, and its upper edge is the cover's lower edge. The offset lets it run off the
        // canvas; nothing cuts it there.
        reflectionBox->setScalingBehaviour(coverBox->getScalingBehaviour());
        VisualStagePosition reflectionPosition = position;
        reflectionPosition.verticalCoordOffset = -coverBox->getCoordHeight();
        reflectionAsset.setStagePosition(reflectionPosition);
    }

    setStandardCoverChain(coverAsset, coverChainIdentifier);
    reflectionBox->removeAllVertexChains();
    if (showReflection) {
        // Texture upside down: the chain mirrors the cover and runs from the reflection's opacity at
        // the edge that touches the cover to transparent at the far edge.
        const RGBAColor transparent(0.0, 0.0, 0.0, 0.0);
        const RGBAColor edge(1.0, 1.0, 1.0, 1.0);
        reflectionBox->initializeVertexChain(reflectionChainIdentifier);
        reflectionBox->addVertexToChain(reflectionChainIdentifier,
                                        reflectionBox->createVertex(0.0, 0.0, 0.0, 0.0, 1.0, transparent));
        reflectionBox->addVertexToChain(reflectionChainIdentifier,
                                        reflectionBox->createVertex(0.0, 1.0, 0.0, 0.0, 0.0, edge));
        reflectionBox->addVertexToChain(reflectionChainIdentifier,
                                        reflectionBox->createVertex(1.0, 1.0, 0.0, 1.0, 0.0, edge));
        reflectionBox->addVertexToChain(reflectionChainIdentifier,
                                        reflectionBox->createVertex(1.0, 0.0, 0.0, 1.0, 1.0, transparent));
    }
    // Both show at the opacity they have now: a layout in the middle of a pause, an end-of-track fade
    // or a dimmed cover keeps them as dim as they are.
    coverAsset.setOpacityValue(coverAsset.getOpacityValue());
    reflectionAsset.setOpacityValue(reflectionAsset.getOpacityValue());
}

void CoverArtEffectNone::handleMessage(EffectMessage message, VisualObject*) {
    switch (message) {
    case kReflectionOnMessage:
        showReflection = true;
        break;
    case kReflectionOffMessage:
        showReflection = false;
        break;
    default:
        return;
    }
    if (getActor() != nullptr) {
        reshape(getActor()->getCoverAsset());
    }
}

} // namespace Vavavo
