#pragma once

#include "VisualIdentifier.h"
#include "VisualObject.h"

#include <cstdint>

namespace Vavavo {

class VisualAsset;

/// What an animation drives.
enum AnimatedProperty : int32_t {
    kUndefinedAnimatedProperty = 0,
    /// Driven through an animate callback of the caller's own.
    kCustomAnimatedProperty = 1,
    kAnimatedSize = 2,
    kAnimatedLocation = 3,
    kAnimatedOpacity = 4,
    kAnimatedRotation = 5
};

class VisualAnimationComponent;

/// Hook called with the component and the user data given together with the hook.
using AnimationComponentCallback = void (*)(VisualAnimationComponent* component, void* userData);

/// What the animation registry runs: a single animation or a cluster or sequence of components.
/// Callers configure one as a template and hand it to an asset or the registry, which run a clone.
/// Render thread only.
class VisualAnimationComponent : public VisualObject {
public:
    ~VisualAnimationComponent() override = default;

    /// A heap copy of the same kind.
    VisualAnimationComponent* clone() const override = 0;

    /// Delivers the current value(s) to the receiver(s), then calls the after-animate hook.
    virtual void animate() = 0;
    /// Advances with the clock and detects the end of a pass.
    virtual void update() = 0;
    virtual bool isRunning() const = 0;
    virtual bool isDead() const = 0;
    /// Begins, or waits for the start delay.
    virtual void start() = 0;
    /// Dies and tells the enclosing collection.
    virtual void stop() = 0;
    virtual AnimatedProperty getAnimatedProperty() const = 0;
    /// Binds the component to the asset it drives.
    virtual void setAnimatedAsset(VisualAsset* asset) = 0;
    virtual VisualAsset* getAnimatedAsset() const = 0;
    /// Remembers the identifier of the enclosing cluster or sequence.
    virtual void setCollectionIdentifier(const VisualIdentifier& identifier) = 0;
    virtual void setAfterAnimateCallback(AnimationComponentCallback callback, void* userData) = 0;
    virtual void setAnimationDiedCallback(AnimationComponentCallback callback, void* userData) = 0;
    /// A member of this collection has died.
    virtual void handleOneCollectionItemAnimationDied() = 0;
    /// This component or a member (at any depth) with the identifier, else null.
    virtual VisualAnimationComponent* getAnimationWithIdentifier(const VisualIdentifier& identifier) = 0;
    /// Calls the died hook if one is set.
    virtual void notifyAnimationDied() = 0;
    /// Whether this component or any of its members drives the asset.
    virtual bool refersToAsset(const VisualAsset* asset) const = 0;

protected:
    VisualAnimationComponent() = default;
    explicit VisualAnimationComponent(const VisualIdentifier& identifier) : VisualObject(identifier) {}
    VisualAnimationComponent(const VisualAnimationComponent& other) = default;
    VisualAnimationComponent& operator=(const VisualAnimationComponent& other) = default;
};

} // namespace Vavavo
