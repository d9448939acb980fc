/*
 * Moves one number along a timeline and hands it to a receiver, either a static function of the
 * bound asset or a callback set directly. start takes the animation from idle to running, update
 * advances the timeline and counts passes, animate delivers the present value, and stop marks it
 * as died. A start delay keeps it idle on a timer of its own, held by VisualTiming under an
 * identifier. While speedIsFixed is set, changes to the range recompute the duration from the
 * speed. Death is reported to an enclosing collection, which is found through the registry by
 * identifier.
 */
#include "VisualAnimation.h"

#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualErrorHandling.h"
#include "VisualAsset.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Tools\\Timing\\VisualAnimation";
// In value units per millisecond. setSpeed uses it in place of 0, so a distance of 1 then takes
// about 10,000,000 ms.
constexpr double kSmallestSpeed = 1e-7;

// Truncates toward zero into milliseconds; what does not fit is clamped.
uint32_t truncateToMilliseconds(double value) {
    // Written as a negated comparison so that NaN, which compares false with everything, gives 0
    // along with zero and negative values.
    if (!(value > 0.0)) {
        return 0;
    }
    // Converting a double that does not fit into uint32_t is undefined behaviour, so large
    // quotients and infinity have to be caught before the cast.
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

} // namespace

// Starts in fixed-speed mode, since setSpeed sets speedIsFixed: the speed comes from the
// timeline's own default distance and duration.
VisualAnimation::VisualAnimation(AnimatedProperty property) : animatedProperty(property) {
    setSpeed(theTimeline.getDistance() / static_cast<double>(theTimeline.getDurationInMilliseconds()));
}

// The timeline's copy takes a timer of its own; the delay timer is fresh as well, so that copies
// of one template never share their clocks.
VisualAnimation::VisualAnimation(const VisualAnimation& other)
    : VisualAnimationComponent(other), animatedProperty(other.animatedProperty),
      theTimeline(other.theTimeline), loopCount(other.loopCount), animateCallback(other.animateCallback),
      animateUserData(other.animateUserData), afterAnimateCallback(other.afterAnimateCallback),
      afterAnimateUserData(other.afterAnimateUserData),
      startDelayInMilliseconds(other.startDelayInMilliseconds), state(other.state),
      collectionIdentifier(other.collectionIdentifier), animatedAsset(other.animatedAsset),
      speed(other.speed), startFromCurrentValue(other.startFromCurrentValue), startValue(other.startValue),
      startPosition(other.startPosition), stopValue(other.stopValue), stopPosition(other.stopPosition),
      speedIsFixed(other.speedIsFixed), animationDiedCallback(other.animationDiedCallback),
      animationDiedUserData(other.animationDiedUserData), delayTimerIdentifier() {}

// Lists the fields by hand, as the copy constructor does, so a new field has to be added in both
// places. delayTimerIdentifier is left out on purpose: this object keeps its own timer identity.
// The asset pointer and the callbacks' user data are copied as plain pointers, so both animations
// then refer to the same objects.
VisualAnimation& VisualAnimation::operator=(const VisualAnimation& other) {
    if (this != &other) {
        // Any wait already under way belongs to the old settings; without this, the assigned delay
        // would be measured from the old timer's first reading.
        VisualTiming::forgetTimer(delayTimerIdentifier);
        VisualAnimationComponent::operator=(other);
        animatedProperty = other.animatedProperty;
        theTimeline = other.theTimeline;
        loopCount = other.loopCount;
        animateCallback = other.animateCallback;
        animateUserData = other.animateUserData;
        afterAnimateCallback = other.afterAnimateCallback;
        afterAnimateUserData = other.afterAnimateUserData;
        startDelayInMilliseconds = other.startDelayInMilliseconds;
        state = other.state;
        collectionIdentifier = other.collectionIdentifier;
        animatedAsset = other.animatedAsset;
        speed = other.speed;
        startFromCurrentValue = other.startFromCurrentValue;
        startValue = other.startValue;
        startPosition = other.startPosition;
        stopValue = other.stopValue;
        stopPosition = other.stopPosition;
        speedIsFixed = other.speedIsFixed;
        animationDiedCallback = other.animationDiedCallback;
        animationDiedUserData = other.animationDiedUserData;
    }
    return *this;
}

// The timer is held outside this object under its identifier, so it has to be dropped explicitly.
VisualAnimation::~VisualAnimation() {
    VisualTiming::forgetTimer(delayTimerIdentifier);
}

VisualAnimation* VisualAnimation::clone() const {
    return new VisualAnimation(*this);
}

// Without a receiver the value is dropped silently and the timeline still runs on.
void VisualAnimation::deliver(double value) {
    if (animateCallback != nullptr) {
        animateCallback(value, animateUserData);
    }
}

void VisualAnimation::animate() {
    deliver(theTimeline.getCurrentValue());
    // Runs even when there is no receiver. The end value that update delivers goes through deliver
    // alone and does not trigger this hook.
    if (afterAnimateCallback != nullptr) {
        afterAnimateCallback(this, afterAnimateUserData);
    }
}

// Handles the start delay while idle and the end of each pass while running. Values within a pass
// are not delivered here but by animate. An idle animation without a delay stays idle until start
// is called.
void VisualAnimation::update() {
    if (state == kAnimationIdle) {
        if (startDelayInMilliseconds > 0) {
            // The delay timer comes into being at its first reading: the wait counts from the first
            // update after the start.
            if (VisualTiming::getMillisecondsSinceReset(delayTimerIdentifier) > startDelayInMilliseconds) {
                // Has to be cleared before start is called, because start returns at once while a
                // delay is set. The comparison above is strict: with a delay of 500, a reading of
                // exactly 500 still waits.
                startDelayInMilliseconds = 0;
                VisualTiming::forgetTimer(delayTimerIdentifier);
                start();
            }
        }
        return;
    }
    if (state != kAnimationRunning) {
        return;
    }
    // Read before the timeline advances, so that the end value below belongs to the pass being
    // finished even if the update changes the direction.
    const MovingDirection direction = theTimeline.getMovingDirection();
    const TimelineUpdateResult result = theTimeline.update();
    // The end depends on the direction, not on which value is the stop value: with 0 and 10, an
    // ascending pass ends at 10 and a descending one at 0.
    const double endValue =
        direction == kAscending ? std::max(startValue, stopValue) : std::min(startValue, stopValue);
    const double value = theTimeline.getCurrentValue();
    const bool passDidEnd = result != kTimelineUpdateOK || (direction == kAscending && value >= endValue) ||
                            (direction == kDescending && value <= endValue);
    if (!passDidEnd) {
        return;
    }
    // Every pass ends on its exact end value, whatever the frame rate.
    deliver(endValue);
    // Endless repetition: the count is left alone and stop is not reached from here.
    if (loopCount == -1) {
        return;
    }
    // The count includes the pass that has just ended. With 3, the first end leaves 2, the second
    // leaves 1, and the third goes on to stop.
    if (loopCount > 1) {
        --loopCount;
        return;
    }
    stop();
}

bool VisualAnimation::isRunning() const {
    return state == kAnimationRunning;
}

bool VisualAnimation::isDead() const {
    return state == kAnimationDied;
}

void VisualAnimation::start() {
    // The state stays idle, so update measures the wait and calls start again once it has set the
    // delay to 0.
    if (startDelayInMilliseconds > 0) {
        return;
    }
    // 0 means that no repetition was asked for and becomes one pass.
    if (loopCount == 0) {
        loopCount = 1;
    }
    theTimeline.start();
    state = kAnimationRunning;
    // The receiver sees the first value in the frame in which the animation starts.
    animate();
}

void VisualAnimation::stop() {
    // A second stop would tell the enclosing collection about the same death twice.
    if (state == kAnimationDied) {
        return;
    }
    // Set before the collection is told, because a cluster answers the report by asking its
    // members whether they are dead. The died callback is not called here; notifyAnimationDied
    // does that.
    state = kAnimationDied;
    if (!collectionIdentifier) {
        return;
    }
    VisualAnimationComponent* collection =
        VisualAnimationRegistry::getCollectionAnimation(*collectionIdentifier);
    if (collection == nullptr) {
        VisualErrorHandling::writeLogFormat("CollectionAnimation not found in file: %s (line: %d) [%s])",
                                            kSourcePath, __LINE__, "Vavavo::VisualAnimation::stop");
        return;
    }
    collection->handleOneCollectionItemAnimationDied();
}

AnimatedProperty VisualAnimation::getAnimatedProperty() const {
    return animatedProperty;
}

// A value equal to the stop value does not count as beyond. With a stop value of 1, an ascending
// 1.5 is beyond; with a stop value of 0, a descending -0.2 is.
bool VisualAnimation::currentValueIsBeyondStopValue() const {
    const double value = theTimeline.getCurrentValue();
    return theTimeline.getMovingDirection() == kAscending ? stopValue < value : stopValue > value;
}

void VisualAnimation::setAnimatedAsset(VisualAsset* asset) {
    if (asset == nullptr) {
        animatedAsset = nullptr;
        return;
    }
    const double rememberedSpeed = speed;
    // A new animation of a property replaces the running one.
    VisualAnimationRegistry::removeAnimations(asset->getIdentifier(), animatedProperty);
    if (startFromCurrentValue) {
        // A location animation always starts at the start position.
        const double presentValue = animatedProperty == kAnimatedLocation
                                        ? 0.0
                                        : asset->getCurrentAnimationValueOfProperty(animatedProperty);
        const bool rangeDidGrow = theTimeline.setCurrentValue(presentValue);
        // Turns the pass round when the asset is already past the target. Fading from 0 to 0.5 on
        // an asset whose opacity is 1.0 makes 1.0 the start value and the direction descending, so
        // update ends the pass at min(1.0, 0.5) = 0.5.
        if (currentValueIsBeyondStopValue()) {
            startValue = theTimeline.getCurrentValue();
            theTimeline.toggleMovingDirection();
        }
        // A longer range at an unchanged duration would run faster, so the duration is computed
        // anew from the speed.
        if (rangeDidGrow && speedIsFixed) {
            setSpeed(rememberedSpeed);
        }
    }
    // Each receiver gets the asset back through its user data. Other properties keep the receiver
    // that setAnimateCallback installed.
    switch (animatedProperty) {
    case kAnimatedOpacity:
        animateCallback = &VisualAsset::animateOpacity;
        animateUserData = asset;
        break;
    case kAnimatedRotation:
        animateCallback = &VisualAsset::animateRotation;
        animateUserData = asset;
        break;
    case kAnimatedSize:
        animateCallback = &VisualAsset::animateScaleFactor;
        animateUserData = asset;
        break;
    case kAnimatedLocation:
        // The timeline carries a single number, so the asset needs both positions to turn it into
        // a place. setStartPosition and setStopPosition of this class do not pass later changes on
        // to the asset; set them before binding.
        asset->setStartPosition(startPosition);
        asset->setStopPosition(stopPosition);
        animateCallback = &VisualAsset::animateLocation;
        animateUserData = asset;
        break;
    default:
        break;
    }
    // Not owned. The receiver's user data points at the same asset, so the asset has to stay alive
    // while this animation can still deliver.
    animatedAsset = asset;
}

VisualAsset* VisualAnimation::getAnimatedAsset() const {
    return animatedAsset;
}

void VisualAnimation::setCollectionIdentifier(const VisualIdentifier& identifier) {
    collectionIdentifier = identifier;
}

void VisualAnimation::setAfterAnimateCallback(AnimationComponentCallback callback, void* userData) {
    afterAnimateCallback = callback;
    afterAnimateUserData = userData;
}

void VisualAnimation::setAnimationDiedCallback(AnimationComponentCallback callback, void* userData) {
    animationDiedCallback = callback;
    animationDiedUserData = userData;
}

void VisualAnimation::handleOneCollectionItemAnimationDied() {
    VisualErrorHandling::writeLogFormat(
        "Err: VisualAnimation is unable to handle collection animations in file: %s (line: %d) [%s])",
        kSourcePath, __LINE__, "Vavavo::VisualAnimation::handleOneCollectionItemAnimationDied");
}

// Ends the recursive search that a collection runs through its members.
VisualAnimationComponent* VisualAnimation::getAnimationWithIdentifier(const VisualIdentifier& identifier) {
    return getIdentifier() == identifier ? this : nullptr;
}

void VisualAnimation::notifyAnimationDied() {
    if (animationDiedCallback != nullptr) {
        animationDiedCallback(this, animationDiedUserData);
    }
}

// The null check keeps an unbound animation, whose pointer is null as well, from matching a null
// asset.
bool VisualAnimation::refersToAsset(const VisualAsset* asset) const {
    return asset != nullptr && animatedAsset == asset;
}

void VisualAnimation::setAnimateCallback(AnimateCallback callback, void* userData) {
    animateCallback = callback;
    animateUserData = userData;
}

// Clears speedIsFixed, so later changes to the range leave this duration alone. A distance of 100
// in 50 ms gives a speed of 2.
void VisualAnimation::setDurationInMilliseconds(uint32_t durationInMilliseconds) {
    theTimeline.setDurationInMilliseconds(durationInMilliseconds);
    speed = computeSpeed(theTimeline.getDistance(), durationInMilliseconds);
    speedIsFixed = false;
}

uint32_t VisualAnimation::getDurationInMilliseconds() const {
    return theTimeline.getDurationInMilliseconds();
}

void VisualAnimation::setSpeed(double newSpeed) {
    const double rememberedValue = theTimeline.getCurrentValue();
    if (newSpeed == 0.0) {
        // A very long pass instead of a division by zero.
        newSpeed = kSmallestSpeed;
    }
    // A distance of 100 at speed 0.5 gives 200 ms. Fractions are cut off, and a negative speed
    // gives 0 ms.
    theTimeline.setDurationInMilliseconds(truncateToMilliseconds(theTimeline.getDistance() / newSpeed));
    speed = newSpeed;
    // The pass goes on from the same value at the new pace.
    theTimeline.setCurrentValue(rememberedValue);
    speedIsFixed = true;
}

double VisualAnimation::getSpeed() const {
    return speed;
}

void VisualAnimation::setStartValue(double value, bool fromCurrentValue) {
    const double rememberedSpeed = speed;
    theTimeline.setStartValue(value);
    // NaN and infinity do not replace the stored start value, which update needs to find the end
    // of a pass.
    if (std::isfinite(value)) {
        startValue = value;
    }
    startFromCurrentValue = fromCurrentValue;
    // Fits the duration to the new distance: at speed 0.5, going from a distance of 100 to 50
    // shortens the pass from 200 ms to 100 ms.
    if (speedIsFixed) {
        setSpeed(rememberedSpeed);
    }
}

void VisualAnimation::setStopValue(double value) {
    const double rememberedSpeed = speed;
    theTimeline.setStopValue(value);
    if (std::isfinite(value)) {
        stopValue = value;
    }
    if (speedIsFixed) {
        setSpeed(rememberedSpeed);
    }
}

void VisualAnimation::setCurrentValue(double value) {
    const double rememberedSpeed = speed;
    if (theTimeline.setCurrentValue(value) && speedIsFixed) {
        setSpeed(rememberedSpeed);
    }
    // A value outside the range becomes the new start value. With 0 to 1 and a value of 1.5, the
    // start becomes 1.5, and the check below turns the pass round so that it ends at 1. With -0.5
    // the start moves but the direction stays. This has to come first, because it sets the flag
    // tested below.
    if (value < std::min(startValue, stopValue) || value > std::max(startValue, stopValue)) {
        startValue = value;
        startFromCurrentValue = true;
    }
    if (startFromCurrentValue && currentValueIsBeyondStopValue()) {
        theTimeline.toggleMovingDirection();
    }
}

double VisualAnimation::getCurrentValue() const {
    return theTimeline.getCurrentValue();
}

double VisualAnimation::getStartValue() const {
    return startValue;
}

double VisualAnimation::getStopValue() const {
    return stopValue;
}

void VisualAnimation::setStartPosition(const VisualStagePosition& position, bool fromCurrentValue) {
    const double rememberedSpeed = speed;
    startPosition = position;
    startFromCurrentValue = fromCurrentValue;
    if (speedIsFixed) {
        setSpeed(rememberedSpeed);
    }
}

void VisualAnimation::setStopPosition(const VisualStagePosition& position) {
    const double rememberedSpeed = speed;
    stopPosition = position;
    if (speedIsFixed) {
        setSpeed(rememberedSpeed);
    }
}

VisualStagePosition VisualAnimation::getStartPosition() const {
    return startPosition;
}

VisualStagePosition VisualAnimation::getStopPosition() const {
    return stopPosition;
}

void VisualAnimation::setLoopMode(LoopMode loopMode, int32_t numberOfLoops) {
    const int32_t bits = static_cast<int32_t>(loopMode);
    // Both bits are compared, and before the repeat bit, because kMirroredLoop (3) contains
    // kRepeatLoop (2) and would otherwise be taken for a plain repeat. kNoLoop changes neither
    // setting of the mirror.
    if ((bits & kMirroredLoop) == kMirroredLoop) {
        theTimeline.setMirrored(true);
    } else if ((bits & kRepeatLoop) != 0) {
        theTimeline.setMirrored(false);
    }
    // Counts single passes, so one way out and back in mirrored mode takes 2.
    loopCount = numberOfLoops;
}

void VisualAnimation::setInterpolationType(InterpolationType interpolationType) {
    theTimeline.setInterpolationType(interpolationType);
}

void VisualAnimation::setStartDelayInMilliseconds(uint32_t delayInMilliseconds) {
    startDelayInMilliseconds = delayInMilliseconds;
}

uint32_t VisualAnimation::getStartDelayInMilliseconds() const {
    return startDelayInMilliseconds;
}

MovingDirection VisualAnimation::getMovingDirection() const {
    return theTimeline.getMovingDirection();
}

bool VisualAnimation::isMirrored() const {
    return theTimeline.isMirrored();
}

AnimationState VisualAnimation::getAnimationState() const {
    return state;
}

bool VisualAnimation::getStartFromCurrentValue() const {
    return startFromCurrentValue;
}

double VisualAnimation::computeSpeed(double distance, uint32_t durationInMilliseconds) {
    return distance / static_cast<double>(durationInMilliseconds == 0 ? 1 : durationInMilliseconds);
}

// The order of the values does not matter: 80 to 30 in 100 ms gives 0.5, the same as 30 to 80.
double VisualAnimation::computeSpeed(double firstValue, double secondValue, uint32_t durationInMilliseconds) {
    return computeSpeed(std::fabs(secondValue - firstValue), durationInMilliseconds);
}

// Unlike setSpeed, which turns a speed of 0 into a very long pass, this returns 0 for it. A
// distance of 10 at speed 4 gives 2.5, cut to 2.
uint32_t VisualAnimation::computeDuration(double distance, double speedPerMillisecond) {
    if (speedPerMillisecond == 0.0) {
        return 0;
    }
    return truncateToMilliseconds(distance / speedPerMillisecond);
}

} // namespace Vavavo
