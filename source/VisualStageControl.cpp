/*
 * Keeps one stage alive behind static functions, and forwards registrations, notifications, name
 * lookups and frame drawing to the ensemble that stage owns. The forwarding calls go through
 * getInstance, so whichever comes first builds the stage and runs the cast's init calls. The
 * shared state is the pointer theVisualStageControl: it is set before the cast is created and
 * cleared before the stage is deleted. A stage whose ensemble could not be allocated still stays
 * published, so callers test both pointers before forwarding.
 */
#include "VisualStageControl.h"

#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/VisualErrorHandling.h"
#include "VisualActor.h"
#include "VisualActorCast.h"
#include "VisualEnsemble.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"

#include <new>

namespace Vavavo {

namespace {
VisualStageControl* theVisualStageControl = nullptr;
}

VisualStageControl::VisualStageControl() : visualEnsemble(new (std::nothrow) VisualEnsemble) {
    if (visualEnsemble == nullptr) {
        VisualErrorHandling::writeLog("ERR: this->visualEnsemble == NULL");
    }
}

VisualStageControl::~VisualStageControl() {
    delete visualEnsemble;
}

VisualStageControl* VisualStageControl::getInstance() {
    if (theVisualStageControl != nullptr) {
        return theVisualStageControl;
    }
    // A failed allocation leaves the pointer null, so the next call tries again.
    theVisualStageControl = new (std::nothrow) VisualStageControl;
    if (theVisualStageControl == nullptr) {
        VisualErrorHandling::writeLog("ERR: init theVisualStageControl failed");
        return nullptr;
    }
    // The stage exists already, so the registrations of each actor's init reach its ensemble.
    for (std::unique_ptr<VisualActor>& actor : VisualActorCast::createActors()) {
        // init may call the static functions here: the nested getInstance finds the pointer set
        // and returns at once instead of building a second stage.
        actor->init();
        // release gives up ownership before the call, so registerActor has to hand the actor on or
        // delete it.
        registerActor(actor.release());
    }
    return theVisualStageControl;
}

void VisualStageControl::dispose() {
    // Unpublished first: an actor's destructor must not reach a half-deleted stage.
    VisualStageControl* stage = theVisualStageControl;
    theVisualStageControl = nullptr;
    delete stage;
}

void VisualStageControl::registerActor(VisualActor* actor) {
    VisualStageControl* stage = getInstance();
    if (stage == nullptr || stage->visualEnsemble == nullptr) {
        // Nobody would own it otherwise.
        delete actor;
        return;
    }
    stage->visualEnsemble->registerActor(actor);
}

void VisualStageControl::registerObserverForNotification(VisualActor* actor, VisualNotificationKey key) {
    VisualStageControl* stage = getInstance();
    if (stage != nullptr && stage->visualEnsemble != nullptr) {
        stage->visualEnsemble->registerObserverForNotification(actor, key);
    }
}

void VisualStageControl::dispatchNotification(VisualNotification& notification) {
    VisualStageControl* stage = getInstance();
    if (stage != nullptr && stage->visualEnsemble != nullptr) {
        stage->visualEnsemble->dispatchNotification(notification);
    }
}

VisualActor* VisualStageControl::getActorByName(const char* name) {
    VisualStageControl* stage = getInstance();
    if (stage == nullptr || stage->visualEnsemble == nullptr) {
        return nullptr;
    }
    return stage->visualEnsemble->getActorByName(name);
}

void VisualStageControl::checkForFadeOutEvent() {
    // Called for its effect alone: the cast is set up before the key is posted, even when this is
    // the first use.
    getInstance();
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    if (playerState != nullptr && playerState->fadeOutEventShouldBeSent()) {
        VisualNotification::postKey(kAudioPlayReachedFadeOutTimeEvt);
    }
}

void VisualStageControl::doEnsembleShow(const VisualPlayerState& playerState) {
    VisualStageControl* stage = getInstance();
    if (stage == nullptr || stage->visualEnsemble == nullptr) {
        // Without an ensemble the animations are not run either.
        return;
    }
    // The actors draw what the running animations make of this frame.
    VisualAnimationRegistry::doAnimations();
    stage->visualEnsemble->showEnsemble(playerState);
}

} // namespace Vavavo
