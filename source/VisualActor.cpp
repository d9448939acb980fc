/*
 * Supplies an actor's defaults: a plain stored state, a fixed name buffer and an init that
 * registers nothing.
 */
#include "VisualActor.h"

#include <cstdio>

namespace Vavavo {

VisualActor::VisualActor() {
    setName("UNKNOWN");
}

VisualActor::~VisualActor() = default;

void VisualActor::init() {}

const char* VisualActor::getName() const {
    return name;
}

VisualActorState VisualActor::getState() const {
    return state;
}

void VisualActor::setState(VisualActorState newState) {
    state = newState;
}

void VisualActor::setName(const char* actorName) {
    // Null becomes an empty name; 63 characters fit before the terminator.
    std::snprintf(name, sizeof(name), "%s", actorName != nullptr ? actorName : "");
}

} // namespace Vavavo
