/*
 * Checks how a sequence of animations hands over from one member to the next, what it delivers on
 * the way and when it counts as dead. Most tests build a template on the stack, set its callbacks,
 * add it to the registry or to an asset, and then call pass() with rising times. What runs is a
 * stored copy, so callbacks have to be set before adding, and later state is read through
 * stored(), not from the local object. Recorders collect the delivered values and death counters
 * the end of the sequence.
 */
#include "Tools/Timing/VisualAnimationSequence.h"

#include "AnimationTestSupport.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationCluster.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualAsset.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vavavo;

namespace {

using namespace AnimationTesting;

class VisualAnimationSequenceTest : public AnimationOnCanvasTest {
protected:
    // A sequence is filed under the undefined property because that is what it reports as its
    // animated property. The result is null once the sequence has died and left the registry, so
    // it is looked up again after a pass instead of being kept.
    VisualAnimationSequence* stored() const {
        return dynamic_cast<VisualAnimationSequence*>(
            VisualAnimationRegistry::getAnimation(owner, kUndefinedAnimatedProperty));
    }

    DeathCounter deaths;
};

} // namespace

TEST_F(VisualAnimationSequenceTest, AFadeInAndADelayedFadeOutShowTheAssetFullyInBetween) {
    VisualAsset asset;
    VisualAnimationSequence sequence;
    VisualAnimation fadeIn = animation(kAnimatedOpacity, 0.0, 1.0, 2000);
    VisualAnimation fadeOut = animation(kAnimatedOpacity, 1.0, 0.0, 2000);
    // The delay does not count from the moment the fade-in ends but from the fade-out's own first
    // update, which comes one pass later.
    fadeOut.setStartDelayInMilliseconds(15000);
    sequence.addAnimation(fadeIn);
    sequence.addAnimation(fadeOut);
    sequence.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    asset.addAnimation(sequence);
    // No pass has run yet: adding the sequence already starts its first member, which delivers its
    // start value.
    EXPECT_EQ(asset.getOpacityValue(), 0.0);
    struct Step {
        int64_t milliseconds;
        double opacity;
        int deaths;
    };
    // The fade-out is first updated at 2020, so its 15000 ms are just reached at 17020 and
    // exceeded at 17021, where it starts. At 19020 it has run 1999 of 2000 ms, which leaves
    // 0.0005, and at 19021 it ends.
    const Step steps[] = {
        {1000, 0.5, 0},  {2000, 1.0, 0},                      // the fade-in ends; the fade-out waits
        {2020, 1.0, 0},                                       // its first update: the delay counts from here
        {10000, 1.0, 0}, {17020, 1.0, 0},    {17021, 1.0, 0}, // the fade-out starts
        {18021, 0.5, 0}, {19020, 0.0005, 0}, {19021, 0.0, 1}, {20000, 0.0, 1},
    };
    for (const Step& f : steps) {
        pass(f.milliseconds);
        EXPECT_NEAR(asset.getOpacityValue(), f.opacity, kTolerance) << f.milliseconds;
        EXPECT_EQ(deaths.count, f.deaths) << f.milliseconds;
    }
    EXPECT_EQ(asset.getAnimation(kUndefinedAnimatedProperty), nullptr);
}

TEST_F(VisualAnimationSequenceTest, IsDeadOnlyWhenItsLastMemberHasDied) {
    Recorder recorder;
    VisualAnimationSequence sequence;
    // The two ranges do not overlap, so a value in the shared recorder tells which member
    // delivered it.
    VisualAnimation first = custom(0.0, 1.0, 1000, recorder);
    VisualAnimation second = custom(5.0, 6.0, 1000, recorder);
    sequence.addAnimation(first);
    sequence.addAnimation(second);
    sequence.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    VisualAnimationRegistry::addAnimation(sequence, owner);
    ASSERT_NE(stored(), nullptr);
    EXPECT_EQ(stored()->getCurrentIndex(), 0);
    // The first member ends exactly here, and the same pass starts the second one and animates it.
    // That is why 5.0 appears twice below: once from the start and once from an update with no
    // time elapsed.
    pass(1000);
    ASSERT_NE(stored(), nullptr);
    EXPECT_EQ(stored()->getCurrentIndex(), 1);
    // A finished member stays in the sequence and can still be read by its index.
    EXPECT_TRUE(stored()->getMember(0)->isDead());
    EXPECT_FALSE(stored()->isDead()) << "its second member runs";
    EXPECT_EQ(recorder.values, (std::vector<double>{0.0, 1.0, 5.0, 5.0})) << "started, then animated";
    // The second member began at 1000, so it is halfway: 5.0 + 500 / 1000 = 5.5.
    pass(1500);
    EXPECT_NEAR(recorder.values.back(), 5.5, kTolerance);
    pass(2000);
    EXPECT_EQ(recorder.values.back(), 6.0);
    EXPECT_EQ(deaths.count, 1);
    EXPECT_EQ(stored(), nullptr);
}

TEST_F(VisualAnimationSequenceTest, AWaitingMemberLeavesTheSequenceUnanimated) {
    Recorder recorder;
    // The callback is a plain function pointer, so the counter travels as user data.
    struct Hook {
        int calls = 0;
        static void after(VisualAnimationComponent*, void* userData) {
            ++static_cast<Hook*>(userData)->calls;
        }
    } hook;
    VisualAnimationSequence sequence;
    VisualAnimation waiting = custom(0.0, 1.0, 1000, recorder);
    waiting.setStartDelayInMilliseconds(500);
    sequence.addAnimation(waiting);
    sequence.setAfterAnimateCallback(&Hook::after, &hook);
    VisualAnimationRegistry::addAnimation(sequence, owner);
    // This first update begins the delay. At 600 exactly 500 ms have passed, which is not yet
    // enough; the member starts at 601.
    pass(100);
    pass(600);
    // The after-animate callback of the sequence stays silent as long as its current member only
    // waits.
    EXPECT_EQ(hook.calls, 0);
    EXPECT_TRUE(recorder.values.empty());
    pass(601);
    EXPECT_EQ(hook.calls, 1);
    EXPECT_FALSE(recorder.values.empty());
}

// The cluster runs its members side by side, so its length is that of the longest one, 2000 ms.
TEST_F(VisualAnimationSequenceTest, ANestedClusterHandsOnToTheNextMemberWhenItsLastMemberEnds) {
    Recorder clusterValues;
    Recorder afterwards;
    VisualAnimationCluster cluster;
    VisualAnimation shortMember = custom(0.0, 1.0, 1000, clusterValues);
    VisualAnimation longMember = custom(0.0, 1.0, 2000, clusterValues);
    cluster.addAnimation(shortMember);
    cluster.addAnimation(longMember);
    VisualAnimationSequence sequence;
    sequence.addAnimation(cluster);
    VisualAnimation last = custom(7.0, 8.0, 1000, afterwards);
    sequence.addAnimation(last);
    sequence.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    VisualAnimationRegistry::addAnimation(sequence, owner);
    // Only the short member is over; the cluster still lives and the sequence must not move on.
    pass(1000);
    EXPECT_TRUE(afterwards.values.empty());
    pass(2000);
    EXPECT_EQ(afterwards.values.front(), 7.0) << "started in the frame in which the cluster died";
    pass(3000);
    EXPECT_EQ(afterwards.values.back(), 8.0);
    EXPECT_EQ(deaths.count, 1);
}

TEST_F(VisualAnimationSequenceTest, TwoCopiesOfOneTemplateAdvanceEachOnItsOwn) {
    Recorder recorder;
    VisualAnimationSequence sequence;
    VisualAnimation first = custom(0.0, 1.0, 1000, recorder);
    VisualAnimation second = custom(0.0, 1.0, 1000, recorder);
    sequence.addAnimation(first);
    sequence.addAnimation(second);
    // The copy added later is stored first in the registry's order.
    VisualIdentifier laterOwner;
    DeathCounter laterDeaths;
    // The callback set at the time of adding goes with the copy. Setting another one on the
    // template further down leaves this copy reporting to deaths.
    sequence.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    VisualAnimationRegistry::addAnimation(sequence, laterOwner);
    // The copies run 500 ms apart: the first changes members at 1000 and ends at 2000, the second
    // does so at 1500 and 2500. If they shared an index or members, the checks in between would
    // fail.
    pass(500);
    sequence.setAnimationDiedCallback(&DeathCounter::died, &laterDeaths);
    VisualAnimationRegistry::addAnimation(sequence, owner);
    pass(1000);
    ASSERT_NE(stored(), nullptr);
    EXPECT_EQ(stored()->getCurrentIndex(), 0) << "the later copy's first member still runs";
    pass(1500);
    EXPECT_EQ(stored()->getCurrentIndex(), 1);
    pass(2000);
    EXPECT_EQ(deaths.count, 1);
    EXPECT_EQ(laterDeaths.count, 0);
    pass(2500);
    EXPECT_EQ(laterDeaths.count, 1);
}

TEST_F(VisualAnimationSequenceTest, StoppingASequenceDoesNotStartTheMembersThatHaveNotRun) {
    Recorder running;
    Recorder pending;
    VisualAnimationSequence sequence;
    VisualAnimation first = custom(0.0, 1.0, 1000, running);
    VisualAnimation second = custom(3.0, 4.0, 1000, pending);
    sequence.addAnimation(first);
    sequence.addAnimation(second);
    sequence.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    VisualAnimationRegistry::addAnimation(sequence, owner);
    pass(500);
    ASSERT_NE(stored(), nullptr);
    // Stopping marks the sequence dead but leaves it in the registry for now, so stored() still
    // finds it on the next line.
    stored()->stop();
    EXPECT_TRUE(stored()->isDead());
    EXPECT_TRUE(pending.values.empty());
    // A further pass must not take the death of the first member as a reason to start the second.
    pass(600);
    EXPECT_EQ(deaths.count, 1);
    EXPECT_TRUE(pending.values.empty());
}

TEST_F(VisualAnimationSequenceTest, AnEmptyMemberIsPassedOverInsteadOfHoldingTheSequence) {
    Recorder recorder;
    VisualAnimationSequence sequence;
    VisualAnimation first = custom(0.0, 1.0, 1000, recorder);
    VisualAnimationCluster empty;
    VisualAnimation last = custom(2.0, 3.0, 1000, recorder);
    sequence.addAnimation(first);
    sequence.addAnimation(empty);
    sequence.addAnimation(last);
    sequence.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    VisualAnimationRegistry::addAnimation(sequence, owner);
    // In this one pass the first member ends, the empty cluster is skipped and the last member
    // delivers its start value 2.0. No frame is lost on the empty member, so the last one ends at
    // 2000.
    pass(1000);
    EXPECT_EQ(recorder.values.back(), 2.0);
    pass(2000);
    EXPECT_EQ(deaths.count, 1);
}

// Calls start() directly, without registry or passes. An index of -1 means that no member has been
// started, and an empty sequence stays there.
TEST_F(VisualAnimationSequenceTest, StartingAdvancesOneMemberAndNeverPastTheLast) {
    Recorder recorder;
    VisualAnimationSequence empty;
    empty.start();
    EXPECT_EQ(empty.getCurrentIndex(), -1);
    VisualAnimationSequence sequence;
    VisualAnimation first = custom(0.0, 1.0, 1000, recorder);
    VisualAnimation second = custom(2.0, 3.0, 1000, recorder);
    sequence.addAnimation(first);
    sequence.addAnimation(second);
    EXPECT_EQ(sequence.getCurrentIndex(), -1);
    EXPECT_FALSE(sequence.isDead());
    // The second call moves on although the first member has not ended; the third finds no further
    // member and stays at 1.
    const int32_t expected[] = {0, 1, 1};
    for (int32_t index : expected) {
        sequence.start();
        EXPECT_EQ(sequence.getCurrentIndex(), index);
        EXPECT_TRUE(sequence.getMember(static_cast<size_t>(index))->isRunning());
    }
    EXPECT_EQ(sequence.getAnimatedProperty(), kUndefinedAnimatedProperty);
}
