#include "Actions/CoverArt/CoverArtEffectCuboid.h"

#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Vertex.h"
#include "VisualAsset.h"
#include "VisualCamera.h"
#include "VisualGraphicsFacade.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"

#include <algorithm>
#include <cmath>

namespace Vavavo {

namespace {

/// Near plane of the perspective camera; the box turns in the middle of the depth range behind it.
constexpr double kNearPosition = 3.0;
constexpr double kDegreesPerTurn = 360.0;
constexpr uint32_t kMillisecondsPerTurn = 54000;
/// The slowest the rotation turns while it runs, as a share of the base speed. A share near 0 would
/// stretch one turn beyond the timeline's offset range, and a rotation started from a late angle
/// would then jump back.
constexpr double kSmallestSpeedShare = 1e-4;

/// The height the published title takes, in pixels, while the title is shown; else 0.
int32_t getShownTitleHeight() {
    if (VisualPreferences::getValue(kHideTrackInfoPref)) {
        return 0;
    }
    bool found = false;
    const int32_t height = VisualSharedStore::getValue(kTrackInfoTextureHeight, found);
    return found && height > 0 ? height : 0;
}

struct FaceVertex {
    double relX;
    double relY;
    double relZ;
    double relS;
    double relT;
};

} // namespace

CoverArtEffectCuboid::CoverArtEffectCuboid(CoverArtActor* owningActor)
    : CoverArtEffect(kCuboidEffect, owningActor) {
    startRotation(0.0, 1.0);
}

CoverArtEffectCuboid::~CoverArtEffectCuboid() {
    VisualAnimationRegistry::removeAnimations(rotationOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
}

double CoverArtEffectCuboid::getBaseRotationSpeed() {
    return VisualAnimation::computeSpeed(kDegreesPerTurn, kMillisecondsPerTurn);
}

double CoverArtEffectCuboid::computeScale(double width, double height, double depth, int32_t titleHeight,
                                          uint32_t canvasPixelHeight) {
    const double larger = std::max(width, height);
    const double faceDiagonal = std::sqrt(width * width + height * height);
    const double diagonal = std::sqrt(larger * larger + faceDiagonal * faceDiagonal);
    if (!(depth < diagonal)) {
        return 1.0;
    }
    double scale = std::max(depth, 0.0) / diagonal;
    // A minimised canvas has no height to share; a title taller than the canvas leaves nothing.
    if (titleHeight > 0 && canvasPixelHeight > 0) {
        const float freeHeight = static_cast<float>(static_cast<double>(canvasPixelHeight) - titleHeight);
        const float share = freeHeight / static_cast<float>(canvasPixelHeight);
        scale *= std::clamp(static_cast<double>(share), 0.0, 1.0);
    }
    return scale;
}

void CoverArtEffectCuboid::show(VisualAsset& coverAsset) {
    const VisualCamera& camera = coverAsset.getCamera();
    const double nearPosition = camera.getNearPos();
    const double farPosition = camera.getFarPos();
    VisualGraphicsFacade::enableDepthTest();
    VisualGraphicsFacade::translateMatrix(0.0, 0.0, -((farPosition - nearPosition) / 2.0) - nearPosition);
    VisualGraphicsFacade::rotateMatrix(angle, 0.0, 1.0, 0.0);
    VisualGraphicsFacade::rotateMatrix(angle, 1.0, 1.0, 1.0);
    const VisualIdentifier* const faces[] = {&frontFace, &topFace,  &leftFace,
                                             &rightFace, &backFace, &bottomFace};
    VisualGraphicsFacade::enableCullFace();
    // The far side first, so that the near side is blended over it while the cover fades.
    VisualGraphicsFacade::cullFrontFaces();
    for (const VisualIdentifier* face : faces) {
        coverAsset.draw(*face);
    }
    VisualGraphicsFacade::cullBackFaces();
    for (const VisualIdentifier* face : faces) {
        coverAsset.draw(*face);
    }
    VisualGraphicsFacade::disableCullFace();
    VisualGraphicsFacade::disableDepthTest();
}

void CoverArtEffectCuboid::clear() {}

void CoverArtEffectCuboid::setImage(const VisualImage&) {}

void CoverArtEffectCuboid::fadeIn(double, double, uint32_t) {}

void CoverArtEffectCuboid::fadeTo(double, double) {}

void CoverArtEffectCuboid::handleAudioPlayStopped() {}

void CoverArtEffectCuboid::reshape(VisualAsset& coverAsset) {
    coverAsset.setScaleFactor(1.0);
    VisualStageBox* box = coverAsset.getStageBox();
    VisualStagePosition position = applyStandardCoverPosition(coverAsset);

    VisualCamera camera;
    camera.setPerspectiveProjection(kNearPosition);
    coverAsset.setCamera(camera);

    const double width = box->getUnscaledCoordWidth();
    const double height = box->getUnscaledCoordHeight();
    const double depthRange = camera.getFarPos() - camera.getNearPos();
    laidOutScaleFactor = computeScale(width, height, depthRange, getShownTitleHeight(),
                                      VisualGraphicsFacade::getCanvasPixelHeight());
    coverAsset.setScaleFactor(laidOutScaleFactor);

    // As deep as the box is wide along the camera's longer side: a square cover makes a cube.
    const double boxDepth = camera.getCoordHeight() < camera.getCoordWidth()
                                ? depthRange * (width / camera.getCoordWidth())
                                : depthRange * (height / camera.getCoordHeight());
    position.depthAlignment = kDepthCenterAligned;
    coverAsset.setStagePosition(position);
    box->setCoordDepth(boxDepth);

    // relZ 0 is the front (towards the viewer), 1 the back; each face is listed counter-clockwise as
    // seen from outside the box.
    const struct {
        const VisualIdentifier& identifier;
        FaceVertex vertices[4];
    } faces[] = {
        {frontFace, {{0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}}},
        {topFace, {{0, 1, 0, 1, 0}, {1, 1, 0, 1, 1}, {1, 1, 1, 0, 1}, {0, 1, 1, 0, 0}}},
        {leftFace, {{0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 1, 0, 1, 1}, {0, 1, 1, 0, 1}}},
        {rightFace, {{1, 0, 0, 0, 1}, {1, 0, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 0, 1, 1}}},
        {backFace, {{1, 0, 1, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}}},
        {bottomFace, {{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 0, 0, 1, 1}, {0, 0, 0, 0, 1}}},
    };
    box->removeAllVertexChains();
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    for (const auto& face : faces) {
        box->initializeVertexChain(face.identifier);
        for (const FaceVertex& vertex : face.vertices) {
            box->addVertexToChain(face.identifier, box->createVertex(vertex.relX, vertex.relY, vertex.relZ,
                                                                     vertex.relS, vertex.relT, white));
        }
    }
    // The faces show at the cover's present opacity: a layout during a fade keeps it as dim as it is.
    coverAsset.setOpacityValue(coverAsset.getOpacityValue());
}

void CoverArtEffectCuboid::handleAudioPlayPaused() {
    const double share = getCurrentValueOfAnimation(boostOwner, 1.0);
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimation brake(kCustomAnimatedProperty);
    brake.setStartValue(1.0, false);
    brake.setStopValue(0.0);
    brake.setDurationInMilliseconds(getFadeTimeInMS(kFadeOutTimeOnPauseInMS));
    brake.setInterpolationType(kSinusoidalInterpolation);
    brake.setAnimateCallback(&CoverArtEffectCuboid::speedDidAnimate, this);
    brake.setAnimationDiedCallback(&CoverArtEffectCuboid::brakeDidEnd, this);
    brake.setCurrentValue(share);
    VisualAnimationRegistry::addAnimation(brake, brakeOwner);
}

void CoverArtEffectCuboid::handleAudioPlayResumed() {
    const double share = getCurrentValueOfAnimation(brakeOwner, 0.0);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    startRotation(angle, share);
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
    VisualAnimation boost(kCustomAnimatedProperty);
    boost.setStartValue(0.0, false);
    boost.setStopValue(1.0);
    boost.setDurationInMilliseconds(getFadeTimeInMS(kFadeInTimeOnResumeInMS));
    boost.setInterpolationType(kSinusoidalInterpolation);
    boost.setAnimateCallback(&CoverArtEffectCuboid::speedDidAnimate, this);
    boost.setCurrentValue(share);
    VisualAnimationRegistry::addAnimation(boost, boostOwner);
}

void CoverArtEffectCuboid::holdStill() {
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(rotationOwner, kCustomAnimatedProperty);
}

void CoverArtEffectCuboid::startRotation(double startAngle, double speedShare) {
    VisualAnimationRegistry::removeAnimations(rotationOwner, kCustomAnimatedProperty);
    VisualAnimation rotation(kCustomAnimatedProperty);
    rotation.setStartValue(0.0, false);
    rotation.setStopValue(kDegreesPerTurn);
    rotation.setLoopMode(kRepeatLoop, -1);
    rotation.setSpeed(getBaseRotationSpeed() * std::max(speedShare, kSmallestSpeedShare));
    rotation.setAnimateCallback(&CoverArtEffectCuboid::rotationDidAnimate, this);
    rotation.setCurrentValue(startAngle);
    VisualAnimationRegistry::addAnimation(rotation, rotationOwner);
}

void CoverArtEffectCuboid::setRotationSpeedShare(double share) {
    auto* rotation = dynamic_cast<VisualAnimation*>(
        VisualAnimationRegistry::getAnimation(rotationOwner, kCustomAnimatedProperty));
    if (rotation != nullptr) {
        rotation->setSpeed(getBaseRotationSpeed() * std::max(share, kSmallestSpeedShare));
    }
}

double CoverArtEffectCuboid::getCurrentValueOfAnimation(const VisualIdentifier& owner, double fallback) {
    const auto* animation = dynamic_cast<const VisualAnimation*>(
        VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty));
    return animation != nullptr ? animation->getCurrentValue() : fallback;
}

void CoverArtEffectCuboid::rotationDidAnimate(double value, void* userData) {
    static_cast<CoverArtEffectCuboid*>(userData)->angle = value;
}

void CoverArtEffectCuboid::speedDidAnimate(double value, void* userData) {
    static_cast<CoverArtEffectCuboid*>(userData)->setRotationSpeedShare(value);
}

void CoverArtEffectCuboid::brakeDidEnd(VisualAnimationComponent*, void* userData) {
    auto* effect = static_cast<CoverArtEffectCuboid*>(userData);
    VisualAnimationRegistry::removeAnimations(effect->rotationOwner, kCustomAnimatedProperty);
}

} // namespace Vavavo
