#pragma once

#include "VisualActorState.h"

#include <cstddef>

namespace Vavavo {

class VisualNotification;
class VisualPlayerState;

/// One performer on the stage: it draws in every render pass and reacts to the notification keys
/// it registered for in init. The stage constructs it, calls init once, then owns it. Only the
/// drawing thread touches actors.
class VisualActor {
public:
    /// Size of the name including its terminator; longer names are cut.
    static constexpr size_t kNameBufferSize = 64;

    /// Named "UNKNOWN", state kVisActOn.
    VisualActor();
    virtual ~VisualActor();

    /// Called once before the stage takes the actor; registers its notification keys.
    virtual void init();
    virtual const char* getName() const;
    /// Draws the actor; called in every render pass unless the state is kVisActNoShow.
    virtual void show(const VisualPlayerState& playerState) = 0;
    virtual VisualActorState getState() const;
    virtual void setState(VisualActorState state);
    /// Reacts to a key the actor registered for. Query notifications are filled in by the actor.
    virtual void handleNotification(VisualNotification& notification) = 0;

    VisualActor(const VisualActor&) = delete;
    VisualActor& operator=(const VisualActor&) = delete;

protected:
    /// For the constructors of derived actors.
    void setName(const char* actorName);

private:
    VisualActorState state = kVisActOn;
    char name[kNameBufferSize];
};

} // namespace Vavavo
