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
/// Margin kept free on every side of the cover, in pixels.
constexpr double kCoverMarginInPixels = 5.0;
constexpr double kDegreesPerTurn = 360.0;
constexpr uint32_t kMillisecondsPerTurn = 54000;
/// The slowest the rotation turns while it runs, as a share of the base speed. A share near 0 would
/// stretch one turn beyond the timeline's offset range, and a rotation started from a late angle
/// would then jump back.
constexpr double kSmallestSpeedShare = 1e-4;

/// The height the published title takes, in pixels, while the title is shown; else 0.
int32_t getShownTitleHeight() {
    // Unlike getBottomMarginForTitle, this neither caps the height nor adds a margin, as the
    // result is used as a share of the canvas height.
    if (VisualPreferences::getValue(kHideTrackInfoPref)) {
        return 0;
    }
    bool found = false;
    const int32_t height = VisualSharedStore::getValue(kTrackInfoTextureHeight, found);
    return found && height > 0 ? height : 0;
}

// One corner of a face: its place as fractions of the box, then its texture coordinates. The face
// table in reshape relies on this order of fields.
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
    // The box turns at full speed from the moment the effect exists, without waiting for a
    // playback message.
    startRotation(0.0, 1.0);
}

CoverArtEffectCuboid::~CoverArtEffectCuboid() {
    // The callbacks of all three animations hold this object as user data and would otherwise run
    // on a destroyed effect.
    VisualAnimationRegistry::removeAnimations(rotationOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
}

double CoverArtEffectCuboid::getBaseRotationSpeed() {
    // 360 degrees in 54000 ms, or one degree in 150 ms.
    return VisualAnimation::computeSpeed(kDegreesPerTurn, kMillisecondsPerTurn);
}

// Shrinks the box until its space diagonal fits the depth range, so that no corner crosses the
// near or far plane at any angle. The larger side stands in for the depth of the box. For a 1 by 1
// cover and a range of 1 the diagonal is about 1.73 and the scale 0.58; a title of 100 pixels on a
// canvas of 1000 lowers it to 0.52.
double CoverArtEffectCuboid::computeScale(double width, double height, double depth, int32_t titleHeight,
                                          uint32_t canvasPixelHeight) {
    const double larger = std::max(width, height);
    const double faceDiagonal = std::sqrt(width * width + height * height);
    const double diagonal = std::sqrt(larger * larger + faceDiagonal * faceDiagonal);
    // A box that fits keeps its full size. This also catches a box without size, whose diagonal of
    // 0 must not become the divisor.
    if (!(depth < diagonal)) {
        return 1.0;
    }
    double scale = std::max(depth, 0.0) / diagonal;
    // A minimised canvas has no height to share; a title taller than the canvas leaves nothing.
    if (titleHeight > 0 && canvasPixelHeight > 0) {
        const float freeHeight = static_cast<float>(static_cast<double>(canvasPixelHeight) - titleHeight);
        const float share = freeHeight / static_cast<float>(canvasPixelHeight);
        // A title of 1200 pixels on a canvas of 1000 gives a share of -0.2, which is raised to 0
        // so that the scale cannot turn negative.
        scale *= std::clamp(static_cast<double>(share), 0.0, 1.0);
    }
    return scale;
}

double CoverArtEffectCuboid::computeSphereScale(double width, double height, double depth, const Room& room,
                                                double nearPosition, double depthRange,
                                                const double centre[3]) {
    const double radius = std::sqrt(width * width + height * height + depth * depth) / 2.0;
    if (!(radius > 0.0) || !(nearPosition > 0.0)) {
        return 1.0;
    }
    // The distance of the centre from each side of the pyramid from the eye through the room's edges
    // (positive inside), and from the ends of the depth range.
    const double distance = -centre[2];
    const auto inside = [nearPosition](double edge, double reach) {
        return reach / std::sqrt(nearPosition * nearPosition + edge * edge);
    };
    double largest = depthRange / 2.0;
    largest = std::min(largest, inside(room.top, room.top * distance - nearPosition * centre[1]));
    largest = std::min(largest, inside(room.bottom, nearPosition * centre[1] - room.bottom * distance));
    largest = std::min(largest, inside(room.right, room.right * distance - nearPosition * centre[0]));
    largest = std::min(largest, inside(room.left, nearPosition * centre[0] - room.left * distance));
    return std::max(largest, 0.0) / radius;
}

void CoverArtEffectCuboid::show(VisualAsset& coverAsset) {
    VisualGraphicsFacade::enableDepthTest();
    if (isLaidOut) {
        // The box turns about its own centre, placed where its bounding sphere keeps inside the room
        // the title leaves.
        VisualGraphicsFacade::translateMatrix(turnCentre[0], turnCentre[1], turnCentre[2]);
        VisualGraphicsFacade::rotateMatrix(angle, 0.0, 1.0, 0.0);
        VisualGraphicsFacade::rotateMatrix(angle, 1.0, 1.0, 1.0);
        VisualGraphicsFacade::translateMatrix(-boxCentre[0], -boxCentre[1], 0.0);
    } else {
        const VisualCamera& camera = coverAsset.getCamera();
        const double nearPosition = camera.getNearPos();
        const double farPosition = camera.getFarPos();
        VisualGraphicsFacade::translateMatrix(0.0, 0.0, -((farPosition - nearPosition) / 2.0) - nearPosition);
        VisualGraphicsFacade::rotateMatrix(angle, 0.0, 1.0, 0.0);
        VisualGraphicsFacade::rotateMatrix(angle, 1.0, 1.0, 1.0);
    }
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

// This and the empty operations below have nothing to do, as the faces are vertex chains of the
// cover asset, and show draws that asset as it is passed in.
void CoverArtEffectCuboid::clear() {}

void CoverArtEffectCuboid::setImage(const VisualImage&) {}

void CoverArtEffectCuboid::fadeIn(double, double, uint32_t) {}

void CoverArtEffectCuboid::fadeTo(double, double) {}

// Leaves the rotation, and a brake or boost in progress, as they are.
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
    const double usedDepthRange = getPerspectiveDepthRange(camera);
    // As deep as the box is wide along the camera's longer side: a square cover makes a cube.
    const double boxDepth = camera.getCoordHeight() < camera.getCoordWidth()
                                ? depthRange * (width / camera.getCoordWidth())
                                : depthRange * (height / camera.getCoordHeight());

    // The room the box turns in: the stage within the cover's margins, above the title.
    const uint32_t canvasPixelHeight = VisualGraphicsFacade::getCanvasPixelHeight();
    const double unitsPerPixel = canvasPixelHeight > 0 ? camera.getCoordHeight() / canvasPixelHeight : 0.0;
    Room room;
    room.left = camera.getLeftCoord() + kCoverMarginInPixels * unitsPerPixel;
    room.right = camera.getRightCoord() - kCoverMarginInPixels * unitsPerPixel;
    room.top = camera.getTopCoord() - kCoverMarginInPixels * unitsPerPixel;
    room.bottom = camera.getBottomCoord() + getBottomMarginForTitle() * unitsPerPixel;
    boxCentre[0] = (box->getLeftCoord() + box->getRightCoord()) / 2.0;
    boxCentre[1] = (box->getBottomCoord() + box->getTopCoord()) / 2.0;
    const double distance = camera.getNearPos() + usedDepthRange / 2.0;
    // Seen from the eye, the centre lies where the box's centre lies on the stage.
    const double nearPosition = camera.getNearPos();
    turnCentre[0] = nearPosition > 0.0 ? boxCentre[0] * distance / nearPosition : boxCentre[0];
    turnCentre[1] = nearPosition > 0.0 ? boxCentre[1] * distance / nearPosition : boxCentre[1];
    turnCentre[2] = -distance;
    isLaidOut = true;

    laidOutScaleFactor =
        std::min(computeScale(width, height, usedDepthRange, getShownTitleHeight(), canvasPixelHeight),
                 computeSphereScale(width, height, boxDepth, room, nearPosition, usedDepthRange, turnCentre));
    coverAsset.setScaleFactor(laidOutScaleFactor);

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
    // Read before the boost is removed. A pause during the boost takes over its share, say 0.4;
    // without a boost the rotation is taken to run at full speed.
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
    // Enters the run from 1 to 0 at the present share, so that the speed does not jump up to full
    // before it falls.
    brake.setCurrentValue(share);
    VisualAnimationRegistry::addAnimation(brake, brakeOwner);
}

void CoverArtEffectCuboid::handleAudioPlayResumed() {
    // A brake still running hands over its share. If there is none, it has ended and taken the
    // rotation with it, so the speed starts from 0.
    const double share = getCurrentValueOfAnimation(brakeOwner, 0.0);
    // The brake has to go, as on ending it would remove the rotation started next.
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    startRotation(angle, share);
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
    VisualAnimation boost(kCustomAnimatedProperty);
    boost.setStartValue(0.0, false);
    boost.setStopValue(1.0);
    boost.setDurationInMilliseconds(getFadeTimeInMS(kFadeInTimeOnResumeInMS));
    boost.setInterpolationType(kSinusoidalInterpolation);
    boost.setAnimateCallback(&CoverArtEffectCuboid::speedDidAnimate, this);
    // The boost starts where the brake left off: resumed at a share of 0.3, the speed climbs from
    // 0.3 and not from 0.
    boost.setCurrentValue(share);
    VisualAnimationRegistry::addAnimation(boost, boostOwner);
}

void CoverArtEffectCuboid::holdStill() {
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(rotationOwner, kCustomAnimatedProperty);
}

void CoverArtEffectCuboid::startRotation(double startAngle, double speedShare) {
    // Keeps a single rotation under this owner, so that two of them never write the angle in turn.
    VisualAnimationRegistry::removeAnimations(rotationOwner, kCustomAnimatedProperty);
    VisualAnimation rotation(kCustomAnimatedProperty);
    rotation.setStartValue(0.0, false);
    rotation.setStopValue(kDegreesPerTurn);
    rotation.setLoopMode(kRepeatLoop, -1);
    // A share of 0 is raised to 0.0001, at which a full turn would take 540 million ms.
    rotation.setSpeed(getBaseRotationSpeed() * std::max(speedShare, kSmallestSpeedShare));
    rotation.setAnimateCallback(&CoverArtEffectCuboid::rotationDidAnimate, this);
    // The loop always spans 0 to 360 and is entered at startAngle, so a restart at 200 runs on to
    // 360 and then wraps to 0.
    rotation.setCurrentValue(startAngle);
    VisualAnimationRegistry::addAnimation(rotation, rotationOwner);
}

// Changes only the speed of the running rotation, so the angle moves on without a jump. Does
// nothing when there is no rotation.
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
    // The fallback serves both when the owner has no animation and when the registered component
    // is not a VisualAnimation.
    return animation != nullptr ? animation->getCurrentValue() : fallback;
}

void CoverArtEffectCuboid::rotationDidAnimate(double value, void* userData) {
    // The angle outlives the rotation: show draws with it during a pause, and resuming starts from
    // it.
    static_cast<CoverArtEffectCuboid*>(userData)->angle = value;
}

// Shared by brake and boost, whose values are shares of the base speed from 0 to 1.
void CoverArtEffectCuboid::speedDidAnimate(double value, void* userData) {
    static_cast<CoverArtEffectCuboid*>(userData)->setRotationSpeedShare(value);
}

void CoverArtEffectCuboid::brakeDidEnd(VisualAnimationComponent*, void* userData) {
    auto* effect = static_cast<CoverArtEffectCuboid*>(userData);
    // The speed never falls below its smallest share, so only removing the rotation brings the box
    // to a full stop.
    VisualAnimationRegistry::removeAnimations(effect->rotationOwner, kCustomAnimatedProperty);
}

} // namespace Vavavo
