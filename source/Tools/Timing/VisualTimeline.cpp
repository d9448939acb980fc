/*
 * Maps elapsed time to a value in an ordered range. update adds offsetMilliseconds to the time on
 * the private timer, passes the share of the duration through the interpolation and scales the
 * result to the range; at the end of a pass it may turn around and then resets. normalizeRange
 * zeroes the offset, so setCurrentValue has to come after the ends are set.
 */
#include "VisualTimeline.h"

#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualErrorHandling.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Tools\\Timing\\VisualTimeline";

// A value that is not a number would break the ordered range for good: it is refused.
bool isUsableValue(double value, const char* function) {
    if (std::isfinite(value)) {
        return true;
    }
    VisualErrorHandling::writeLogFormat("Err: invalid value %f in file: %s (line: %d) [%s])", value,
                                        kSourcePath, __LINE__, function);
    return false;
}

// Saturates, since casting a double outside the integer's range is undefined. The negated test
// also sends a NaN to 0; 1500.9 gives 1500.
template <typename Integer> Integer truncateInto(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max())) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(value);
}

} // namespace

VisualTimeline::VisualTimeline() {
    VisualTiming::resetTimer(timerIdentifier);
}

// The copy's timer starts at zero, so its next update counts from offsetMilliseconds alone; time
// that has passed on the source's timer is not carried over.
VisualTimeline::VisualTimeline(const VisualTimeline& other)
    : durationInMilliseconds(other.durationInMilliseconds), startValue(other.startValue),
      stopValue(other.stopValue), distance(other.distance), mirrored(other.mirrored), timerIdentifier(),
      movingDirection(other.movingDirection), interpolation(other.interpolation),
      elapsedMilliseconds(other.elapsedMilliseconds), offsetMilliseconds(other.offsetMilliseconds),
      currentValue(other.currentValue), stopped(other.stopped) {
    VisualTiming::resetTimer(timerIdentifier);
}

VisualTimeline& VisualTimeline::operator=(const VisualTimeline& other) {
    if (this != &other) {
        durationInMilliseconds = other.durationInMilliseconds;
        startValue = other.startValue;
        stopValue = other.stopValue;
        distance = other.distance;
        mirrored = other.mirrored;
        movingDirection = other.movingDirection;
        interpolation = other.interpolation;
        elapsedMilliseconds = other.elapsedMilliseconds;
        offsetMilliseconds = other.offsetMilliseconds;
        currentValue = other.currentValue;
        stopped = other.stopped;
        VisualTiming::resetTimer(timerIdentifier);
    }
    return *this;
}

VisualTimeline::~VisualTimeline() {
    // The timer is private: nobody else will ask for it again.
    VisualTiming::forgetTimer(timerIdentifier);
}

// The two ends may cross for a moment while both are being set. From an ascending 0 to 1,
// setStartValue(5) gives a descending range of 1 to 5; setStopValue(8) then writes the startValue
// field, and the swap makes it an ascending 5 to 8.
void VisualTimeline::setStartValue(double value) {
    if (!isUsableValue(value, "Vavavo::VisualTimeline::setStartValue")) {
        return;
    }
    if (movingDirection == kAscending) {
        startValue = value;
    } else {
        stopValue = value;
    }
    normalizeRange();
}

void VisualTimeline::setStopValue(double value) {
    if (!isUsableValue(value, "Vavavo::VisualTimeline::setStopValue")) {
        return;
    }
    if (movingDirection == kAscending) {
        stopValue = value;
    } else {
        startValue = value;
    }
    normalizeRange();
}

void VisualTimeline::normalizeRange() {
    if (startValue > stopValue) {
        // The ends swap roles: the pass now runs the other way.
        toggleMovingDirection();
        std::swap(startValue, stopValue);
    }
    offsetMilliseconds = 0;
    distance = stopValue - startValue;
    if (currentValue < startValue) {
        currentValue = startValue;
    } else if (currentValue > stopValue) {
        currentValue = stopValue;
    }
}

// An existing offset is not rescaled: 1500 ms is half of 3000 but a quarter of 6000. With a
// duration of 0, update returns kNoDurationTime and leaves the value alone.
void VisualTimeline::setDurationInMilliseconds(uint32_t duration) {
    durationInMilliseconds = duration;
}

bool VisualTimeline::setCurrentValue(double value) {
    if (!isUsableValue(value, "Vavavo::VisualTimeline::setCurrentValue")) {
        return false;
    }
    bool rangeDidGrow = false;
    if (value < startValue) {
        startValue = value;
        rangeDidGrow = true;
    } else if (value > stopValue) {
        stopValue = value;
        rangeDidGrow = true;
    }
    if (rangeDidGrow) {
        // The same pace over a longer way: the duration of the old range shrinks in proportion.
        const double oldDistance = distance;
        distance = stopValue - startValue;
        durationInMilliseconds =
            truncateInto<uint32_t>(static_cast<double>(durationInMilliseconds) * (oldDistance / distance));
    }
    if (distance == 0.0) {
        offsetMilliseconds = 0;
    } else {
        // For 0.25 in a range of 0 to 1 with 3000 ms, an ascending pass has covered 0.25 and gets
        // an offset of 750; a descending one has covered 0.75 and gets 2250.
        const double covered = movingDirection == kAscending ? value - startValue : stopValue - value;
        offsetMilliseconds =
            truncateInto<int32_t>(static_cast<double>(durationInMilliseconds) * (covered / distance));
    }
    currentValue = value;
    VisualTiming::resetTimer(timerIdentifier);
    return rangeDidGrow;
}

void VisualTimeline::setMirrored(bool isMirrored) {
    mirrored = isMirrored;
}

void VisualTimeline::setInterpolationType(InterpolationType interpolationType) {
    interpolation.setType(interpolationType);
}

TimelineUpdateResult VisualTimeline::update() {
    if (stopped) {
        return kTimelineIsStopped;
    }
    if (durationInMilliseconds == 0) {
        return kNoDurationTime;
    }
    TimelineUpdateResult result = kTimelineUpdateOK;
    elapsedMilliseconds =
        VisualTiming::getMillisecondsSinceReset(timerIdentifier) + static_cast<uint32_t>(offsetMilliseconds);
    if (elapsedMilliseconds < durationInMilliseconds) {
        const double position =
            static_cast<double>(elapsedMilliseconds) / static_cast<double>(durationInMilliseconds);
        // A descending pass reads the curve from its far end: at 750 of 3000 ms it asks for
        // position 0.75. If that yields 0.75, a range of 10 to 20 gives 0.75 * 10 + 10 = 17.5.
        const double fraction = movingDirection == kAscending
                                    ? interpolation.getValueAtPosition(position)
                                    : interpolation.getValueAtPosition(1.0 - position);
        const double expandedValue = fraction * distance;
        currentValue = expandedValue + startValue;
        if ((movingDirection == kAscending && stopValue <= currentValue) ||
            (movingDirection == kDescending && startValue >= currentValue)) {
            result = kStopValueHit;
        }
    } else {
        result = kElapsedTimeDidExceedDuration;
    }
    if (result != kTimelineUpdateOK) {
        // Turning comes before reset, which picks the value by direction: a mirrored pass from 0
        // to 1 then stands at 1, an unmirrored one is back at 0. The caller learns of the end from
        // the result, not from the value.
        if (mirrored) {
            toggleMovingDirection();
        }
        reset();
    }
    return result;
}

void VisualTimeline::reset() {
    VisualTiming::resetTimer(timerIdentifier);
    elapsedMilliseconds = 0;
    offsetMilliseconds = 0;
    currentValue = movingDirection == kAscending ? startValue : stopValue;
}

// Time since the last timer reset is dropped: after a stop at 1200 ms with offset 0, the pass
// begins again from 0 ms unless setCurrentValue has stored a position as the offset.
void VisualTimeline::start() {
    stopped = false;
    elapsedMilliseconds = 0;
    VisualTiming::resetTimer(timerIdentifier);
}

void VisualTimeline::stop() {
    stopped = true;
}

// Timer and offset stay as they are, so a call in mid-pass makes the value jump: at 750 of 3000 ms
// the position looked up goes from 0.25 to 0.75.
void VisualTimeline::toggleMovingDirection() {
    movingDirection = movingDirection == kAscending ? kDescending : kAscending;
}

} // namespace Vavavo
