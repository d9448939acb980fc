#pragma once

#include "VisualIdentifier.h"
#include "VisualObject.h"
#include "VisualStagePosition.h"

#include <cstdint>
#include <memory>

namespace Vavavo {

class VisualAnimationComponent;
class VisualCamera;
class VisualImage;
class VisualStageBox;

enum AnimatedProperty : int32_t;

/// One drawable item of an actor: an optional image, the camera it is seen through, the stage box that
/// places it and its chains, and the animatable opacity, scale factor, rotation and location. Its
/// identifier keys its animations in the animation registry. Render thread only.
///
/// A copy has an identity of its own (the registry keeps animations by owner identifier) and runs
/// copies of the source's animations. Destruction removes every animation that drives the asset.
class VisualAsset : public VisualObject {
public:
    VisualAsset();
    VisualAsset(const VisualAsset& other);
    /// Takes over the other's content and copies of its animations; keeps its own identity.
    VisualAsset& operator=(const VisualAsset& other);
    ~VisualAsset() override;

    VisualAsset* clone() const override;

    /// Replaces the image by a copy of the argument and rebuilds the default chain (the image quad).
    void setImage(const VisualImage& image);
    VisualImage* getImage() const;
    bool hasImage() const;
    /// Deletes the image; the content size becomes 0 x 0 and the default chain stays.
    void removeImage();

    /// Copies the camera, applies its projection and lays the box out for its depth.
    void setCamera(const VisualCamera& camera);
    VisualCamera& getCamera() const;
    VisualStageBox* getStageBox() const;
    VisualStagePosition getStagePosition() const;
    void setStagePosition(const VisualStagePosition& position);
    /// Re-applies the camera's projection (after the canvas changed) and lays the box out again.
    void updateCoords();

    void setOpacityValue(double value);
    double getOpacityValue() const;
    void setScaleFactor(double value);
    double getScaleFactor() const;
    /// Degrees about the y axis, applied before drawing.
    void setRotationAngle(double degrees);
    double getRotationAngle() const;

    /// Draws the extra chains in identifier order; the default chain only when it is the only one.
    void draw();
    /// Draws one chain: textured with the image, else its outline in its vertex colours.
    void draw(const VisualIdentifier& vertexChainName);

    /// Back to an empty, invisible asset: default position, no animations, no image, opacity 0.
    void reset();
    /// Back to the layout a freshly filled asset has, keeping its image, opacity and fades: default
    /// position, scaling behaviour and orthographic camera, scale factor 1, no rotation, no size,
    /// rotation or location animation, and the image quad as the only chain. What one presenter of
    /// the asset changed is then not left to the next.
    void resetLayout();

    /// Binds the template to this asset (replacing a running animation of the same property) and
    /// hands it to the registry, which runs a clone. The caller keeps the template.
    void addAnimation(VisualAnimationComponent& animationComponent);
    /// Removes this asset's animations of the property; kUndefinedAnimatedProperty removes them all.
    /// Died hooks are not called.
    void removeAnimations(AnimatedProperty property);
    /// The registry's running animation of the property for this asset, or null.
    VisualAnimationComponent* getAnimation(AnimatedProperty property) const;
    /// The present value an animation of the property starts from (rotation in turns).
    double getCurrentAnimationValueOfProperty(AnimatedProperty property) const;

    void setStartPosition(const VisualStagePosition& position);
    void setStopPosition(const VisualStagePosition& position);
    VisualStagePosition getStartPosition() const;
    VisualStagePosition getStopPosition() const;

    /// Identifier of the default chain, the image quad.
    VisualIdentifier getVertexChainIdentifier() const;

    // Receivers of the animations bound to an asset; userData is the asset.
    static void animateOpacity(double value, void* userData);
    static void animateScaleFactor(double value, void* userData);
    /// value in turns: 1.0 is 360 degrees.
    static void animateRotation(double value, void* userData);
    /// value 0.0 is the start position, 1.0 the stop position.
    static void animateLocation(double value, void* userData);

private:
    /// Takes over everything of other except the identity and the animations.
    void copyContent(const VisualAsset& other);
    /// The default chain anew: the image quad in white, at the asset's opacity.
    void buildDefaultChain();

    std::unique_ptr<VisualImage> image;
    std::unique_ptr<VisualCamera> camera;
    std::unique_ptr<VisualStageBox> stageBox;
    VisualIdentifier vertexChainIdentifier;
    double rotationAngle = 0.0;
    double opacity = 1.0;
    double scaleFactor = 1.0;
    VisualStagePosition startPosition;
    VisualStagePosition stopPosition;
};

} // namespace Vavavo
