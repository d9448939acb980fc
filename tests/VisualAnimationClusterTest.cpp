/*
 * Checks a group of animations that starts, runs and dies as one. Members are copied into the
 * cluster, and the cluster is copied again when an asset or the registry takes it, so a test must
 * finish setting it up before handing it over. The clock then moves with pass(), which runs the
 * stored animations, and callbacks record values and deaths. A few tests start the cluster
 * directly and need no registry.
 */
#include "Tools/Timing/VisualAnimationCluster.h"

#include "AnimationTestSupport.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualAnimationSequence.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualAsset.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vavavo;

namespace {

using namespace AnimationTesting;

class VisualAnimationClusterTest : public AnimationOnCanvasTest {
protected:
    // Passed as user data to the died callbacks; it counts how often a cluster reports its end.
    DeathCounter deaths;
};

} // namespace

TEST_F(VisualAnimationClusterTest, GrowsAndFadesAnAssetTogetherAndDiesOnceWhenBothAreOver) {
    VisualAsset asset;
    VisualAnimationCluster cluster;
    VisualAnimation grow = animation(kAnimatedSize, 0.0, 2.0, 30000);
    VisualAnimation fade = animation(kAnimatedOpacity, 1.0, 0.0, 30000);
    cluster.addAnimation(grow);
    cluster.addAnimation(fade);
    cluster.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    // The callback is set before this line because the asset gets a copy; a later change to
    // cluster would not reach it.
    asset.addAnimation(cluster);
    struct Step {
        int64_t milliseconds;
        double scale;
        double opacity;
        int deaths;
    };
    // One millisecond before the end the scale is about 1.99993 and nothing has died. At 30000
    // both members stand on their stop values and the cluster reports one death, not one for each
    // member; the pass after that adds none.
    const Step steps[] = {{0, 0.0, 1.0, 0},
                          {15000, 1.0, 0.5, 0},
                          {29999, 2.0 * 29999 / 30000, 1.0 / 30000, 0},
                          {30000, 2.0, 0.0, 1},
                          {31000, 2.0, 0.0, 1}};
    for (const Step& f : steps) {
        pass(f.milliseconds);
        EXPECT_NEAR(asset.getScaleFactor(), f.scale, kTolerance) << f.milliseconds;
        EXPECT_NEAR(asset.getOpacityValue(), f.opacity, kTolerance) << f.milliseconds;
        EXPECT_EQ(deaths.count, f.deaths) << f.milliseconds;
    }
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
}

TEST_F(VisualAnimationClusterTest, DiesInTheFrameInWhichItsLaterMemberEnds) {
    Recorder early;
    Recorder late;
    VisualAnimationCluster cluster;
    VisualAnimation first = custom(0.0, 1.0, 1000, early);
    VisualAnimation second = custom(0.0, 1.0, 3000, late);
    cluster.addAnimation(first);
    cluster.addAnimation(second);
    cluster.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    VisualAnimationRegistry::addAnimation(cluster, owner);
    pass(1000);
    EXPECT_EQ(early.values.back(), 1.0);
    pass(2000);
    // The two values are the 0 reported at the start and the 1 at 1000 ms; the pass at 2000 adds
    // nothing.
    EXPECT_EQ(early.values.size(), 2u) << "a dead member is not animated any more";
    // The longer member is at 2000 of its 3000 ms.
    EXPECT_NEAR(late.values.back(), 2.0 / 3.0, kTolerance);
    EXPECT_EQ(deaths.count, 0);
    pass(3000);
    EXPECT_EQ(late.values.back(), 1.0);
    EXPECT_EQ(deaths.count, 1);
    pass(4000);
    EXPECT_EQ(deaths.count, 1);
}

TEST_F(VisualAnimationClusterTest, ItsPropertyIsThatOfItsOnlyMemberElseUndefined) {
    VisualAnimationCluster cluster;
    EXPECT_EQ(cluster.getAnimatedProperty(), kUndefinedAnimatedProperty);
    VisualAnimation fade(kAnimatedOpacity);
    cluster.addAnimation(fade);
    EXPECT_EQ(cluster.getAnimatedProperty(), kAnimatedOpacity);
    VisualAnimation turn(kAnimatedRotation);
    cluster.addAnimation(turn);
    // With two different properties the cluster has none of its own, so the registry finds it only
    // under the undefined property.
    EXPECT_EQ(cluster.getAnimatedProperty(), kUndefinedAnimatedProperty);
}

TEST_F(VisualAnimationClusterTest, RunsWhileAnyMemberRunsAndIsDeadWhenAllAre) {
    Recorder recorder;
    VisualAnimationCluster cluster;
    VisualAnimation delayed = custom(0.0, 1.0, 1000, recorder);
    delayed.setStartDelayInMilliseconds(500);
    VisualAnimation plain = custom(0.0, 1.0, 1000, recorder);
    cluster.addAnimation(delayed);
    cluster.addAnimation(plain);
    // Before its start a cluster is neither running nor dead, so one state cannot be derived from
    // the other.
    EXPECT_FALSE(cluster.isRunning());
    EXPECT_FALSE(cluster.isDead());
    cluster.start();
    // The delayed member still has 500 ms to wait; the plain one is enough to make the cluster
    // run.
    EXPECT_TRUE(cluster.isRunning());
    cluster.stop();
    EXPECT_FALSE(cluster.isRunning());
    EXPECT_TRUE(cluster.isDead());
}

TEST_F(VisualAnimationClusterTest, FindsItselfAndItsMembersAtAnyDepthByIdentifier) {
    VisualAnimationCluster outer;
    VisualAnimationCluster inner;
    VisualAnimation member(kCustomAnimatedProperty);
    inner.addAnimation(member);
    // The inner cluster has to be filled before this, because the outer one copies it as it is
    // now.
    outer.addAnimation(inner);
    EXPECT_EQ(outer.getAnimationWithIdentifier(outer.getIdentifier()), &outer);
    VisualAnimationComponent* found = outer.getAnimationWithIdentifier(member.getIdentifier());
    ASSERT_NE(found, nullptr);
    // A member keeps its identifier through both copies, which is what makes the search by
    // identifier work.
    EXPECT_EQ(found->getIdentifier(), member.getIdentifier());
    EXPECT_NE(found, &member) << "the cluster holds copies";
    EXPECT_EQ(outer.getAnimationWithIdentifier(VisualIdentifier()), nullptr);
}

TEST_F(VisualAnimationClusterTest, EveryCopyHasAnIdentityOfItsOwnThatItsMembersReportTo) {
    // Two copies of one template run at once; each dies by itself, once.
    Recorder recorder;
    VisualAnimationCluster cluster;
    VisualAnimation shortMember = custom(0.0, 1.0, 1000, recorder);
    VisualAnimation longMember = custom(0.0, 1.0, 2000, recorder);
    cluster.addAnimation(shortMember);
    cluster.addAnimation(longMember);
    DeathCounter laterDeaths;
    VisualIdentifier laterOwner;
    cluster.setAnimationDiedCallback(&DeathCounter::died, &deaths);
    // The copy that starts and ends first goes to the owner created later, so the deaths do not
    // simply follow the order of the owners.
    VisualAnimationRegistry::addAnimation(cluster, laterOwner);
    pass(500);
    // Changes only the template: the stored copy still reports to deaths, the next one to
    // laterDeaths.
    cluster.setAnimationDiedCallback(&DeathCounter::died, &laterDeaths);
    VisualAnimationRegistry::addAnimation(cluster, owner);
    VisualAnimationComponent* first =
        VisualAnimationRegistry::getAnimation(laterOwner, kUndefinedAnimatedProperty);
    VisualAnimationComponent* second =
        VisualAnimationRegistry::getAnimation(owner, kUndefinedAnimatedProperty);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->getIdentifier(), second->getIdentifier());
    EXPECT_NE(first->getIdentifier(), cluster.getIdentifier());
    // The first copy started at 0 and ends here after 2000 ms; the second started at 500 and has
    // 500 ms left.
    pass(2000);
    EXPECT_EQ(deaths.count, 1);
    EXPECT_EQ(laterDeaths.count, 0);
    pass(2500);
    EXPECT_EQ(deaths.count, 1);
    EXPECT_EQ(laterDeaths.count, 1);
}

TEST_F(VisualAnimationClusterTest, AnimatesItsLiveMembersThenCallsItsHookOncePerFrame) {
    struct Hook {
        int calls = 0;
        Recorder* recorder = nullptr;
        size_t valuesAtCall = 0;
        static void after(VisualAnimationComponent*, void* userData) {
            auto* hook = static_cast<Hook*>(userData);
            ++hook->calls;
            hook->valuesAtCall = hook->recorder->values.size();
        }
    };
    Recorder recorder;
    Hook hook;
    hook.recorder = &recorder;
    VisualAnimationCluster cluster;
    VisualAnimation first = custom(0.0, 1.0, 1000, recorder);
    VisualAnimation second = custom(0.0, 1.0, 1000, recorder);
    cluster.addAnimation(first);
    cluster.addAnimation(second);
    cluster.setAfterAnimateCallback(&Hook::after, &hook);
    cluster.start();
    // Drops the values reported by start, so that only those of the single animate call are
    // counted.
    recorder.values.clear();
    cluster.animate();
    EXPECT_EQ(hook.calls, 1);
    // Both members had written their value when the hook ran, so it comes after the last of them,
    // not between them.
    EXPECT_EQ(hook.valuesAtCall, 2u);
}

TEST_F(VisualAnimationClusterTest, AClusterCannotBeItsOwnMember) {
    VisualAnimationCluster cluster;
    cluster.addAnimation(cluster);
    // Adding the cluster to itself is ignored and leaves it empty.
    EXPECT_EQ(cluster.getNumberOfMembers(), 0u);
}
