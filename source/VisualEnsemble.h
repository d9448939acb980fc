#pragma once

#include "VisualNotificationKey.h"

#include <map>
#include <vector>

namespace Vavavo {

class VisualActor;
class VisualNotification;
class VisualPlayerState;

/// The actors of the stage in drawing order, which they own, and who hears which key.
/// Drawing thread only.
class VisualEnsemble {
public:
    VisualEnsemble() = default;
    /// Deletes every actor, in drawing order.
    ~VisualEnsemble();

    /// Appends actor to the drawing order and takes ownership. A null or already registered
    /// actor is refused with a log line.
    void registerActor(VisualActor* actor);
    /// Lets actor hear key, after the actors that registered for it earlier. A null actor is refused
    /// with a log line.
    void registerObserverForNotification(VisualActor* actor, VisualNotificationKey key);
    /// Hands notification to every actor registered for its key, in registration order.
    void dispatchNotification(VisualNotification& notification) const;
    /// Asks every actor not in kVisActNoShow to show, in drawing order.
    void showEnsemble(const VisualPlayerState& playerState) const;
    /// The first actor whose name equals name exactly (case-sensitive), or null.
    VisualActor* getActorByName(const char* name) const;

    VisualEnsemble(const VisualEnsemble&) = delete;
    VisualEnsemble& operator=(const VisualEnsemble&) = delete;

private:
    std::vector<VisualActor*> actors;
    std::multimap<VisualNotificationKey, VisualActor*> observers;
};

} // namespace Vavavo
