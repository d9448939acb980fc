#pragma once

#include "HeadlessGraphicsFixture.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualIdentifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// What the animation tests share: receivers that record, a clock driven by hand and a fixture with
// the graphics context that assets need.
namespace AnimationTesting {

constexpr double kTolerance = 1e-9;

// Receives the values of a custom animation.
struct Recorder {
    std::vector<double> values;
    static void receive(double value, void* userData) {
        static_cast<Recorder*>(userData)->values.push_back(value);
    }
};

struct DeathCounter {
    int count = 0;
    static void died(Vavavo::VisualAnimationComponent*, void* userData) {
        ++static_cast<DeathCounter*>(userData)->count;
    }
};

// The clock is driven by hand; pass(ms) is one render pass at ms since the test began.
inline void at(int64_t milliseconds) {
    Vavavo::VisualTiming::setManualSampleInMS(100000 + milliseconds);
    Vavavo::VisualTiming::update();
}

inline void pass(int64_t milliseconds) {
    at(milliseconds);
    Vavavo::VisualAnimationRegistry::doAnimations();
}

inline void startClock() {
    Vavavo::VisualAnimationRegistry::dispose();
    Vavavo::VisualTiming::dispose();
    Vavavo::VisualTiming::setManualClock(true);
    at(0);
}

inline void stopClock() {
    Vavavo::VisualAnimationRegistry::dispose();
    Vavavo::VisualTiming::dispose();
    Vavavo::VisualTiming::setManualClock(false);
}

inline Vavavo::VisualAnimation animation(Vavavo::AnimatedProperty property, double from, double to,
                                         uint32_t milliseconds) {
    Vavavo::VisualAnimation result(property);
    result.setDurationInMilliseconds(milliseconds);
    result.setStartValue(from, false);
    result.setStopValue(to);
    return result;
}

inline Vavavo::VisualAnimation custom(double from, double to, uint32_t milliseconds, Recorder& recorder) {
    Vavavo::VisualAnimation result = animation(Vavavo::kCustomAnimatedProperty, from, to, milliseconds);
    result.setAnimateCallback(&Recorder::receive, &recorder);
    return result;
}

// The clock driven by hand and an empty registry; the assets need the graphics context.
class AnimationOnCanvasTest : public HeadlessGraphicsFixture {
protected:
    void SetUp() override {
        HeadlessGraphicsFixture::SetUp();
        startClock();
    }
    void TearDown() override {
        stopClock();
        HeadlessGraphicsFixture::TearDown();
    }

    Vavavo::VisualIdentifier owner;
};

} // namespace AnimationTesting
