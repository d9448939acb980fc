/*
 * Holds the actors in two structures: a list that owns them and sets the drawing order, and a
 * multimap from notification key to listeners that owns nothing. Registering an observer does not
 * add the actor to the list, so an actor that only listens is neither drawn nor deleted here.
 * Dispatching and drawing call the actors directly, one after the other, before they return.
 */
#include "VisualEnsemble.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualActor.h"
#include "VisualGraphicsFacade.h"
#include "VisualNotification.h"

#include <algorithm>
#include <cstring>

namespace Vavavo {

namespace {
constexpr const char* kSourcePath = "..\\..\\source\\VisualEnsemble";
}

VisualEnsemble::~VisualEnsemble() {
    for (VisualActor* actor : actors) {
        delete actor;
    }
    actors.clear();
    observers.clear();
}

void VisualEnsemble::registerActor(VisualActor* actor) {
    if (actor == nullptr) {
        VisualErrorHandling::writeLogFormat(
            "Err: registerActor without an actor in file: %s (line: %d) [%s])", kSourcePath, __LINE__,
            "Vavavo::VisualEnsemble::registerActor");
        return;
    }
    // Owned once: a second registration would delete the actor twice.
    if (std::find(actors.begin(), actors.end(), actor) != actors.end()) {
        VisualErrorHandling::writeLogFormat(
            "Warn: actor %s is registered already in file: %s (line: %d) [%s])", actor->getName(),
            kSourcePath, __LINE__, "Vavavo::VisualEnsemble::registerActor");
        return;
    }
    actors.push_back(actor);
}

// Pairs are not checked for duplicates: an actor registered twice for one key is called twice per
// notification.
void VisualEnsemble::registerObserverForNotification(VisualActor* actor, VisualNotificationKey key) {
    if (actor == nullptr) {
        VisualErrorHandling::writeLogFormat(
            "Err: registerObserverForNotification without an actor for key %d in file: %s (line: %d) [%s])",
            static_cast<int>(key), kSourcePath, __LINE__,
            "Vavavo::VisualEnsemble::registerObserverForNotification");
        return;
    }
    // A multimap inserts an equal key behind the ones already there, which keeps registration order.
    observers.emplace(key, actor);
}

void VisualEnsemble::dispatchNotification(VisualNotification& notification) const {
    const auto range = observers.equal_range(notification.getKey());
    // A key without observers gives an empty range. Inserting into a multimap keeps iterators
    // valid, so a handler may register observers; one added for this same key lands before
    // range.second and is still reached in this dispatch.
    for (auto entry = range.first; entry != range.second; ++entry) {
        entry->second->handleNotification(notification);
    }
}

void VisualEnsemble::showEnsemble(const VisualPlayerState& playerState) const {
    // By index: an actor may register another one while it shows.
    for (size_t index = 0; index < actors.size(); ++index) {
        // The size is read again on each turn, so an actor appended during the loop is shown in
        // the same pass. The pointer is copied out because such an append can move the vector's
        // storage.
        VisualActor* actor = actors[index];
        if (actor->getState() == kVisActNoShow) {
            continue;
        }
        // No actor sees another actor's transformations.
        VisualGraphicsFacade::resetModelViewMatrix();
        actor->show(playerState);
    }
}

VisualActor* VisualEnsemble::getActorByName(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (VisualActor* actor : actors) {
        if (std::strcmp(actor->getName(), name) == 0) {
            return actor;
        }
    }
    return nullptr;
}

} // namespace Vavavo
