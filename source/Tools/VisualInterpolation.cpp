/*
 * Maps a position to a covered fraction, unchanged or along half a cosine wave, after a range
 * check that logs and yields 0.0 on failure.
 */
#include "VisualInterpolation.h"

#include "Tools/VisualErrorHandling.h"

#include <cmath>

namespace Vavavo {

namespace {
constexpr const char* kSourcePath = "..\\..\\source\\Tools\\VisualInterpolation";
constexpr double kPi = 3.141592653589793;
} // namespace

double VisualInterpolation::getValueAtPosition(double position) const {
    // The negated form also rejects NaN.
    if (!(position >= 0.0 && position <= 1.0)) {
        VisualErrorHandling::writeLogFormat("Err: invalid position %f in file: %s (line: %d) [%s])", position,
                                            kSourcePath, __LINE__,
                                            "Vavavo::VisualInterpolation::getValueAtPosition");
        return 0.0;
    }
    if (type == kSinusoidalInterpolation) {
        // The cosine falls from 1 to -1, so it is negated, halved and shifted up: 0.25 gives
        // -0.707 / 2 + 0.5, about 0.146.
        return std::cos(position * kPi) * -1.0 / 2.0 + 0.5;
    }
    return position;
}

} // namespace Vavavo
