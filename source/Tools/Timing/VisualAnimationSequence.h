#pragma once

#include "Tools/Timing/VisualAnimationCollection.h"

#include <cstdint>

namespace Vavavo {

/// Runs its members one after another: when the current member dies, the next one starts (after
/// its own start delay). Render thread only.
class VisualAnimationSequence : public VisualAnimationCollection {
public:
    VisualAnimationSequence() = default;
    VisualAnimationSequence(const VisualAnimationSequence& other) = default;
    VisualAnimationSequence& operator=(const VisualAnimationSequence& other) = default;
    ~VisualAnimationSequence() override = default;

    VisualAnimationSequence* clone() const override;

    /// Animates the current member if it is not dead, then calls the after-animate hook.
    void animate() override;
    void update() override;
    /// Starts the next member; never passes the last one.
    void start() override;
    /// Stops every member without starting the ones that have not run.
    void stop() override;
    /// Starts the next member, or after the last one tells the enclosing collection.
    void handleOneCollectionItemAnimationDied() override;

    /// Index of the member that runs now; -1 before the first start.
    int32_t getCurrentIndex() const { return currentIndex; }

private:
    VisualAnimationComponent* currentMember() const;
    /// Starts the members after the current one until one does not die at once; after the last,
    /// tells the enclosing collection.
    void advance();

    int32_t currentIndex = -1;
    bool stopping = false;
};

} // namespace Vavavo
