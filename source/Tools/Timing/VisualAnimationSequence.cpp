/*
 * Plays the members in turn by moving currentIndex forward. update and animate reach only the
 * current member; its death comes back through handleOneCollectionItemAnimationDied, and advance
 * then starts the next one or reports the end to the enclosing collection. start has to come
 * first, since there is no current member while the index is -1.
 */
#include "VisualAnimationSequence.h"

namespace Vavavo {

VisualAnimationSequence* VisualAnimationSequence::clone() const {
    return new VisualAnimationSequence(*this);
}

VisualAnimationComponent* VisualAnimationSequence::currentMember() const {
    if (currentIndex < 0 || static_cast<std::size_t>(currentIndex) >= members.size()) {
        return nullptr;
    }
    return members[static_cast<std::size_t>(currentIndex)].get();
}

void VisualAnimationSequence::animate() {
    VisualAnimationComponent* member = currentMember();
    if (member != nullptr && !member->isDead()) {
        member->animate();
    }
    callAfterAnimateHook();
}

void VisualAnimationSequence::update() {
    VisualAnimationComponent* member = currentMember();
    if (member != nullptr && !member->isDead()) {
        member->update();
    }
}

void VisualAnimationSequence::start() {
    if (members.empty()) {
        return;
    }
    const int32_t lastIndex = static_cast<int32_t>(members.size()) - 1;
    // From -1 the first call selects member 0; a call on the last member starts that one again.
    if (currentIndex < lastIndex) {
        ++currentIndex;
    }
    VisualAnimationComponent* member = currentMember();
    member->start();
    if (member->isDead()) {
        advance();
    }
}

void VisualAnimationSequence::stop() {
    // Read before the loop, because dead derives from the members, which are about to be stopped.
    // A sequence that was dead already does not report again.
    const bool wasDead = isDead();
    // The members that have not run yet die without being started.
    stopping = true;
    for (std::size_t index = 0; index < members.size(); ++index) {
        members[index]->stop();
    }
    stopping = false;
    if (!wasDead) {
        tellEnclosingCollection();
    }
}

void VisualAnimationSequence::handleOneCollectionItemAnimationDied() {
    if (stopping) {
        return;
    }
    // Only the death of the current member moves the sequence on.
    VisualAnimationComponent* member = currentMember();
    if (member == nullptr || !member->isDead()) {
        return;
    }
    advance();
}

// With three members and the first just dead, index 1 is started; if that is dead at once, the
// loop goes on to index 2. When the current member is the last, the loop is skipped and the end is
// reported.
void VisualAnimationSequence::advance() {
    const int32_t lastIndex = static_cast<int32_t>(members.size()) - 1;
    while (currentIndex < lastIndex) {
        ++currentIndex;
        VisualAnimationComponent* member = currentMember();
        member->start();
        // A member that is dead at once (an empty collection) would never report its death.
        if (!member->isDead()) {
            return;
        }
    }
    tellEnclosingCollection();
}

} // namespace Vavavo
