/*
 * Checks how a position within a pass, from 0 to 1, is mapped to a value by the linear and the
 * sinusoidal curve, and what a position outside that range gives.
 */
#include "Tools/VisualInterpolation.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using Vavavo::InterpolationType;
using Vavavo::kLinearInterpolation;
using Vavavo::kSinusoidalInterpolation;
using Vavavo::VisualInterpolation;

TEST(VisualInterpolationTest, MapsPositionsLinearlyOrSlowAtBothEnds) {
    struct Case {
        InterpolationType type;
        double position;
        double value;
    };
    // The sinusoidal values follow (1 - cos(pi * position)) / 2: at 0.25 that is (1 - 0.7071) / 2
    // = 0.1464.
    const Case cases[] = {
        {kLinearInterpolation, 0.0, 0.0},
        {kLinearInterpolation, 0.25, 0.25},
        {kLinearInterpolation, 1.0, 1.0},
        {kSinusoidalInterpolation, 0.0, 0.0},
        {kSinusoidalInterpolation, 0.25, 0.14644660940672627},
        {kSinusoidalInterpolation, 0.5, 0.5},
        {kSinusoidalInterpolation, 0.75, 0.8535533905932737},
        {kSinusoidalInterpolation, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(VisualInterpolation(c.type).getValueAtPosition(c.position), c.value, 1e-12)
            << "type " << c.type << " at " << c.position;
    }
}

TEST(VisualInterpolationTest, APositionOutsideThePassGivesZeroAndALogLine) {
    for (double position : {-0.01, 1.5}) {
        // A new capture for each position, so exactly one line is expected each time.
        LogCapture capture;
        EXPECT_EQ(VisualInterpolation(kSinusoidalInterpolation).getValueAtPosition(position), 0.0);
        if (LogCapture::isAvailable()) {
            ASSERT_EQ(capture.texts().size(), 1u);
            const std::string line = capture.texts().front();
            // rfind with start 0 matches only at the beginning of the line. std::to_string writes
            // six decimals, so the positions read -0.010000 and 1.500000.
            EXPECT_EQ(line.rfind("Err: invalid position " + std::to_string(position), 0), 0u) << line;
            EXPECT_NE(line.find(" in file: ..\\..\\source\\Tools\\VisualInterpolation (line: "),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find("[Vavavo::VisualInterpolation::getValueAtPosition])"), std::string::npos)
                << line;
        }
    }
}
