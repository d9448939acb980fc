/*
 * Draws an image, or bare outlines, on the stage along vertex chains that a stage box holds under
 * names, and lets animations change size, opacity, rotation and place. Each asset owns its image,
 * camera and stage box; setters store a value and pass on what the box must know, while rotation
 * waits for the draw. Drawing applies the camera's projection, refreshes the box if it is invalid,
 * and only then fetches the chain. Animations are registered under the asset's identifier and come
 * back through static functions that receive the asset as user data.
 */
#include "VisualAsset.h"

#include "Tools/Timing/VisualAnimationComponent.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/VisualErrorHandling.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualStageBox.h"

#include <new>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualAsset";
/// The graphics library's primitive number for a closed outline.
constexpr uint32_t kLineLoopPrimitive = 2;

// The pointer must have been stored as a VisualAsset pointer, since a cast from void* adjusts
// nothing. Null stays null, which the animation functions below test for.
VisualAsset* assetOf(void* userData) {
    return static_cast<VisualAsset*>(userData);
}

} // namespace

// Passing the asset's own camera to setCamera copies nothing; it applies the projection and gives
// the new box its depth.
VisualAsset::VisualAsset() : camera(new VisualCamera), stageBox(new VisualStageBox(this)) {
    setCamera(*camera);
}

// A copy takes a fresh identity (the base's default construction): sharing the source's identifier
// would let the copy's animations replace the source's in the registry.
VisualAsset::VisualAsset(const VisualAsset& other) : VisualObject() {
    // Camera and box are still null here; copyContent creates both.
    copyContent(other);
    VisualAnimationRegistry::copyAnimations(other, *this);
}

VisualAsset& VisualAsset::operator=(const VisualAsset& other) {
    // Without this test, assigning an asset to itself would remove its animations and then find
    // none left to copy.
    if (this == &other) {
        return *this;
    }
    // Old animations go before the others are copied in, or the copies would be removed with them.
    // The base is not assigned, so the asset keeps its own identifier.
    VisualAnimationRegistry::removeAnimationsOfAsset(this);
    copyContent(other);
    VisualAnimationRegistry::copyAnimations(other, *this);
    return *this;
}

VisualAsset::~VisualAsset() {
    // No animation may keep driving an asset that is gone.
    VisualAnimationRegistry::removeAnimationsOfAsset(this);
}

// Makes deep copies, each built before the object it replaces is deleted. The other asset must
// have a camera and a box; its image may be null.
void VisualAsset::copyContent(const VisualAsset& other) {
    image.reset(other.image ? new VisualImage(*other.image) : nullptr);
    camera.reset(new VisualCamera(*other.camera));
    stageBox.reset(new VisualStageBox(*other.stageBox));
    // The box must refer to the asset that owns it, not to the one it was copied from.
    stageBox->setAssetRef(this);
    // Goes along with the copied box, so that draw and buildDefaultChain still recognise the
    // default quad by its name.
    vertexChainIdentifier = other.vertexChainIdentifier;
    rotationAngle = other.rotationAngle;
    opacity = other.opacity;
    scaleFactor = other.scaleFactor;
    startPosition = other.startPosition;
    stopPosition = other.stopPosition;
}

// Null when there is no memory for the asset itself; otherwise the caller owns the copy.
VisualAsset* VisualAsset::clone() const {
    return new (std::nothrow) VisualAsset(*this);
}

void VisualAsset::setImage(const VisualImage& anImage) {
    // Copied before the old image goes: the argument may be the asset's own image.
    image.reset(new VisualImage(anImage));
    stageBox->setContentPixelWidth(image->getWidth());
    stageBox->setContentPixelHeight(image->getHeight());
    buildDefaultChain();
}

// Starts the asset's own chain afresh with four corners relative to the box, 0.0 to 1.0, with y
// growing upwards: (0,1) is top left, (1,0) bottom right. Texture coordinates equal the position
// at every corner, so the whole image fills the box.
void VisualAsset::buildDefaultChain() {
    stageBox->initializeVertexChain(vertexChainIdentifier);
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    stageBox->addVertexToChain(vertexChainIdentifier, stageBox->createVertex(0.0, 1.0, 0.0, 0.0, 1.0, white));
    stageBox->addVertexToChain(vertexChainIdentifier, stageBox->createVertex(0.0, 0.0, 0.0, 0.0, 0.0, white));
    stageBox->addVertexToChain(vertexChainIdentifier, stageBox->createVertex(1.0, 0.0, 0.0, 1.0, 0.0, white));
    stageBox->addVertexToChain(vertexChainIdentifier, stageBox->createVertex(1.0, 1.0, 0.0, 1.0, 1.0, white));
    // The new quad shows at the asset's opacity, as every other chain does.
    stageBox->setOpacityValue(opacity);
}

VisualImage* VisualAsset::getImage() const {
    return image.get();
}

bool VisualAsset::hasImage() const {
    return image != nullptr;
}

// Leaves the vertex chains alone; a later draw outlines them instead of showing an image.
void VisualAsset::removeImage() {
    image.reset();
    stageBox->setContentPixelWidth(0);
    stageBox->setContentPixelHeight(0);
}

void VisualAsset::setCamera(const VisualCamera& aCamera) {
    // A caller may change the camera through getCamera and pass it back here; then only the steps
    // below are needed.
    if (camera.get() != &aCamera) {
        *camera = aCamera;
    }
    camera->applyProjection();
    // The depth is the distance between the clipping planes: near 1 and far 10 give 9. It is set
    // before the update so that the box recomputes with it.
    stageBox->setCoordDepth(camera->getFarPos() - camera->getNearPos());
    stageBox->update();
}

// Changes made through this reference reach the projection at the next draw or updateCoords, but
// the box's depth follows only through setCamera.
VisualCamera& VisualAsset::getCamera() const {
    return *camera;
}

VisualStageBox* VisualAsset::getStageBox() const {
    return stageBox.get();
}

VisualStagePosition VisualAsset::getStagePosition() const {
    return stageBox->getStagePosition();
}

void VisualAsset::setStagePosition(const VisualStagePosition& position) {
    stageBox->setStagePosition(position);
}

void VisualAsset::updateCoords() {
    camera->applyProjection();
    stageBox->update();
}

void VisualAsset::setOpacityValue(double value) {
    // Kept here as well as in the box, because a quad built later takes its opacity from this
    // field.
    opacity = value;
    stageBox->setOpacityValue(value);
}

double VisualAsset::getOpacityValue() const {
    return opacity;
}

void VisualAsset::setScaleFactor(double value) {
    scaleFactor = value;
    stageBox->setMagnification(value);
}

double VisualAsset::getScaleFactor() const {
    return scaleFactor;
}

// Only stores the angle; it takes effect at the next draw, as a turn about the y axis.
void VisualAsset::setRotationAngle(double degrees) {
    rotationAngle = degrees;
}

double VisualAsset::getRotationAngle() const {
    return rotationAngle;
}

// The default quad is drawn only when it is the sole chain; otherwise it gives way to the others.
// With the default, A and B, just A and B are drawn; with no chains, nothing is.
void VisualAsset::draw() {
    const std::vector<VisualIdentifier> names = stageBox->getVertexChainIdentifiers();
    if (names.size() == 1 && names.front() == vertexChainIdentifier) {
        draw(vertexChainIdentifier);
        return;
    }
    for (const VisualIdentifier& name : names) {
        if (name != vertexChainIdentifier) {
            draw(name);
        }
    }
}

void VisualAsset::draw(const VisualIdentifier& vertexChainName) {
    camera->applyProjection();
    stageBox->updateIfInvalid();
    const VertexChain* chain = stageBox->getVertexChain(vertexChainName);
    if (chain == nullptr) {
        return;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // The rotation is the asset's own: undone afterwards, so that it neither adds up over the chains
    // of one draw nor carries over to what the actor draws next.
    const bool rotated = rotationAngle != 0.0;
    if (rotated) {
        graphics->rotateMatrix(rotationAngle, 0.0, 1.0, 0.0);
    }
    if (image) {
        image->draw(*chain);
    } else {
        graphics->drawVertexChain(*chain, kLineLoopPrimitive, true);
    }
    if (rotated) {
        graphics->rotateMatrix(-rotationAngle, 0.0, 1.0, 0.0);
    }
}

// Scale, rotation and camera stay as they are; resetLayout restores those.
void VisualAsset::reset() {
    VisualStagePosition position = stageBox->getStagePosition();
    position.reset();
    setStagePosition(position);
    // The undefined property stands for all animations. They go before the opacity is set, so that
    // none can overwrite the 0.0.
    removeAnimations(kUndefinedAnimatedProperty);
    removeImage();
    setOpacityValue(0.0);
}

// Image, opacity and opacity animations survive. The animations of size, rotation and location are
// removed first, so that they cannot undo the values set here.
void VisualAsset::resetLayout() {
    removeAnimations(kAnimatedSize);
    removeAnimations(kAnimatedRotation);
    removeAnimations(kAnimatedLocation);
    setScaleFactor(1.0);
    setRotationAngle(0.0);
    VisualStagePosition position = stageBox->getStagePosition();
    position.reset();
    setStagePosition(position);
    stageBox->setScalingBehaviour(kApplySizeLimits | kKeepAspectRatio);
    setCamera(VisualCamera());
    // Extra chains go too. The default quad is rebuilt last, on the restored layout; without an
    // image the asset is left with no chain to draw.
    stageBox->removeAllVertexChains();
    if (image) {
        buildDefaultChain();
    }
}

void VisualAsset::addAnimation(VisualAnimationComponent& animationComponent) {
    animationComponent.setAnimatedAsset(this);
    VisualAnimationRegistry::addAnimation(animationComponent, getIdentifier());
}

void VisualAsset::removeAnimations(AnimatedProperty property) {
    if (property == kUndefinedAnimatedProperty) {
        VisualAnimationRegistry::removeAllAnimations(getIdentifier());
    } else {
        VisualAnimationRegistry::removeAnimations(getIdentifier(), property);
    }
}

VisualAnimationComponent* VisualAsset::getAnimation(AnimatedProperty property) const {
    return VisualAnimationRegistry::getAnimation(getIdentifier(), property);
}

// Gives values in the units the animate functions take. Rotation is a fraction of a full turn: 90
// degrees give 0.25, which animateRotation turns back into 90.
double VisualAsset::getCurrentAnimationValueOfProperty(AnimatedProperty property) const {
    switch (property) {
    case kUndefinedAnimatedProperty:
    case kCustomAnimatedProperty:
        return 0.0;
    case kAnimatedSize:
        return scaleFactor;
    case kAnimatedOpacity:
        return opacity;
    case kAnimatedRotation:
        return rotationAngle / 360.0;
    default:
        // A location animation starts from its start position, not from a value asked here.
        VisualErrorHandling::writeLogFormat("unknown AnimatedProperty %d in file: %s (line: %d) [%s])",
                                            static_cast<int>(property), kSourcePath, 552,
                                            "Vavavo::VisualAsset::getCurrentAnimationValueOfProperty");
        return 0.0;
    }
}

// Moves nothing by itself; animateLocation reads both positions at each step, so a change also
// affects a running animation.
void VisualAsset::setStartPosition(const VisualStagePosition& position) {
    startPosition = position;
}

void VisualAsset::setStopPosition(const VisualStagePosition& position) {
    stopPosition = position;
}

VisualStagePosition VisualAsset::getStartPosition() const {
    return startPosition;
}

VisualStagePosition VisualAsset::getStopPosition() const {
    return stopPosition;
}

VisualIdentifier VisualAsset::getVertexChainIdentifier() const {
    return vertexChainIdentifier;
}

void VisualAsset::animateOpacity(double value, void* userData) {
    if (VisualAsset* asset = assetOf(userData)) {
        asset->setOpacityValue(value);
    }
}

void VisualAsset::animateScaleFactor(double value, void* userData) {
    if (VisualAsset* asset = assetOf(userData)) {
        asset->setScaleFactor(value);
    }
}

void VisualAsset::animateRotation(double value, void* userData) {
    if (VisualAsset* asset = assetOf(userData)) {
        asset->setRotationAngle(value * 360.0);
    }
}

void VisualAsset::animateLocation(double value, void* userData) {
    if (VisualAsset* asset = assetOf(userData)) {
        // The asset's own box is passed along, so both positions are interpolated for this asset's
        // box.
        asset->setStagePosition(VisualStagePosition::interpolate(asset->startPosition, asset->stopPosition,
                                                                 value, *asset->stageBox));
    }
}

} // namespace Vavavo
