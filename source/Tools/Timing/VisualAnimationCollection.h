#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"

#include <memory>
#include <optional>
#include <vector>

namespace Vavavo {

/// What a cluster and a sequence share: owned member components (clones of those added, in order),
/// the bound asset, the hooks and the link to an enclosing collection. Running and dead derive from
/// the members.
///
/// Every copy has an identifier of its own and points its members at it, so that a member that dies
/// finds the copy it belongs to even when several copies of one template run at once.
class VisualAnimationCollection : public VisualAnimationComponent {
public:
    ~VisualAnimationCollection() override;

    /// Points component at this collection, then appends a clone of it. The caller keeps component.
    void addAnimation(VisualAnimationComponent& component);
    std::size_t getNumberOfMembers() const { return members.size(); }
    /// The member at index (in the order added), or null.
    VisualAnimationComponent* getMember(std::size_t index) const;

    bool isRunning() const override;
    bool isDead() const override;
    /// The property of the only member, else kUndefinedAnimatedProperty.
    AnimatedProperty getAnimatedProperty() const override;
    void setAnimatedAsset(VisualAsset* asset) override;
    VisualAsset* getAnimatedAsset() const override;
    void setCollectionIdentifier(const VisualIdentifier& identifier) override;
    void setAfterAnimateCallback(AnimationComponentCallback callback, void* userData) override;
    void setAnimationDiedCallback(AnimationComponentCallback callback, void* userData) override;
    VisualAnimationComponent* getAnimationWithIdentifier(const VisualIdentifier& identifier) override;
    void notifyAnimationDied() override;
    bool refersToAsset(const VisualAsset* asset) const override;

protected:
    VisualAnimationCollection() = default;
    VisualAnimationCollection(const VisualAnimationCollection& other);
    VisualAnimationCollection& operator=(const VisualAnimationCollection& other);

    void callAfterAnimateHook();
    /// Tells the enclosing collection, if there is one, that this collection has died.
    void tellEnclosingCollection();

    std::vector<std::unique_ptr<VisualAnimationComponent>> members;

private:
    std::optional<VisualIdentifier> collectionIdentifier;
    VisualAsset* animatedAsset = nullptr;
    AnimationComponentCallback afterAnimateCallback = nullptr;
    void* afterAnimateUserData = nullptr;
    AnimationComponentCallback animationDiedCallback = nullptr;
    void* animationDiedUserData = nullptr;
};

} // namespace Vavavo
