#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"
#include "Tools/Timing/VisualTimeline.h"
#include "VisualStagePosition.h"

#include <cstdint>
#include <optional>

namespace Vavavo {

/// Bit set: 2 repeats the pass, 1 (together with 2) mirrors every other pass.
enum LoopMode : int32_t { kNoLoop = 0, kRepeatLoop = 2, kMirroredLoop = 3 };

enum AnimationState : int32_t { kAnimationIdle = 0, kAnimationRunning = 1, kAnimationDied = 2 };

/// Receiver of an animation's values.
using AnimateCallback = void (*)(double value, void* userData);

/// Drives one value from a start to a stop value over time through its timeline and hands every
/// value to a receiver: a property of the asset it is bound to, or a callback of the caller's. Adds
/// repetition, a start delay, speed-based timing and the link to an enclosing collection. A copy
/// keeps the identifier and gets timers of its own. Render thread only.
class VisualAnimation : public VisualAnimationComponent {
public:
    explicit VisualAnimation(AnimatedProperty animatedProperty);
    VisualAnimation(const VisualAnimation& other);
    VisualAnimation& operator=(const VisualAnimation& other);
    ~VisualAnimation() override;

    VisualAnimation* clone() const override;

    void animate() override;
    void update() override;
    bool isRunning() const override;
    bool isDead() const override;
    void start() override;
    /// Dies; a second stop does nothing.
    void stop() override;
    AnimatedProperty getAnimatedProperty() const override;
    /// Replaces the asset's running animation of the same property, optionally starts from the
    /// asset's present value, and installs the asset's receiver for the property.
    void setAnimatedAsset(VisualAsset* asset) override;
    VisualAsset* getAnimatedAsset() const override;
    void setCollectionIdentifier(const VisualIdentifier& identifier) override;
    void setAfterAnimateCallback(AnimationComponentCallback callback, void* userData) override;
    void setAnimationDiedCallback(AnimationComponentCallback callback, void* userData) override;
    /// A single animation has no members: logs an error.
    void handleOneCollectionItemAnimationDied() override;
    VisualAnimationComponent* getAnimationWithIdentifier(const VisualIdentifier& identifier) override;
    void notifyAnimationDied() override;
    bool refersToAsset(const VisualAsset* asset) const override;

    /// Sets the receiver directly (for kCustomAnimatedProperty).
    void setAnimateCallback(AnimateCallback callback, void* userData);

    /// Fixes the duration: later value changes keep it and change the speed.
    void setDurationInMilliseconds(uint32_t durationInMilliseconds);
    uint32_t getDurationInMilliseconds() const;
    /// Fixes the speed (value units per millisecond): later value changes keep it and change the
    /// duration. A speed of 0 counts as 1e-7.
    void setSpeed(double speed);
    double getSpeed() const;

    void setStartValue(double value, bool startFromCurrentValue);
    void setStopValue(double value);
    /// Continues the pass from value, widening the range if value lies outside it.
    void setCurrentValue(double value);
    double getCurrentValue() const;
    double getStartValue() const;
    double getStopValue() const;

    void setStartPosition(const VisualStagePosition& position, bool startFromCurrentValue);
    void setStopPosition(const VisualStagePosition& position);
    VisualStagePosition getStartPosition() const;
    VisualStagePosition getStopPosition() const;

    /// numberOfLoops passes in all; -1 runs for ever.
    void setLoopMode(LoopMode loopMode, int32_t numberOfLoops);
    void setInterpolationType(InterpolationType interpolationType);
    /// Time to wait, counted from the first update after the animation was started, before it runs.
    void setStartDelayInMilliseconds(uint32_t delayInMilliseconds);
    uint32_t getStartDelayInMilliseconds() const;
    MovingDirection getMovingDirection() const;
    bool isMirrored() const;
    AnimationState getAnimationState() const;
    bool getStartFromCurrentValue() const;

    /// distance / duration; a duration of 0 counts as 1.
    static double computeSpeed(double distance, uint32_t durationInMilliseconds);
    /// |secondValue - firstValue| / duration; a duration of 0 counts as 1.
    static double computeSpeed(double firstValue, double secondValue, uint32_t durationInMilliseconds);
    /// distance / speed, truncated; a speed of 0 gives 0.
    static uint32_t computeDuration(double distance, double speed);

private:
    /// Whether the timeline's value lies beyond the stop value in the moving direction.
    bool currentValueIsBeyondStopValue() const;
    void deliver(double value);

    AnimatedProperty animatedProperty;
    VisualTimeline theTimeline;
    int32_t loopCount = 0;
    AnimateCallback animateCallback = nullptr;
    void* animateUserData = nullptr;
    AnimationComponentCallback afterAnimateCallback = nullptr;
    void* afterAnimateUserData = nullptr;
    uint32_t startDelayInMilliseconds = 0;
    AnimationState state = kAnimationIdle;
    std::optional<VisualIdentifier> collectionIdentifier;
    VisualAsset* animatedAsset = nullptr;
    double speed = 0.0;
    bool startFromCurrentValue = true;
    double startValue = 0.0;
    VisualStagePosition startPosition;
    double stopValue = 1.0;
    VisualStagePosition stopPosition;
    bool speedIsFixed = true;
    AnimationComponentCallback animationDiedCallback = nullptr;
    void* animationDiedUserData = nullptr;
    /// Private timer of the start delay; every copy has its own.
    VisualIdentifier delayTimerIdentifier;
};

} // namespace Vavavo
