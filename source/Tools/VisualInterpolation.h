#pragma once

#include <cstdint>

namespace Vavavo {

/// Shape of a timeline's pass.
enum InterpolationType : int32_t { kLinearInterpolation = 0, kSinusoidalInterpolation = 1 };

/// Maps a position along a pass (0.0 to 1.0) to the fraction of the distance covered there.
class VisualInterpolation {
public:
    explicit VisualInterpolation(InterpolationType interpolationType = kLinearInterpolation)
        : type(interpolationType) {}

    void setType(InterpolationType interpolationType) { type = interpolationType; }
    InterpolationType getType() const { return type; }

    /// Linear: the position itself. Sinusoidal: slow at both ends, 0.5 at the middle. A position
    /// outside 0..1 gives 0.0 and a log line.
    double getValueAtPosition(double position) const;

private:
    InterpolationType type;
};

} // namespace Vavavo
