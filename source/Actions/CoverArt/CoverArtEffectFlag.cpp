/*
 * Shows the cover as a waving cubic NURBS surface, lit and seen in perspective. A layout sets the
 * cover's position and camera and resets the grid of offsets; each render pass then computes the
 * control points from the wave's phase, brings the texture in line with the cover's image and
 * draws. Registered animations drive the motion: the wave writes the phase, while a brake on pause
 * and a boost on resume change the wave's speed. Fades write a separate opacity that reaches the
 * surface through its material. The surface itself is held by VisualGraphics and looked up by
 * identifier whenever it is needed.
 */
#include "Actions/CoverArt/CoverArtEffectFlag.h"

#include "Actors/CoverArtActor.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualInterpolation.h"
#include "VisualAsset.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualGraphicsFacade.h"
#include "VisualImage.h"
#include "VisualNurbs.h"
#include "VisualStageBox.h"
#include "VisualTextureContainer.h"

#include <cmath>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actions\\CoverArt\\CoverArtEffectFlag";

constexpr double kPi = 3.14159265358979323846;

/// Knots of both directions of the surface and of its texture map: clamped cubic, with a longer last
/// span.
constexpr uint8_t kKnotsCount = 12;
// The fourfold end knots make the surface start and end exactly on its outermost control points,
// so its corners meet the corners of the grid.
constexpr float kKnots[kKnotsCount] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f,
                                       3.0f, 4.0f, 6.0f, 6.0f, 6.0f, 6.0f};
// Order 4 means cubic. A direction has as many control points as knots less the order, 12 - 4 = 8,
// so the knots, the strides and the grid size have to change together.
constexpr uint16_t kOrder = 4;
/// 8 control points of x, y, z in s; one point further in t.
constexpr uint16_t kSurfaceSStride = 24;
constexpr uint16_t kSurfaceTStride = 3;
/// 8 pairs of s, t in s; one pair further in t.
constexpr uint16_t kTextureSStride = 16;
constexpr uint16_t kTextureTStride = 2;
constexpr double kSamplingToleranceInPixels = 25.0;
/// Near plane of the perspective the flag is seen in.
constexpr double kNearPlane = 5.0;
/// Share of a point's depth by which its sides swing in or out (the single-precision 0.09).
const double kSwing = static_cast<double>(0.09f);
constexpr double kLightModelAmbient = 0.6;
/// Share of the base speed below which the wave is not slowed: a slower pace would stretch a pass of
/// 360 degrees beyond the timeline's 2^31 milliseconds, and the wave would lose its phase.
constexpr double kSlowestWaveShare = 1e-3;

// At full share a pass of 360 degrees takes 250000 ms. At the floor of 0.001 it takes 250 million
// ms, still below 2^31 (about 2147 million), whereas a share of 0.0001 would need 2500 million.
// The wave therefore never stops through its speed alone; brakeDidEnd has to remove it.
double waveSpeedAtShare(double share) {
    return CoverArtEffectFlag::getBaseWaveSpeed() * (share > kSlowestWaveShare ? share : kSlowestWaveShare);
}

} // namespace

// Works without an actor and without graphics: the surface is then made by a later setImage, and
// the texture is left out. Texture coordinates are not written here but by the first layout or
// render pass.
CoverArtEffectFlag::CoverArtEffectFlag(CoverArtActor* owningActor)
    : CoverArtEffect(kFlagEffect, owningActor) {
    if (getCoverNurbs(nullptr) == nullptr) {
        createCoverNurbs();
    }
    if (owningActor != nullptr && owningActor->getCoverAsset().hasImage()) {
        setTextureOfNurbs(*owningActor->getCoverAsset().getImage());
    }
    // Phase 0 gives the same shape as 360, where the wave starts, so the first animated value
    // causes no jump.
    phase = 0.0;
    VisualAnimation wave(kCustomAnimatedProperty);
    wave.setStartValue(360.0, false);
    wave.setStopValue(0.0);
    wave.setLoopMode(kRepeatLoop, -1);
    wave.setSpeed(getBaseWaveSpeed());
    // The registry keeps a plain pointer to this effect, so the animation must be gone before the
    // effect is.
    wave.setAnimateCallback(&CoverArtEffectFlag::animatePhase, this);
    addCustomAnimation(wave, waveOwner);
}

// The animations carry this effect as their user data, and a callback after destruction would
// write into freed memory. The fades are registered under the actor's identifier and the rest
// under the effect's own owners, so both groups have to be removed.
CoverArtEffectFlag::~CoverArtEffectFlag() {
    if (getActor() != nullptr) {
        VisualAnimationRegistry::removeAnimations(getActor()->getActorIdentifier(), kCustomAnimatedProperty);
    }
    controlPointOffsets.clear();
    // The graphics instance may be gone already, or may never have held a surface for this
    // identifier.
    if (VisualGraphics* graphics = VisualGraphics::getInstance();
        graphics != nullptr && graphics->getNurbsObject(nurbsIdentifier) != nullptr) {
        graphics->deleteNurbsObject(nurbsIdentifier);
    }
    VisualAnimationRegistry::removeAnimations(waveOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
}

double CoverArtEffectFlag::getBaseWaveSpeed() {
    // 360 degrees in 250 seconds, or 0.00144 degrees per millisecond.
    return VisualAnimation::computeSpeed(360.0, 250000);
}

// Looks the surface up anew on each call instead of keeping a pointer. Callers for whom a missing
// surface is a normal case pass null and get a silent answer; the others pass their name, which
// goes into the log line.
VisualNurbs* CoverArtEffectFlag::getCoverNurbs(const char* functionName) const {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    VisualNurbs* nurbs = graphics != nullptr ? graphics->getNurbsObject(nurbsIdentifier) : nullptr;
    if (nurbs == nullptr && functionName != nullptr) {
        VisualErrorHandling::writeLogFormat("coverNurbs is NULL in file: %s (line: %d) [%s])", kSourcePath,
                                            __LINE__, functionName);
    }
    return nurbs;
}

// Does not look for an existing surface; the callers check that first. Gives null while there is
// no graphics instance.
VisualNurbs* CoverArtEffectFlag::createCoverNurbs() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    if (graphics == nullptr) {
        return nullptr;
    }
    VisualNurbs* nurbs =
        graphics->createNurbsObject(nurbsIdentifier, kKnotsCount, kKnots, kKnotsCount, kKnots,
                                    kSurfaceSStride, kSurfaceTStride, kOrder, kOrder);
    nurbs->setSamplingTolerance(kSamplingToleranceInPixels);
    return nurbs;
}

// Binds the image's texture to the surface and marks the texture coordinates as outdated. Without
// a surface or a texture name it changes nothing, so the earlier binding and mapping stay.
void CoverArtEffectFlag::setTextureOfNurbs(const VisualImage& image) {
    VisualNurbs* nurbs = getCoverNurbs("Vavavo::CoverArtEffectFlag::setTextureOfNurbs");
    if (nurbs == nullptr) {
        return;
    }
    const uint32_t textureName = image.getTextureContainer().getTextureName();
    if (textureName == 0) {
        return;
    }
    nurbs->setTextureKnots(kKnotsCount, kKnots, kKnotsCount, kKnots, kTextureSStride, kTextureTStride, kOrder,
                           kOrder, textureName);
    // A new texture part has no coordinates yet.
    mappedLogicalWidth = -1.0;
    mappedLogicalHeight = -1.0;
}

// Spreads the texture evenly over the grid, up to the image's logical size rather than up to 1.
// With 8 points and a logical width of 0.7 the columns lie at 0, 0.1, 0.2 and so on to 0.7.
// Without a usable texture all coordinates become 0.
void CoverArtEffectFlag::setTextureCoordinatesOfNurbs(const VisualImage* image) {
    VisualNurbs* nurbs = getCoverNurbs("Vavavo::CoverArtEffectFlag::setTextureCoordinatesOfNurbs");
    if (nurbs == nullptr) {
        return;
    }
    const bool textured =
        image != nullptr && !image->isEmpty() && image->getTextureContainer().getTextureName() != 0;
    const double logicalWidth = textured ? image->getTextureContainer().getLogicalWidth() : 0.0;
    const double logicalHeight = textured ? image->getTextureContainer().getLogicalHeight() : 0.0;
    std::vector<float> coordinates;
    coordinates.reserve(static_cast<size_t>(gridPointsInU) * gridPointsInV * 2);
    // The outer loop runs along s and the inner one along t, as kTextureSStride and
    // kTextureTStride expect: 8 pairs to the next column, one pair to the next point.
    for (uint16_t j = 0; j < gridPointsInU; ++j) {
        for (uint16_t i = 0; i < gridPointsInV; ++i) {
            coordinates.push_back(static_cast<float>(logicalWidth * j / (gridPointsInU - 1)));
            coordinates.push_back(static_cast<float>(logicalHeight * i / (gridPointsInV - 1)));
        }
    }
    nurbs->setTextureControlPoints(static_cast<uint32_t>(coordinates.size()), coordinates.data());
    mappedLogicalWidth = logicalWidth;
    mappedLogicalHeight = logicalHeight;
}

// Compares the surface with the image the cover holds now and writes only what differs, so it can
// run in every render pass. The name comes first, because binding a new texture resets the mapped
// size and thereby makes the second check write the coordinates.
void CoverArtEffectFlag::followCoverImage(const VisualAsset& coverAsset) {
    VisualNurbs* nurbs = getCoverNurbs(nullptr);
    if (nurbs == nullptr) {
        return;
    }
    const VisualImage* image = coverAsset.getImage();
    const uint32_t liveName =
        image != nullptr && !image->isEmpty() ? image->getTextureContainer().getTextureName() : 0;
    if (liveName == 0) {
        // Nothing to map: a name kept from a deleted image could show another picture's texture.
        nurbs->setTextureName(0);
        return;
    }
    const NurbsTexture* texture = nurbs->getTexture();
    // The surface has no texture part until the first texture is bound.
    if (texture == nullptr || texture->getTextureName() != liveName) {
        setTextureOfNurbs(*image);
    }
    // Catches a texture that keeps its name but changes its logical size. Exact comparison works
    // because the stored values come from the same getters.
    if (mappedLogicalWidth != image->getTextureContainer().getLogicalWidth() ||
        mappedLogicalHeight != image->getTextureContainer().getLogicalHeight()) {
        setTextureCoordinatesOfNurbs(image);
    }
}

void CoverArtEffectFlag::setImage(const VisualImage& image) {
    // An empty image has no texture to bind. The old name is taken off the surface by
    // followCoverImage once the cover asset has no live image.
    if (image.isEmpty()) {
        return;
    }
    // Makes up for a construction at which no graphics instance was there.
    if (getCoverNurbs(nullptr) == nullptr) {
        createCoverNurbs();
    }
    setTextureOfNurbs(image);
}

void CoverArtEffectFlag::clear() {
    setImage(VisualImage());
    // A fade still running would raise the opacity again, and the next cover's fade-in, which begins
    // at the present opacity, would start there instead of from nothing.
    if (getActor() != nullptr) {
        VisualAnimationRegistry::removeAnimations(getActor()->getActorIdentifier(), kCustomAnimatedProperty);
    }
    flagOpacity = 0.0;
}

void CoverArtEffectFlag::reshape(VisualAsset& coverAsset) {
    // Undoes the scale that another effect's layout may have left on the asset, such as the
    // cuboid's; the surface is built from the box's coordinates.
    coverAsset.setScaleFactor(1.0);
    applyStandardCoverPosition(coverAsset);

    VisualCamera camera;
    camera.setPerspectiveProjection(kNearPlane);
    coverAsset.setCamera(camera);

    controlPointOffsets.clear();
    // Replaces the chains of a former effect. The surface is drawn in place of this quad.
    setStandardCoverChain(coverAsset, chainIdentifier);

    // The texture part follows the image the cover holds now before its coordinates are written.
    followCoverImage(coverAsset);
    setTextureCoordinatesOfNurbs(coverAsset.getImage());

    // Starts again from default offsets. This matters for the first column, which the wave never
    // moves in depth: its z stays as it is set here.
    controlPointOffsets.assign(static_cast<size_t>(gridPointsInU) * gridPointsInV, ControlPointOffset());
}

// Works in two passes: the first turns the phase into an offset for each point, the second adds
// the offsets to an even grid over the cover's box and hands the result to the surface. The phase
// comes from the wave animation, so without one the same shape is computed again.
void CoverArtEffectFlag::calcControlPointsOfCoverNurbs(VisualAsset& coverAsset) {
    VisualCamera camera;
    camera.setPerspectiveProjection(kNearPlane);
    const double nearPos = camera.getNearPos();
    const double depthRange = getPerspectiveDepthRange(camera);
    // The wave swings about the middle of the depth range and its amplitude is half that range, so
    // it stays between the near plane and the far end. With the near plane at 5 and a range of
    // 3.56 the centre is at -6.78 and z runs from -5 to -8.56.
    const double depthCenter = -(nearPos + depthRange / 2.0);
    const double amplitude = depthRange / 2.0;
    const double n = static_cast<double>(controlPointsInU) * controlPointsInV;

    const size_t pointsCount = static_cast<size_t>(controlPointsInU) * controlPointsInV;
    if (controlPointOffsets.size() != pointsCount) {
        // Shown before its first layout: start from a flat grid rather than read records that are not there.
        controlPointOffsets.assign(pointsCount, ControlPointOffset());
    }
    // Counts on across columns, including the fixed first one, so the wave runs through the grid
    // as one sequence.
    uint32_t k = 0;
    for (uint16_t s = 0; s < controlPointsInU; ++s) {
        for (uint16_t p = 0; p < controlPointsInV; ++p, ++k) {
            ControlPointOffset& offset = controlPointOffsets[static_cast<size_t>(s) * controlPointsInV + p];
            if (s > 0) {
                // On a grid of 8 x 8 points n is 64, so neighbouring points are 64 degrees apart
                // in the sine. One pass of the phase over 360 covers 64 whole cycles, which makes
                // the loop seamless and one swing last 250 / 64, about 3.9 seconds. Because n is a
                // whole number, phases 0 and 360 give equal values.
                offset.z = std::sin(n * 2.0 * kPi * (k + phase) / 360.0) * amplitude;
            }
            // Points that come nearer move towards the middle of the cover and points that recede
            // move outwards, which counters part of the perspective's enlargement. At z = 1 a
            // point in the left half shifts by +0.09 and one in the right half by -0.09. The y
            // offset does the same for bottom and top.
            offset.x = s < controlPointsInU / 2 ? offset.z * kSwing : -offset.z * kSwing;
            offset.y = p < controlPointsInV / 2 ? offset.z * kSwing : -offset.z * kSwing;
        }
    }

    VisualStageBox* box = coverAsset.getStageBox();
    const double left = box->getLeftCoord();
    const double bottom = box->getBottomCoord();
    const double width = box->getCoordWidth();
    const double height = box->getCoordHeight();
    controlPointValues.resize(pointsCount * 3);
    size_t index = 0;
    for (uint16_t s = 0; s < controlPointsInU; ++s) {
        for (uint16_t p = 0; p < controlPointsInV; ++p) {
            const ControlPointOffset& offset =
                controlPointOffsets[static_cast<size_t>(s) * controlPointsInV + p];
            // Dividing by one less than the number of points puts the first column on the left
            // edge and the last on the right. The width is a double and multiplies first, so no
            // integer division takes place.
            controlPointValues[index++] = left + offset.x + width * s / (gridPointsInU - 1);
            controlPointValues[index++] = bottom + offset.y + height * p / (gridPointsInV - 1);
            controlPointValues[index++] = offset.z + depthCenter;
        }
    }
    VisualNurbs* nurbs = getCoverNurbs("Vavavo::CoverArtEffectFlag::calcControlPointsOfCoverNurbs");
    if (nurbs != nullptr) {
        nurbs->setControlPoints(static_cast<uint32_t>(controlPointValues.size()), controlPointValues.data());
    }
}

// Updates shape and texture before drawing, so a cover image replaced or dropped since the last
// pass is not drawn with its old texture. The states are switched off at the end whatever they
// were before, so a caller that needs one of them has to enable it again.
void CoverArtEffectFlag::show(VisualAsset& coverAsset) {
    calcControlPointsOfCoverNurbs(coverAsset);
    followCoverImage(coverAsset);
    VisualGraphicsFacade::enableLighting();
    VisualGraphicsFacade::enableLight0();
    VisualGraphicsFacade::enableDepthTest();
    // The control points carry positions only, so the normals that lighting needs are generated
    // from the surface.
    VisualGraphicsFacade::enableAutoNormals();
    VisualGraphicsFacade::enableNormalize();
    VisualGraphicsFacade::setLightModelAmbientColor(kLightModelAmbient, kLightModelAmbient,
                                                    kLightModelAmbient, 1.0);
    // Lighting takes the colour from the material, so the fade is applied here. All four
    // components carry the opacity: at 0.5 colour and alpha are halved together.
    VisualGraphicsFacade::setFrontMaterialAmbientAndDiffuseColor(flagOpacity, flagOpacity, flagOpacity,
                                                                 flagOpacity);
    if (VisualNurbs* nurbs = getCoverNurbs("Vavavo::CoverArtEffectFlag::show")) {
        nurbs->draw();
    }
    VisualGraphicsFacade::disableNormalize();
    VisualGraphicsFacade::disableAutoNormals();
    VisualGraphicsFacade::disableDepthTest();
    VisualGraphicsFacade::disableLight0();
    VisualGraphicsFacade::disableLighting();
}

// Without an actor there is no identifier to register the fade under, and the opacity stays as it
// is.
void CoverArtEffectFlag::fadeIn(double startValue, double stopValue, uint32_t durationInMS) {
    if (getActor() == nullptr) {
        return;
    }
    VisualAnimation fade(kCustomAnimatedProperty);
    fade.setStartValue(startValue, false);
    fade.setStopValue(stopValue);
    fade.setDurationInMilliseconds(durationInMS);
    // Continues from the opacity already reached, so a fade-in that interrupts a fade-out does not
    // flash to startValue.
    fade.setCurrentValue(flagOpacity);
    fade.setAnimateCallback(&CoverArtEffectFlag::animateFlagOpacity, this);
    addCustomAnimation(fade, getActor()->getActorIdentifier());
}

// Shares its owner with fadeIn, so the later of the two replaces the earlier. The duration follows
// from the distance: from 0.8 to 0 at 0.001 per millisecond takes 800 ms.
void CoverArtEffectFlag::fadeTo(double targetValue, double speedPerMS) {
    if (getActor() == nullptr) {
        return;
    }
    VisualAnimation fade(kCustomAnimatedProperty);
    fade.setStartValue(flagOpacity, false);
    fade.setStopValue(targetValue);
    fade.setSpeed(speedPerMS);
    fade.setCurrentValue(flagOpacity);
    fade.setAnimateCallback(&CoverArtEffectFlag::animateFlagOpacity, this);
    addCustomAnimation(fade, getActor()->getActorIdentifier());
}

void CoverArtEffectFlag::handleAudioPlayStopped() {}

// Slows the wave from the share of speed it has now. A pause during a speed-up that has reached
// 0.3 lets the brake begin at 0.3 instead of jumping to full speed; with no boost registered the
// wave counts as running at full speed.
void CoverArtEffectFlag::handleAudioPlayPaused() {
    const VisualAnimation* boost = getCustomAnimation(boostOwner);
    // Read before the removal below, after which the pointer must not be used.
    const double reached = boost != nullptr ? boost->getCurrentValue() : 1.0;
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);

    VisualAnimation brake(kCustomAnimatedProperty);
    brake.setStartValue(1.0, false);
    brake.setStopValue(0.0);
    brake.setDurationInMilliseconds(getFadeTimeInMS(kFadeOutTimeOnPauseInMS));
    brake.setInterpolationType(kSinusoidalInterpolation);
    brake.setCurrentValue(reached);
    brake.setAnimateCallback(&CoverArtEffectFlag::animateWaveSpeed, this);
    brake.setAnimationDiedCallback(&CoverArtEffectFlag::brakeDidEnd, this);
    addCustomAnimation(brake, brakeOwner);
}

// Sets up the wave anew, because a brake that has run its course has removed it. The share the
// brake had reached becomes the starting point of the boost; with no brake registered the flag
// counts as standing still and starts from 0.
void CoverArtEffectFlag::handleAudioPlayResumed() {
    const VisualAnimation* brake = getCustomAnimation(brakeOwner);
    const double reached = brake != nullptr ? brake->getCurrentValue() : 0.0;
    // A brake left running would remove the new wave when it ends, through brakeDidEnd.
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);

    VisualAnimation wave(kCustomAnimatedProperty);
    wave.setStartValue(0.0, false);
    wave.setStopValue(360.0);
    wave.setLoopMode(kRepeatLoop, -1);
    // At the pace the slow-down had reached (the speed-up's first value sets the same).
    wave.setSpeed(waveSpeedAtShare(reached));
    // Takes up the shape the flag stands in, so the resume shows no jump.
    wave.setCurrentValue(phase);
    wave.setAnimateCallback(&CoverArtEffectFlag::animatePhase, this);
    addCustomAnimation(wave, waveOwner);

    VisualAnimation boost(kCustomAnimatedProperty);
    boost.setStartValue(0.0, false);
    boost.setStopValue(1.0);
    boost.setDurationInMilliseconds(getFadeTimeInMS(kFadeInTimeOnResumeInMS));
    boost.setInterpolationType(kSinusoidalInterpolation);
    boost.setCurrentValue(reached);
    boost.setAnimateCallback(&CoverArtEffectFlag::animateWaveSpeed, this);
    addCustomAnimation(boost, boostOwner);
}

// The phase keeps its last value, so the render passes go on drawing the same shape. With no brake
// left, the next resume speeds up from 0.
void CoverArtEffectFlag::holdStill() {
    VisualAnimationRegistry::removeAnimations(boostOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(brakeOwner, kCustomAnimatedProperty);
    VisualAnimationRegistry::removeAnimations(waveOwner, kCustomAnimatedProperty);
}

void CoverArtEffectFlag::handleMessage(EffectMessage message, VisualObject*) {
    switch (message) {
    case kNurbsFillMessage:
        setNurbsFill();
        break;
    case kNurbsPolygonMessage:
        setNurbsPolygon();
        break;
    default:
        break;
    }
}

// Changes the surface object itself, so the mode holds for later render passes until the other
// message comes.
void CoverArtEffectFlag::setNurbsFill() {
    if (VisualNurbs* nurbs = getCoverNurbs("Vavavo::CoverArtEffectFlag::setNurbsFill")) {
        nurbs->setDisplayMode(0);
    }
}

void CoverArtEffectFlag::setNurbsPolygon() {
    if (VisualNurbs* nurbs = getCoverNurbs("Vavavo::CoverArtEffectFlag::setNurbsPolygon")) {
        nurbs->setDisplayMode(1);
    }
}

// Gives 0 while no wave is registered, as after a finished brake or holdStill.
double CoverArtEffectFlag::getWaveSpeed() const {
    const VisualAnimation* wave = getWaveAnimation();
    return wave != nullptr ? wave->getSpeed() : 0.0;
}

VisualAnimation* CoverArtEffectFlag::getWaveAnimation() const {
    return getCustomAnimation(waveOwner);
}

// Null if the owner has no custom animation or has one of another class. The registry holds the
// animation, so the pointer is for immediate use and not to be kept across a removal.
VisualAnimation* CoverArtEffectFlag::getCustomAnimation(const VisualIdentifier& owner) {
    return dynamic_cast<VisualAnimation*>(
        VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty));
}

void CoverArtEffectFlag::addCustomAnimation(const VisualAnimation& animation, const VisualIdentifier& owner) {
    // Removing first leaves the new animation as the owner's only custom one; two at once would
    // write the same value in turn.
    VisualAnimationRegistry::removeAnimations(owner, kCustomAnimatedProperty);
    VisualAnimationRegistry::addAnimation(animation, owner);
}

void CoverArtEffectFlag::animatePhase(double value, void* userData) {
    static_cast<CoverArtEffectFlag*>(userData)->phase = value;
}

void CoverArtEffectFlag::animateFlagOpacity(double value, void* userData) {
    static_cast<CoverArtEffectFlag*>(userData)->flagOpacity = value;
}

void CoverArtEffectFlag::animateWaveSpeed(double value, void* userData) {
    // The wave is looked up at each step because it may have been removed in the meantime; the
    // step then has no effect.
    if (VisualAnimation* wave = static_cast<CoverArtEffectFlag*>(userData)->getWaveAnimation()) {
        wave->setSpeed(waveSpeedAtShare(value));
    }
}

void CoverArtEffectFlag::brakeDidEnd(VisualAnimationComponent*, void* userData) {
    // The flag stands still until the next resume.
    VisualAnimationRegistry::removeAnimations(static_cast<CoverArtEffectFlag*>(userData)->waveOwner,
                                              kCustomAnimatedProperty);
}

} // namespace Vavavo
