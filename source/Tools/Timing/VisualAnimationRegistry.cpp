/*
 * Runs animation components frame by frame and lets their hooks change the set while it is being
 * walked. addAnimation stores a clone in a multimap keyed by owner and starts it; doAnimations
 * hands over to runPass, which updates and animates the entries, queues the dead ones and then
 * calls their died hooks. Inside a busy section a removal only empties its entry, and the
 * outermost leaveBusy frees what was removed, or the whole registry if dispose was called.
 */
#include "VisualAnimationRegistry.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualAsset.h"

#include <new>
#include <utility>

namespace Vavavo {

namespace {
constexpr const char* kSourcePath = "..\\..\\source\\Tools\\Timing\\VisualAnimationRegistry";

// Render thread only, like everything the registry runs.
VisualAnimationRegistry* theVisualAnimationRegistry = nullptr;
} // namespace

VisualAnimationRegistry::~VisualAnimationRegistry() = default;

VisualAnimationRegistry* VisualAnimationRegistry::getInstance() {
    if (theVisualAnimationRegistry == nullptr) {
        theVisualAnimationRegistry = new (std::nothrow) VisualAnimationRegistry;
        if (theVisualAnimationRegistry == nullptr) {
            VisualErrorHandling::writeLog("ERR: init VisualAnimationRegistry failed");
        }
    }
    return theVisualAnimationRegistry;
}

// The global pointer is cleared first, so a hook still running on the old registry no longer
// reaches it through the static methods. An addAnimation after that builds a fresh registry
// through getInstance, even while the old one waits to be deleted.
void VisualAnimationRegistry::dispose() {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    theVisualAnimationRegistry = nullptr;
    if (registry == nullptr) {
        return;
    }
    if (registry->busyDepth > 0) {
        // A component of this registry is running; it goes when the outermost call is over.
        registry->disposeRequested = true;
        return;
    }
    delete registry;
}

// Static because it may delete the registry: a caller must not touch the pointer after false.
// Example: a hook in a pass (depth 1) calls addAnimation (depth 2); on the way out the depth falls
// to 1 and nothing is freed, and only the leave at the end of runPass reaches 0 and cleans up.
bool VisualAnimationRegistry::leaveBusy(VisualAnimationRegistry* registry) {
    --registry->busyDepth;
    if (registry->busyDepth > 0) {
        return true;
    }
    if (registry->disposeRequested) {
        delete registry;
        return false;
    }
    registry->purgeEmptiedEntries();
    return true;
}

void VisualAnimationRegistry::purgeEmptiedEntries() {
    if (emptiedEntries > 0) {
        for (auto entry = animations.begin(); entry != animations.end();) {
            entry = entry->second.component ? std::next(entry) : animations.erase(entry);
        }
        emptiedEntries = 0;
    }
    // Cleared even when no entry was emptied, because removeAnimationsOfAsset also moves
    // components here from the dying queue, and those have no entry in the map.
    removedWhileBusy.clear();
}

template <typename Predicate>
void VisualAnimationRegistry::removeInRange(EntryMap::iterator first, EntryMap::iterator last,
                                            Predicate matches) {
    for (auto entry = first; entry != last;) {
        // An entry emptied earlier in the same busy section is passed over, or it would be counted
        // twice in emptiedEntries.
        if (!entry->second.component || !matches(*entry->second.component)) {
            ++entry;
        } else if (busyDepth > 0) {
            // The component may be the one running now, and the walk holds an iterator: only empty it.
            removedWhileBusy.push_back(std::move(entry->second.component));
            ++emptiedEntries;
            ++entry;
        } else {
            entry = animations.erase(entry);
        }
    }
}

void VisualAnimationRegistry::addAnimation(const VisualAnimationComponent& component,
                                           const VisualIdentifier& owner) {
    VisualAnimationRegistry* registry = getInstance();
    if (registry == nullptr) {
        return;
    }
    std::unique_ptr<VisualAnimationComponent> copy(component.clone());
    VisualAnimationComponent* stored = copy.get();
    // Entries added during a pass carry its number, so that its walk does not reach them.
    registry->animations.emplace(owner, Entry{std::move(copy), registry->passNumber});
    // The busy section keeps stored alive if start leads to its own removal: the component then
    // moves to removedWhileBusy instead of being deleted. Leaving goes through the local pointer
    // because dispose may have cleared the global one.
    registry->enterBusy();
    stored->start();
    leaveBusy(registry);
}

void VisualAnimationRegistry::removeAnimations(const VisualIdentifier& owner, AnimatedProperty property) {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr) {
        return;
    }
    const auto range = registry->animations.equal_range(owner);
    registry->removeInRange(range.first, range.second, [property](const VisualAnimationComponent& component) {
        return component.getAnimatedProperty() == property;
    });
}

void VisualAnimationRegistry::removeAllAnimations(const VisualIdentifier& owner) {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr) {
        return;
    }
    const auto range = registry->animations.equal_range(owner);
    registry->removeInRange(range.first, range.second, [](const VisualAnimationComponent&) { return true; });
}

void VisualAnimationRegistry::removeAnimationsOfAsset(const VisualAsset* asset) {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr || asset == nullptr) {
        return;
    }
    // Nothing may be left that points at the asset, not even a member deep inside a collection.
    const auto drivesAsset = [asset](const VisualAnimationComponent& component) {
        return component.refersToAsset(asset);
    };
    registry->removeInRange(registry->animations.begin(), registry->animations.end(), drivesAsset);
    // Those that died in this pass would hand a dangling asset to their died hooks.
    for (auto entry = registry->dying.begin(); entry != registry->dying.end();) {
        if (drivesAsset(**entry)) {
            registry->removedWhileBusy.push_back(std::move(*entry));
            entry = registry->dying.erase(entry);
        } else {
            ++entry;
        }
    }
}

void VisualAnimationRegistry::copyAnimations(const VisualAsset& source, VisualAsset& target) {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr || &source == &target) {
        return;
    }
    const VisualIdentifier sourceIdentifier = source.getIdentifier();
    // Copied first: adding to the target changes the map.
    std::vector<std::unique_ptr<VisualAnimationComponent>> copies;
    for (const auto& entry : registry->animations) {
        const VisualAnimationComponent* component = entry.second.component.get();
        // Matches by the bound asset and not by the map key, so a component stored under another
        // owner identifier is copied as well.
        if (component != nullptr && component->getAnimatedAsset() != nullptr &&
            component->getAnimatedAsset()->getIdentifier() == sourceIdentifier) {
            copies.emplace_back(component->clone());
        }
    }
    for (std::unique_ptr<VisualAnimationComponent>& copy : copies) {
        target.addAnimation(*copy);
    }
}

VisualAnimationComponent* VisualAnimationRegistry::getAnimation(const VisualIdentifier& owner,
                                                                AnimatedProperty property) {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr) {
        return nullptr;
    }
    // Equal keys keep their insertion order in a multimap, so the oldest match wins. The registry
    // keeps ownership of what is returned.
    const auto range = registry->animations.equal_range(owner);
    for (auto entry = range.first; entry != range.second; ++entry) {
        VisualAnimationComponent* component = entry->second.component.get();
        if (component != nullptr && component->getAnimatedProperty() == property) {
            return component;
        }
    }
    return nullptr;
}

VisualAnimationComponent*
VisualAnimationRegistry::getCollectionAnimation(const VisualIdentifier& identifier) {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr) {
        return nullptr;
    }
    for (auto& entry : registry->animations) {
        if (entry.second.component) {
            if (VisualAnimationComponent* found =
                    entry.second.component->getAnimationWithIdentifier(identifier)) {
                return found;
            }
        }
    }
    return nullptr;
}

std::size_t VisualAnimationRegistry::getNumberOfAnimations() {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr) {
        return 0;
    }
    // Emptied entries stay in the map until the registry is idle: with 5 entries of which 2 were
    // emptied, the answer is 3. Components in the dying queue have already left the map and do not
    // count.
    return registry->animations.size() - registry->emptiedEntries;
}

void VisualAnimationRegistry::doAnimations() {
    VisualAnimationRegistry* registry = theVisualAnimationRegistry;
    if (registry == nullptr) {
        return;
    }
    if (registry->inPass) {
        VisualErrorHandling::writeLogFormat(
            "Warn: doAnimations called during its own pass in file: %s (line: %d) [%s])", kSourcePath,
            __LINE__, "Vavavo::VisualAnimationRegistry::doAnimations");
        return;
    }
    registry->runPass();
}

void VisualAnimationRegistry::runPass() {
    inPass = true;
    // Raised before the walk, so entries added between passes are updated now. After pass 7 an
    // addition is marked 7 and runs in pass 8; one made during pass 8 is marked 8 and waits for
    // pass 9.
    ++passNumber;
    enterBusy();
    for (auto entry = animations.begin(); entry != animations.end() && !disposeRequested;) {
        Entry& stored = entry->second;
        if (!stored.component || stored.addedInPass == passNumber) {
            ++entry;
            continue;
        }
        VisualAnimationComponent* component = stored.component.get();
        component->update();
        if (disposeRequested) {
            break;
        }
        if (!stored.component) {
            // Removed by a callback of its own update.
            ++entry;
            continue;
        }
        if (component->isDead()) {
            // Leaves the map before its died hook runs, so a hook that looks up the owner's
            // animations does not find the dead component.
            dying.push_back(std::move(stored.component));
            entry = animations.erase(entry);
            continue;
        }
        if (component->isRunning()) {
            component->animate();
        }
        ++entry;
    }
    // The died hooks run after every other component of the frame has been animated, in the order
    // of death; what they add is first updated in the next frame.
    while (!disposeRequested && !dying.empty()) {
        // Taken out of the queue first, since the hook may change the queue through
        // removeAnimationsOfAsset. The component is deleted at the end of this round, after its
        // hook has returned.
        std::unique_ptr<VisualAnimationComponent> dead = std::move(dying.front());
        dying.pop_front();
        dead->notifyAnimationDied();
    }
    // Must precede leaveBusy, which may delete this object.
    inPass = false;
    leaveBusy(this);
}

} // namespace Vavavo
