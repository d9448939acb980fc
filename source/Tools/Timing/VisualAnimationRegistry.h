#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"
#include "VisualIdentifier.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace Vavavo {

class VisualAsset;

/// Holds every running animation component under an owner identifier (the asset it drives, or an
/// identifier an effect keeps) and runs them once per frame. Stores clones of what it is handed.
/// Render thread only; no locks.
///
/// Callbacks run inside doAnimations may add and remove components (and even dispose the registry):
/// removals during the pass are deferred until the pass is over, and a component added during the
/// pass is first updated in the next frame.
class VisualAnimationRegistry {
public:
    /// The registry, made on first use; null (and a log line) if it could not be created.
    static VisualAnimationRegistry* getInstance();
    /// Deletes every stored component (no died hooks) and the registry.
    static void dispose();

    /// Stores a clone of component under owner and starts the clone.
    static void addAnimation(const VisualAnimationComponent& component, const VisualIdentifier& owner);
    /// Deletes the owner's components whose property is property; no died hooks.
    static void removeAnimations(const VisualIdentifier& owner, AnimatedProperty property);
    /// Deletes all the owner's components; no died hooks.
    static void removeAllAnimations(const VisualIdentifier& owner);
    /// Deletes every component, of any owner, that drives the asset (also through a member).
    static void removeAnimationsOfAsset(const VisualAsset* asset);
    /// Adds a copy of every component bound to source to target, through target's addAnimation.
    static void copyAnimations(const VisualAsset& source, VisualAsset& target);
    /// The owner's first stored component with the property, or null.
    static VisualAnimationComponent* getAnimation(const VisualIdentifier& owner, AnimatedProperty property);
    /// The stored component, or member at any depth, with the identifier, or null.
    static VisualAnimationComponent* getCollectionAnimation(const VisualIdentifier& identifier);
    /// One frame: updates every component, animates the running ones, then calls the died hooks of
    /// those that died and deletes them.
    static void doAnimations();
    /// Number of stored components (of all owners).
    static std::size_t getNumberOfAnimations();

    VisualAnimationRegistry(const VisualAnimationRegistry&) = delete;
    VisualAnimationRegistry& operator=(const VisualAnimationRegistry&) = delete;

private:
    struct Entry {
        /// Null once removed during a pass; the entry is erased when the registry is idle again.
        std::unique_ptr<VisualAnimationComponent> component;
        /// Pass in which the entry was added; the walk of that pass leaves it alone.
        uint64_t addedInPass;
    };
    using EntryMap = std::multimap<VisualIdentifier, Entry>;

    VisualAnimationRegistry() = default;
    ~VisualAnimationRegistry();

    void runPass();
    /// While stored components run (a pass, or the start of an added one), removals only empty
    /// their entries; the components are deleted once the outermost call is over.
    void enterBusy() { ++busyDepth; }
    /// Leaves a busy section; the outermost one deletes what was removed, or the whole registry when
    /// it was disposed meanwhile. Returns false when the registry is gone.
    static bool leaveBusy(VisualAnimationRegistry* registry);
    template <typename Predicate>
    void removeInRange(EntryMap::iterator first, EntryMap::iterator last, Predicate matches);
    void purgeEmptiedEntries();

    EntryMap animations;
    /// Components that died in the present pass, waiting for their died hooks.
    std::deque<std::unique_ptr<VisualAnimationComponent>> dying;
    /// Components removed while the registry was busy.
    std::vector<std::unique_ptr<VisualAnimationComponent>> removedWhileBusy;
    std::size_t emptiedEntries = 0;
    uint64_t passNumber = 0;
    int busyDepth = 0;
    bool inPass = false;
    /// dispose was called while busy: the registry stops working and deletes itself when idle.
    bool disposeRequested = false;
};

} // namespace Vavavo
