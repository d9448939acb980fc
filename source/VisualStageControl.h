#pragma once

#include "VisualNotificationKey.h"

namespace Vavavo {

class VisualActor;
class VisualEnsemble;
class VisualNotification;
class VisualPlayerState;

/// Owns the ensemble of actors: which exist, in which order they draw, which of them hear which
/// key. The first use of any operation builds the stage with the actors of the cast. Drawing
/// thread only; no locks.
class VisualStageControl {
public:
    /// The stage, built on first use; null (and a log line) if it could not be created.
    static VisualStageControl* getInstance();
    /// Deletes the ensemble and every actor; the next use builds a fresh stage with fresh actors.
    static void dispose();

    /// Appends actor to the drawing order; the stage owns it from now on.
    static void registerActor(VisualActor* actor);
    /// Lets actor hear key, after the actors registered for key earlier.
    static void registerObserverForNotification(VisualActor* actor, VisualNotificationKey key);
    /// Hands notification to every actor registered for its key, in registration order; query
    /// notifications come back filled in.
    static void dispatchNotification(VisualNotification& notification);
    /// The first actor named exactly name (case-sensitive), or null.
    static VisualActor* getActorByName(const char* name);
    /// Posts kAudioPlayReachedFadeOutTimeEvt when the player state says the fade-out is due.
    static void checkForFadeOutEvent();
    /// Lets every actor that is not kVisActNoShow show, in drawing order.
    static void doEnsembleShow(const VisualPlayerState& playerState);

    VisualStageControl(const VisualStageControl&) = delete;
    VisualStageControl& operator=(const VisualStageControl&) = delete;

private:
    VisualStageControl();
    ~VisualStageControl();

    VisualEnsemble* visualEnsemble;
};

} // namespace Vavavo
