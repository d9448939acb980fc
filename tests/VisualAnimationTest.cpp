/*
 * Checks a single animation: how speed, duration and range depend on each other, which values it
 * delivers in which frame, and how loops, delays and death behave. Tests without an asset add a
 * custom animation to the registry and read the values from a recorder; the others let an asset
 * apply them to its opacity, size, rotation or location. Adding stores a copy and delivers the
 * start value at once unless a delay is set. After that pass() moves the time on and updates what
 * is stored, until the end value is delivered, the died callback runs and the entry disappears.
 */
#include "Tools/Timing/VisualAnimation.h"

#include "AnimationTestSupport.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualAsset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

using namespace AnimationTesting;

class VisualAnimationTest : public ::testing::Test {
protected:
    // Times in the tests count from zero, so an animation added before the first pass begins at 0
    // ms.
    void SetUp() override { startClock(); }
    void TearDown() override { stopClock(); }

    // A custom animation from start to stop over milliseconds that reports to recorder.
    VisualAnimation custom(double start, double stop, uint32_t milliseconds) {
        VisualAnimation animation(kCustomAnimatedProperty);
        // The duration is set before the values: once set, it survives later changes of start and
        // stop, so the order does not alter the length.
        animation.setDurationInMilliseconds(milliseconds);
        // With false the animation begins at the given start value instead of the present value of
        // what it animates.
        animation.setStartValue(start, false);
        animation.setStopValue(stop);
        // The recorder and the counter are passed by address, so copies of the animation, and
        // other animations made by this helper, report to the same two objects.
        animation.setAnimateCallback(&Recorder::receive, &recorder);
        animation.setAnimationDiedCallback(&DeathCounter::died, &deaths);
        return animation;
    }

    VisualIdentifier owner;
    Recorder recorder;
    DeathCounter deaths;
};

// Assets need the graphics context.
class VisualAnimationOnAssetTest : public AnimationOnCanvasTest {
protected:
    // With fromCurrentValue set, the fade begins at the asset's present opacity, but from still
    // counts for the pace, which is the distance between from and to divided by the duration.
    static VisualAnimation fade(double from, double to, uint32_t milliseconds, bool fromCurrentValue) {
        VisualAnimation animation(kAnimatedOpacity);
        animation.setDurationInMilliseconds(milliseconds);
        animation.setStartValue(from, fromCurrentValue);
        animation.setStopValue(to);
        return animation;
    }
};

} // namespace

TEST_F(VisualAnimationTest, ANewAnimationRunsFromZeroToOneInThreeSecondsAtAFixedSpeed) {
    VisualAnimation animation(kAnimatedOpacity);
    EXPECT_EQ(animation.getAnimatedProperty(), kAnimatedOpacity);
    EXPECT_EQ(animation.getDurationInMilliseconds(), 3000u);
    // Speed is the change of value per millisecond: a range of 1 over 3000 ms.
    EXPECT_DOUBLE_EQ(animation.getSpeed(), 1.0 / 3000.0);
    EXPECT_EQ(animation.getStartValue(), 0.0);
    EXPECT_EQ(animation.getStopValue(), 1.0);
    EXPECT_EQ(animation.getStartDelayInMilliseconds(), 0u);
    EXPECT_EQ(animation.getMovingDirection(), kAscending);
    EXPECT_EQ(animation.getAnimationState(), kAnimationIdle);
    EXPECT_TRUE(animation.getStartFromCurrentValue());
    EXPECT_FALSE(animation.isMirrored());
    EXPECT_EQ(animation.getAnimatedAsset(), nullptr);
}

// Speed and duration describe the same thing once the range is known, so only one of them can stay
// fixed when the range changes. The one set last is kept and the other is computed anew; a new
// animation keeps its speed.
TEST_F(VisualAnimationTest, TheLastOfSpeedAndDurationSurvivesLaterValueChanges) {
    struct Case {
        const char* what;
        std::function<void(VisualAnimation&)> configure;
        uint32_t duration;
        MovingDirection direction;
    };
    // At the initial speed of 1/3000 a range of 2 takes 6000 ms. With a speed of 0.002 a range of
    // 3 takes 3 / 0.002 = 1500 ms. A speed of 0 still gives a finite duration, the one that
    // 0.0000001 per millisecond would give for a range of 1.
    const Case cases[] = {
        {"a stop value of 2 at the initial speed", [](VisualAnimation& a) { a.setStopValue(2.0); }, 6000,
         kAscending},
        {"start 1 and stop 0 without a duration",
         [](VisualAnimation& a) {
             a.setStartValue(1.0, false);
             a.setStopValue(0.0);
         },
         3000, kDescending},
        {"a duration of 1000 ms, then a stop value of 2",
         [](VisualAnimation& a) {
             a.setDurationInMilliseconds(1000);
             a.setStopValue(2.0);
         },
         1000, kAscending},
        {"a duration, then a speed of 0.002, then a stop value of 3",
         [](VisualAnimation& a) {
             a.setDurationInMilliseconds(1000);
             a.setSpeed(0.002);
             a.setStopValue(3.0);
         },
         1500, kAscending},
        {"a speed of 0", [](VisualAnimation& a) { a.setSpeed(0.0); }, 10000000, kAscending},
    };
    for (const Case& c : cases) {
        VisualAnimation animation(kCustomAnimatedProperty);
        // A fresh animation is configured for each case, since the outcome depends on the order of
        // the setter calls.
        c.configure(animation);
        EXPECT_EQ(animation.getDurationInMilliseconds(), c.duration) << c.what;
        EXPECT_EQ(animation.getMovingDirection(), c.direction) << c.what;
    }
}

TEST_F(VisualAnimationTest, SpeedsAndDurationsConvertWithoutDividingByZero) {
    EXPECT_DOUBLE_EQ(VisualAnimation::computeSpeed(1.0, 1000), 0.001);
    // A duration of 0 gives the same speed as one of 1 ms.
    EXPECT_DOUBLE_EQ(VisualAnimation::computeSpeed(1.0, 0), 1.0);
    // The form with two values uses their distance, |2.0 - 0.5| / 1500 = 0.001, so swapping them
    // gives the same speed. The sign of the movement is kept apart, in the moving direction.
    EXPECT_DOUBLE_EQ(VisualAnimation::computeSpeed(2.0, 0.5, 1500), 0.001);
    EXPECT_DOUBLE_EQ(VisualAnimation::computeSpeed(0.5, 2.0, 1500), 0.001);
    EXPECT_EQ(VisualAnimation::computeDuration(1.0, 0.001), 1000u);
    EXPECT_EQ(VisualAnimation::computeDuration(0.0, 0.001), 0u);
    // A speed of 0 yields a duration of 0 here, unlike setSpeed(0.0), which leads to a very long
    // one.
    EXPECT_EQ(VisualAnimation::computeDuration(1.0, 0.0), 0u);
    // The quotient would be 1e19, far beyond 32 bits, so the largest unsigned value is returned.
    EXPECT_EQ(VisualAnimation::computeDuration(1e12, 1e-7), 4294967295u) << "clamped, not wrapped";
}

TEST_F(VisualAnimationTest, DeliversItsStartValueWhenAddedAndExactlyItsEndValueInTheFrameItsTimeIsOver) {
    VisualAnimationRegistry::addAnimation(custom(0.0, 1.0, 1000), owner);
    EXPECT_EQ(recorder.values, std::vector<double>{0.0}) << "in the frame in which it is added";
    struct Step {
        int64_t milliseconds;
        double value;
        bool alive;
        int deaths;
    };
    // The end value arrives in the frame at 1000 itself, and that same frame removes the animation
    // and counts the death. The pass at 2000 must change nothing.
    const Step steps[] = {
        {250, 0.25, true, 0}, {999, 0.999, true, 0}, {1000, 1.0, false, 1}, {2000, 1.0, false, 1}};
    for (const Step& f : steps) {
        pass(f.milliseconds);
        EXPECT_NEAR(recorder.values.back(), f.value, kTolerance) << f.milliseconds;
        EXPECT_EQ(VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty) != nullptr, f.alive)
            << f.milliseconds;
        EXPECT_EQ(deaths.count, f.deaths) << f.milliseconds;
    }
    // The four values are the start value from adding and those of the passes at 250, 999 and
    // 1000.
    EXPECT_EQ(recorder.values.size(), 4u) << "nothing after its death";
}

TEST_F(VisualAnimationTest, AMirroredEndlessLoopAlternatesRisingAndFallingPassesForEver) {
    VisualAnimation animation = custom(0.0, 1.0, 1000);
    // A count of -1 means no limit, so the animation never dies by itself.
    animation.setLoopMode(kMirroredLoop, -1);
    VisualAnimationRegistry::addAnimation(animation, owner);
    // Odd rounds rise and even rounds fall. The first check is 250 ms into the round, which gives
    // 0.25 on the way up and 0.75 on the way down.
    for (int round = 1; round <= 20; ++round) {
        const int64_t end = round * 1000;
        const bool rising = round % 2 == 1;
        pass(end - 750);
        EXPECT_NEAR(recorder.values.back(), rising ? 0.25 : 0.75, kTolerance) << "pass " << round;
        // Cleared so that front() below is the first value delivered in the frame that ends the
        // round.
        recorder.values.clear();
        pass(end);
        ASSERT_FALSE(recorder.values.empty());
        // Two things meet in this frame: the exact end of one round and the start of the next. A
        // mirrored round starts where the last one ended, so both have the same value.
        EXPECT_EQ(recorder.values.front(), rising ? 1.0 : 0.0) << "exact end of pass " << round;
        EXPECT_EQ(recorder.values.back(), rising ? 1.0 : 0.0) << "where pass " << round + 1 << " starts";
    }
    EXPECT_EQ(deaths.count, 0);
    EXPECT_NE(VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty), nullptr);
}

TEST_F(VisualAnimationTest, ARepeatLoopRunsItsPassesEachEndingOnTheStopValueThenDies) {
    VisualAnimation animation = custom(0.0, 1.0, 1000);
    animation.setLoopMode(kRepeatLoop, 3);
    VisualAnimationRegistry::addAnimation(animation, owner);
    struct Step {
        int64_t milliseconds;
        std::vector<double> values;
        int deaths;
    };
    // In the frame that ends a round, the stop value is delivered first and then the start value
    // of the next round, hence {1.0, 0.0}. The third round has no successor, so only 1.0 arrives
    // and the animation dies.
    const Step steps[] = {
        {500, {0.5}, 0},       {1000, {1.0, 0.0}, 0}, {1500, {0.5}, 0},
        {2000, {1.0, 0.0}, 0}, {2500, {0.5}, 0},      {3000, {1.0}, 1},
    };
    for (const Step& f : steps) {
        // Emptied before each pass, so that the comparison covers just the values of that one
        // frame.
        recorder.values.clear();
        pass(f.milliseconds);
        EXPECT_EQ(recorder.values, f.values) << f.milliseconds;
        EXPECT_EQ(deaths.count, f.deaths) << f.milliseconds;
    }
}

// The initial speed is kept when the values are swapped, so the distance of 1 takes 3000 ms
// downwards as well.
TEST_F(VisualAnimationTest, AStartAboveTheStopWithoutADurationRunsDownInThreeSeconds) {
    VisualAnimation animation(kCustomAnimatedProperty);
    animation.setStartValue(1.0, false);
    animation.setStopValue(0.0);
    animation.setAnimateCallback(&Recorder::receive, &recorder);
    VisualAnimationRegistry::addAnimation(animation, owner);
    EXPECT_EQ(recorder.values.back(), 1.0);
    pass(1500);
    EXPECT_NEAR(recorder.values.back(), 0.5, kTolerance);
    // One millisecond before the end about 0.00033 is left; the stop value must not come early.
    pass(2999);
    EXPECT_GT(recorder.values.back(), 0.0);
    pass(3000);
    EXPECT_EQ(recorder.values.back(), 0.0);
    // This animation has no died callback, so its death is seen from the registry being empty.
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
}

TEST_F(VisualAnimationTest, WithoutDurationItDeliversItsStartValueThenAtOnceItsEndValueAndDies) {
    VisualAnimation animation = custom(0.2, 0.8, 1000);
    // A distance of 0 gives a duration of 0 whatever the speed. The values 0.2 and 0.8 stay set,
    // so there is still a jump to deliver.
    animation.setDurationInMilliseconds(VisualAnimation::computeDuration(0.0, animation.getSpeed()));
    VisualAnimationRegistry::addAnimation(animation, owner);
    EXPECT_EQ(recorder.values, std::vector<double>{0.2});
    // Even without a duration the end value is not delivered on adding; it needs the first pass.
    pass(16);
    EXPECT_EQ(recorder.values, (std::vector<double>{0.2, 0.8}));
    EXPECT_EQ(deaths.count, 1);
}

TEST_F(VisualAnimationTest, AStartDelayKeepsItIdleUntilTheDelayHasPassedSinceItsFirstUpdate) {
    VisualAnimation animation = custom(0.0, 1.0, 3000);
    animation.setStartDelayInMilliseconds(15000);
    VisualAnimationRegistry::addAnimation(animation, owner);
    // A delayed animation does not deliver its start value when it is added.
    EXPECT_TRUE(recorder.values.empty());
    pass(100); // the first update: the delay counts from here
    // At 15000 only 14900 ms of the delay have passed, and at 15100 exactly 15000. The delay has
    // to be exceeded, so the animation starts at 15101.
    for (int64_t milliseconds : {5000, 15000, 15100}) {
        pass(milliseconds);
        EXPECT_TRUE(recorder.values.empty()) << milliseconds;
        const VisualAnimationComponent* stored =
            VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty);
        ASSERT_NE(stored, nullptr);
        // While it waits, the animation is neither running nor dead, and it has to stay in the
        // registry to be updated.
        EXPECT_FALSE(stored->isRunning());
        EXPECT_FALSE(stored->isDead());
    }
    pass(15101);
    ASSERT_FALSE(recorder.values.empty());
    EXPECT_EQ(recorder.values.back(), 0.0);
    // Halfway through: 1500 of 3000 ms since the start at 15101, so the delay is not taken off the
    // duration.
    pass(16601);
    EXPECT_NEAR(recorder.values.back(), 0.5, kTolerance);
}

TEST_F(VisualAnimationTest, CopiesOfOneDelayedTemplateEachCountTheirOwnDelay) {
    Recorder first;
    Recorder second;
    VisualAnimation animation(kCustomAnimatedProperty);
    animation.setStartDelayInMilliseconds(500);
    animation.setAnimateCallback(&Recorder::receive, &first);
    VisualAnimationRegistry::addAnimation(animation, owner);
    pass(100);
    // The copy added above keeps its own callback, so reusing the template for a second recorder
    // leaves the first alone.
    animation.setAnimateCallback(&Recorder::receive, &second);
    // A new owner is needed: under the same owner and property the second animation would replace
    // the first.
    VisualAnimationRegistry::addAnimation(animation, VisualIdentifier());
    // This is the first update of the second copy, so its 500 ms are exceeded at 801, while those
    // of the first, counted from 100, are exceeded at 601.
    pass(300);
    pass(601);
    EXPECT_FALSE(first.values.empty()) << "501 ms after its first update";
    EXPECT_TRUE(second.values.empty()) << "301 ms after its first update";
    pass(800);
    EXPECT_TRUE(second.values.empty());
    pass(801);
    EXPECT_FALSE(second.values.empty());
}

TEST_F(VisualAnimationTest, AnAnimationOutsideACollectionDiesSilentlyAndOnlyOnce) {
    LogCapture capture;
    VisualAnimation animation = custom(0.0, 1.0, 1000);
    animation.start();
    // The registry does not hold this animation, so the clock is set and update() is called by
    // hand.
    at(1000);
    animation.update();
    EXPECT_TRUE(animation.isDead());
    // Stopping an animation that has already ended must leave it dead and log nothing. The log is
    // checked only where capturing is available.
    animation.stop();
    EXPECT_TRUE(animation.isDead());
    if (LogCapture::isAvailable()) {
        EXPECT_TRUE(capture.texts().empty());
    }
}

TEST_F(VisualAnimationTest, CollectionCallsOnASingleAnimationAreReportedAsErrors) {
    LogCapture capture;
    VisualAnimation member = custom(0.0, 1.0, 1000);
    // This call is meant for collections such as clusters and sequences. A single animation
    // answers with the first of the two expected log lines.
    member.handleOneCollectionItemAnimationDied();
    // A fresh identifier matches no registered collection, so stop() looks for the collection in
    // vain and reports that, but the animation still dies.
    member.setCollectionIdentifier(VisualIdentifier());
    member.start();
    member.stop();
    EXPECT_TRUE(member.isDead());
    if (LogCapture::isAvailable()) {
        const auto lines = capture.texts();
        ASSERT_EQ(lines.size(), 2u);
        // Searching backwards from position 0 tests for a prefix, so the line number that follows
        // in the message does not matter.
        EXPECT_EQ(lines[0].rfind("Err: VisualAnimation is unable to handle collection animations in file: "
                                 "..\\..\\source\\Tools\\Timing\\VisualAnimation (line: ",
                                 0),
                  0u)
            << lines[0];
        EXPECT_EQ(lines[1].rfind("CollectionAnimation not found in file: ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find("[Vavavo::VisualAnimation::stop])"), std::string::npos) << lines[1];
    }
}

TEST_F(VisualAnimationTest, TheLoopModeSetsOrClearsTheMirroredFlagOfTheTimeline) {
    struct Case {
        LoopMode mode;
        bool mirroredBefore;
        bool mirroredAfter;
    };
    // A mirrored loop sets the flag and a repeat loop clears it, but no loop leaves it as it was,
    // which is why that mode appears with both previous states.
    const Case cases[] = {{kMirroredLoop, false, true},
                          {kRepeatLoop, true, false},
                          {kNoLoop, true, true},
                          {kNoLoop, false, false}};
    for (const Case& c : cases) {
        VisualAnimation animation(kCustomAnimatedProperty);
        if (c.mirroredBefore) {
            animation.setLoopMode(kMirroredLoop, 1);
        }
        animation.setLoopMode(c.mode, 2);
        EXPECT_EQ(animation.isMirrored(), c.mirroredAfter) << "mode " << c.mode;
    }
}

TEST_F(VisualAnimationTest, TheAfterAnimateHookFollowsEveryDeliveryWithTheRunningCopy) {
    struct Hook {
        std::vector<const VisualAnimationComponent*> components;
        Recorder* recorder = nullptr;
        static void after(VisualAnimationComponent* component, void* userData) {
            auto* hook = static_cast<Hook*>(userData);
            hook->components.push_back(component);
            // The hook adds itself to the list before comparing, so equal sizes mean that the
            // value was recorded before the call and that there is one call per value.
            EXPECT_EQ(hook->recorder->values.size(), hook->components.size()) << "called after the value";
        }
    } hook;
    hook.recorder = &recorder;
    VisualAnimation animation = custom(0.0, 1.0, 1000);
    animation.setAfterAnimateCallback(&Hook::after, &hook);
    VisualAnimationRegistry::addAnimation(animation, owner);
    pass(500);
    const VisualAnimationComponent* stored =
        VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty);
    // One call comes from adding the animation and one from the pass at 500.
    ASSERT_EQ(hook.components.size(), 2u);
    // The hook receives the registry's own copy and not the local template, so code in a hook acts
    // on the animation that is running.
    EXPECT_EQ(hook.components[0], stored);
    EXPECT_EQ(hook.components[1], stored);
    EXPECT_EQ(stored->getIdentifier(), animation.getIdentifier()) << "a copy keeps the identifier";
}

TEST_F(VisualAnimationOnAssetTest,
       AnOpacityAnimationOnAnAssetEndsOnExactlyOneInTheFrameItsSecondIsOverAndDiesOnce) {
    VisualAsset asset;
    DeathCounter deaths;
    VisualAnimation animation = fade(0.0, 1.0, 1000, false);
    animation.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    asset.addAnimation(animation);
    EXPECT_EQ(asset.getOpacityValue(), 0.0) << "in the frame in which it is added";
    struct Step {
        int64_t milliseconds;
        double opacity;
        int deaths;
    };
    // The opacity is the elapsed time divided by 1000. At 1000 the exact end value and the single
    // death fall into the same frame, and the last step shows that the asset keeps its opacity
    // afterwards.
    const Step steps[] = {{16, 0.016, 0}, {500, 0.5, 0}, {990, 0.99, 0}, {1000, 1.0, 1}, {1100, 1.0, 1}};
    for (const Step& f : steps) {
        pass(f.milliseconds);
        EXPECT_NEAR(asset.getOpacityValue(), f.opacity, kTolerance) << f.milliseconds;
        EXPECT_EQ(deaths.count, f.deaths) << f.milliseconds;
    }
    EXPECT_EQ(asset.getAnimation(kAnimatedOpacity), nullptr);
}

TEST_F(VisualAnimationOnAssetTest, ANewAnimationOfAPropertyReplacesTheRunningOneWithoutItsDiedHook) {
    VisualAsset asset;
    DeathCounter replacedDeaths;
    VisualAnimation fadeIn = fade(0.0, 1.0, 1000, false);
    fadeIn.setAnimationDiedCallback(&DeathCounter::died, &replacedDeaths);
    asset.addAnimation(fadeIn);
    pass(500);
    ASSERT_NEAR(asset.getOpacityValue(), 0.5, kTolerance);

    DeathCounter deaths;
    // With true the fade starts at the present 0.5 instead of 1.0. Its pace remains that of the
    // full range, 1 / 1000 per millisecond, so it reaches 0.25 after 250 ms and ends after 500 ms,
    // at 1000 on the clock.
    VisualAnimation fadeOut = fade(1.0, 0.0, 1000, true);
    fadeOut.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    asset.addAnimation(fadeOut);
    EXPECT_NEAR(asset.getOpacityValue(), 0.5, kTolerance) << "it starts from the present opacity";
    pass(750);
    EXPECT_NEAR(asset.getOpacityValue(), 0.25, kTolerance) << "and runs on at the pace of a full pass";
    pass(1000);
    EXPECT_EQ(asset.getOpacityValue(), 0.0);
    EXPECT_EQ(deaths.count, 1);
    // Being replaced is not a death: the callback of the first fade is never called.
    EXPECT_EQ(replacedDeaths.count, 0);
}

TEST_F(VisualAnimationOnAssetTest, AnAnimationBoundToAnAssetStartsFromThePresentValueOfItsProperty) {
    struct Case {
        AnimatedProperty property;
        std::function<void(VisualAsset&)> present;
        std::function<double(const VisualAsset&)> read;
        double firstValue;
    };
    // Each case gives the asset a present value, a way to read it back and the value expected
    // right after adding. The start value of 0.0 set in the loop would show if the present value
    // were ignored.
    const Case cases[] = {
        {kAnimatedOpacity, [](VisualAsset& a) { a.setOpacityValue(0.25); },
         [](const VisualAsset& a) { return a.getOpacityValue(); }, 0.25},
        {kAnimatedSize, [](VisualAsset& a) { a.setScaleFactor(1.5); },
         [](const VisualAsset& a) { return a.getScaleFactor(); }, 1.5},
        {kAnimatedRotation, [](VisualAsset& a) { a.setRotationAngle(90.0); },
         [](const VisualAsset& a) { return a.getRotationAngle(); }, 90.0},
    };
    int64_t begin = 0;
    for (const Case& c : cases) {
        // The cases share one clock, so each begins 10000 ms after the one before, long after that
        // has ended.
        begin += 10000;
        at(begin);
        VisualAsset asset;
        c.present(asset);
        VisualAnimation animation(c.property);
        animation.setDurationInMilliseconds(1000);
        animation.setStartValue(0.0, true);
        animation.setStopValue(2.0);
        asset.addAnimation(animation);
        EXPECT_NEAR(c.read(asset), c.firstValue, kTolerance) << "property " << c.property;
        pass(begin + 1000);
        // Rotation is animated in full turns but read in degrees, so a stop value of 2.0 reads as
        // 720. The present 90 degrees therefore stand for a start at 0.25 turns.
        EXPECT_NEAR(c.read(asset), c.property == kAnimatedRotation ? 720.0 : 2.0, kTolerance)
            << "property " << c.property;
    }
}

TEST_F(VisualAnimationOnAssetTest, ALocationAnimationMovesTheAssetFromItsStartToItsStopPosition) {
    VisualAsset asset;
    VisualStagePosition start;
    VisualStagePosition stop;
    stop.horizontalCoordOffset = 1.0;
    stop.verticalCoordOffset = -0.5;
    VisualAnimation animation(kAnimatedLocation);
    animation.setDurationInMilliseconds(2000);
    animation.setStartPosition(start, true);
    animation.setStopPosition(stop);
    asset.addAnimation(animation);
    // Adding a location animation also hands its two end points to the asset, which moves between
    // them.
    EXPECT_EQ(asset.getStartPosition(), start);
    EXPECT_EQ(asset.getStopPosition(), stop);
    EXPECT_EQ(asset.getStagePosition().horizontalCoordOffset, 0.0);
    // A quarter of the 2000 ms has passed, so both coordinates have covered a quarter of their
    // way: 0.25 of 1.0 and -0.125 of -0.5.
    pass(500);
    EXPECT_NEAR(asset.getStagePosition().horizontalCoordOffset, 0.25, kTolerance);
    EXPECT_NEAR(asset.getStagePosition().verticalCoordOffset, -0.125, kTolerance);
    pass(2000);
    // The final position is compared without tolerance, since the last frame must land exactly on
    // the stop position.
    EXPECT_EQ(asset.getStagePosition(), stop);
}
