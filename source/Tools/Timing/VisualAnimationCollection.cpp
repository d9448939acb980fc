/*
 * Holds the state that collections of animations share and answers questions about them by asking
 * the members. Members are owned clones, each linked to the collection by identifier rather than
 * by pointer, which is how a dying member finds its collection in the registry. A derived class
 * decides in handleOneCollectionItemAnimationDied what a death means and calls
 * tellEnclosingCollection to pass it further up. Add members first and bind the asset afterwards,
 * since binding reaches just the members present at that moment.
 */
#include "VisualAnimationCollection.h"

#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/VisualErrorHandling.h"

namespace Vavavo {

namespace {
constexpr const char* kSourcePath = "..\\..\\source\\Tools\\Timing\\VisualAnimationCollection";
}

// A fresh identity per copy: the members of each copy point at their own copy, so two copies of one
// template that run at once never receive each other's deaths.
VisualAnimationCollection::VisualAnimationCollection(const VisualAnimationCollection& other)
    : VisualAnimationComponent(VisualIdentifier()), collectionIdentifier(other.collectionIdentifier),
      animatedAsset(other.animatedAsset), afterAnimateCallback(other.afterAnimateCallback),
      afterAnimateUserData(other.afterAnimateUserData), animationDiedCallback(other.animationDiedCallback),
      animationDiedUserData(other.animationDiedUserData) {
    const VisualIdentifier ownIdentifier = getIdentifier();
    members.reserve(other.members.size());
    for (const std::unique_ptr<VisualAnimationComponent>& member : other.members) {
        std::unique_ptr<VisualAnimationComponent> copy(member->clone());
        // The clone still carries the link to the source collection and would report its death
        // there.
        copy->setCollectionIdentifier(ownIdentifier);
        members.push_back(std::move(copy));
    }
}

// Keeps its own identity, like the copy.
VisualAnimationCollection& VisualAnimationCollection::operator=(const VisualAnimationCollection& other) {
    if (this != &other) {
        const VisualIdentifier ownIdentifier = getIdentifier();
        // The clones are completed before the old members are released, so an exception while
        // cloning leaves this collection as it was.
        std::vector<std::unique_ptr<VisualAnimationComponent>> copies;
        copies.reserve(other.members.size());
        for (const std::unique_ptr<VisualAnimationComponent>& member : other.members) {
            std::unique_ptr<VisualAnimationComponent> copy(member->clone());
            copy->setCollectionIdentifier(ownIdentifier);
            copies.push_back(std::move(copy));
        }
        members = std::move(copies);
        // This is the link to the enclosing collection, not the own identity, and it is taken over
        // from the source.
        collectionIdentifier = other.collectionIdentifier;
        animatedAsset = other.animatedAsset;
        afterAnimateCallback = other.afterAnimateCallback;
        afterAnimateUserData = other.afterAnimateUserData;
        animationDiedCallback = other.animationDiedCallback;
        animationDiedUserData = other.animationDiedUserData;
    }
    return *this;
}

VisualAnimationCollection::~VisualAnimationCollection() = default;

void VisualAnimationCollection::addAnimation(VisualAnimationComponent& component) {
    if (&component == this) {
        // Its own member would report its death to itself.
        VisualErrorHandling::writeLogFormat(
            "Err: a collection cannot be its own member in file: %s (line: %d) [%s])", kSourcePath, __LINE__,
            "Vavavo::VisualAnimationCollection::addAnimation");
        return;
    }
    // Comes before the clone so that the clone carries the link; the caller's object is changed as
    // well. Afterwards the caller's object is separate from the member, so later changes to it
    // have no effect here. A nested collection gets a new identifier when cloned, so reach it
    // through getMember.
    component.setCollectionIdentifier(getIdentifier());
    members.emplace_back(component.clone());
}

// The collection keeps ownership. The pointer becomes invalid when the collection is destroyed or
// assigned to.
VisualAnimationComponent* VisualAnimationCollection::getMember(std::size_t index) const {
    return index < members.size() ? members[index].get() : nullptr;
}

// False for an empty collection. Idle members count as neither running nor dead, so this and
// isDead can both be false.
bool VisualAnimationCollection::isRunning() const {
    for (const std::unique_ptr<VisualAnimationComponent>& member : members) {
        if (member->isRunning()) {
            return true;
        }
    }
    return false;
}

// An empty collection counts as dead, since no member contradicts it.
bool VisualAnimationCollection::isDead() const {
    for (const std::unique_ptr<VisualAnimationComponent>& member : members) {
        if (!member->isDead()) {
            return false;
        }
    }
    return true;
}

AnimatedProperty VisualAnimationCollection::getAnimatedProperty() const {
    // Only a single member gives a clear answer; an empty collection or one with several members
    // reports undefined, even if all of them animate the same property.
    return members.size() == 1 ? members.front()->getAnimatedProperty() : kUndefinedAnimatedProperty;
}

void VisualAnimationCollection::setAnimatedAsset(VisualAsset* asset) {
    for (std::unique_ptr<VisualAnimationComponent>& member : members) {
        // Each member replaces the asset's running animation of its own property. A null asset is
        // passed down too and unbinds the members.
        member->setAnimatedAsset(asset);
    }
    animatedAsset = asset;
}

VisualAsset* VisualAnimationCollection::getAnimatedAsset() const {
    return animatedAsset;
}

void VisualAnimationCollection::setCollectionIdentifier(const VisualIdentifier& identifier) {
    collectionIdentifier = identifier;
}

void VisualAnimationCollection::setAfterAnimateCallback(AnimationComponentCallback callback, void* userData) {
    afterAnimateCallback = callback;
    afterAnimateUserData = userData;
}

void VisualAnimationCollection::setAnimationDiedCallback(AnimationComponentCallback callback,
                                                         void* userData) {
    animationDiedCallback = callback;
    animationDiedUserData = userData;
}

// Searches depth first, this collection before its members, so animations inside nested
// collections are found too.
VisualAnimationComponent*
VisualAnimationCollection::getAnimationWithIdentifier(const VisualIdentifier& identifier) {
    if (getIdentifier() == identifier) {
        return this;
    }
    for (std::unique_ptr<VisualAnimationComponent>& member : members) {
        if (VisualAnimationComponent* found = member->getAnimationWithIdentifier(identifier)) {
            return found;
        }
    }
    return nullptr;
}

void VisualAnimationCollection::notifyAnimationDied() {
    if (animationDiedCallback != nullptr) {
        animationDiedCallback(this, animationDiedUserData);
    }
}

bool VisualAnimationCollection::refersToAsset(const VisualAsset* asset) const {
    if (asset == nullptr) {
        return false;
    }
    if (animatedAsset == asset) {
        return true;
    }
    // Members can be bound to an asset of their own, so the collection's pointer alone does not
    // settle the question.
    for (const std::unique_ptr<VisualAnimationComponent>& member : members) {
        if (member->refersToAsset(asset)) {
            return true;
        }
    }
    return false;
}

void VisualAnimationCollection::callAfterAnimateHook() {
    if (afterAnimateCallback != nullptr) {
        afterAnimateCallback(this, afterAnimateUserData);
    }
}

void VisualAnimationCollection::tellEnclosingCollection() {
    // An outermost collection has no link, and the report ends here.
    if (!collectionIdentifier) {
        return;
    }
    // An enclosing collection that cannot be found is skipped.
    if (VisualAnimationComponent* collection =
            VisualAnimationRegistry::getCollectionAnimation(*collectionIdentifier)) {
        collection->handleOneCollectionItemAnimationDied();
    }
}

} // namespace Vavavo
