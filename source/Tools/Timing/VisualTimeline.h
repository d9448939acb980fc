#pragma once

#include "Tools/VisualInterpolation.h"
#include "VisualIdentifier.h"

#include <cstdint>

namespace Vavavo {

/// kAscending runs from the start value to the stop value, kDescending the other way.
enum MovingDirection : int32_t { kAscending = 0, kDescending = 1 };

enum TimelineUpdateResult : int32_t {
    kTimelineUpdateOK = 0,
    /// The duration has passed; the current value was not recomputed.
    kElapsedTimeDidExceedDuration = 1,
    /// The current value reached the end of the range in the moving direction.
    kStopValueHit = 2,
    kTimelineIsStopped = 3,
    kNoDurationTime = 4
};

/// Turns the time elapsed on a private timer of VisualTiming into a value between a start and a
/// stop value (start <= stop always; the direction says which end a pass comes from). At the end of
/// a pass it resets itself and, when mirrored, turns around. Render thread only.
class VisualTimeline {
public:
    VisualTimeline();
    /// Copies everything but the timer: the copy gets a private timer of its own, reset at once.
    VisualTimeline(const VisualTimeline& other);
    /// Takes everything but the timer, which is reset.
    VisualTimeline& operator=(const VisualTimeline& other);
    ~VisualTimeline();

    /// Sets the end a pass comes from (the upper end when descending); may turn the timeline around.
    void setStartValue(double value);
    /// Sets the end a pass goes to (the lower end when descending); may turn the timeline around.
    void setStopValue(double value);
    void setDurationInMilliseconds(uint32_t durationInMilliseconds);
    /// Continues the pass from value, growing the range (and shortening the duration in proportion)
    /// when value lies outside it. Returns whether the range grew.
    bool setCurrentValue(double value);
    void setMirrored(bool mirrored);
    void setInterpolationType(InterpolationType interpolationType);

    double getStartValue() const { return startValue; }
    double getStopValue() const { return stopValue; }
    double getDistance() const { return distance; }
    uint32_t getDurationInMilliseconds() const { return durationInMilliseconds; }
    double getCurrentValue() const { return currentValue; }
    MovingDirection getMovingDirection() const { return movingDirection; }
    bool isMirrored() const { return mirrored; }
    bool isStopped() const { return stopped; }
    InterpolationType getInterpolationType() const { return interpolation.getType(); }
    uint32_t getElapsedMilliseconds() const { return elapsedMilliseconds; }
    int32_t getOffsetMilliseconds() const { return offsetMilliseconds; }

    /// Reads the timer and computes the current value; at the end of a pass resets (and turns
    /// around when mirrored).
    TimelineUpdateResult update();
    /// Back to the beginning of a pass in the present direction.
    void reset();
    /// Runs again from the present offset and value.
    void start();
    void stop();
    void toggleMovingDirection();

private:
    /// Keeps the range ordered after one of its ends changed.
    void normalizeRange();

    uint32_t durationInMilliseconds = 3000;
    double startValue = 0.0;
    double stopValue = 1.0;
    double distance = 1.0;
    bool mirrored = false;
    VisualIdentifier timerIdentifier;
    MovingDirection movingDirection = kAscending;
    VisualInterpolation interpolation;
    uint32_t elapsedMilliseconds = 0;
    int32_t offsetMilliseconds = 0;
    double currentValue = 0.0;
    bool stopped = false;
};

} // namespace Vavavo
