/*
 * Checks the store of running animations: a component handed over is copied, started and kept
 * under its owner, and each pass animates what is stored before it calls the died hooks of what
 * has ended. Many tests change the registry from inside a callback, where the order of calls
 * matters most. Probes write their calls into one shared list, and pass() clears it, moves the
 * clock and returns what that pass added, so an expected list fixes both the calls and their
 * order. Registry and clock are global, hence the disposal before and after each test.
 */
#include "Tools/Timing/VisualAnimationRegistry.h"

#include "HeadlessGraphicsFixture.h"
#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationCluster.h"
#include "Tools/Timing/VisualAnimationSequence.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualActor.h"
#include "VisualAsset.h"
#include "VisualPlayerState.h"
#include "VisualStageControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

using Events = std::vector<std::string>;

// The %g format drops trailing zeros, so 1.0 reads "1" and 0.5 reads "0.5" in the expected lists.
std::string valueText(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// A custom animation's receiver and died hook that write "NAME VALUE" and "NAME died" into a shared
// list of events, and may act on the registry from inside its pass.
struct Probe {
    std::string name;
    // Not owned; it must be set before the first value arrives, because receive uses it unchecked.
    Events* events = nullptr;
    std::function<void(double)> onValue;
    std::function<void()> onDeath;

    static void receive(double value, void* userData) {
        auto* probe = static_cast<Probe*>(userData);
        // Written before onValue runs, so whatever that callback causes stands after this entry in
        // the list.
        probe->events->push_back(probe->name + " " + valueText(value));
        if (probe->onValue) {
            probe->onValue(value);
        }
    }
    static void died(VisualAnimationComponent*, void* userData) {
        auto* probe = static_cast<Probe*>(userData);
        // Written before onDeath for the same reason: "A died" comes ahead of the "D 0" that its
        // hook brings about.
        probe->events->push_back(probe->name + " died");
        if (probe->onDeath) {
            probe->onDeath();
        }
    }
};

// Counts deaths where their order does not matter. The user data is the counter itself, so it has
// to outlive the animations that point to it.
struct DeathCounter {
    int count = 0;
    static void died(VisualAnimationComponent*, void* userData) {
        ++static_cast<DeathCounter*>(userData)->count;
    }
};

void at(int64_t milliseconds) {
    // Times in the tests are offsets from 100000 ms, so pass(500) sets the clock to 100500. The
    // new sample takes effect with the update that follows.
    VisualTiming::setManualSampleInMS(100000 + milliseconds);
    VisualTiming::update();
}

// The clock driven by hand and an empty registry; the assets need the graphics context.
class VisualAnimationRegistryTest : public HeadlessGraphicsFixture {
protected:
    void SetUp() override {
        HeadlessGraphicsFixture::SetUp();
        VisualAnimationRegistry::dispose();
        VisualTiming::dispose();
        VisualTiming::setManualClock(true);
        // An animation takes its start time from the clock, so the clock needs a known time before
        // a test adds one.
        at(0);
    }
    void TearDown() override {
        // The stage is emptied while the event list still exists, since a registered Spectator
        // refers to it. The graphics context goes last, as assets need it.
        VisualStageControl::dispose();
        VisualAnimationRegistry::dispose();
        VisualTiming::dispose();
        VisualTiming::setManualClock(false);
        HeadlessGraphicsFixture::TearDown();
    }

    // One render pass at milliseconds; returns the events it caused.
    Events pass(int64_t milliseconds) {
        // Start values are reported while a component is being added, before the pass; clearing
        // here keeps them out of the result.
        events.clear();
        at(milliseconds);
        VisualAnimationRegistry::doAnimations();
        return events;
    }

    Probe& probe(const std::string& name) {
        // Each probe has its own allocation, so the references returned and the pointers held by
        // animations stay valid when the vector grows.
        probes.push_back(std::make_unique<Probe>());
        probes.back()->name = name;
        probes.back()->events = &events;
        return *probes.back();
    }

    // A custom animation from 0 to 1 over milliseconds that reports to probe.
    static VisualAnimation custom(Probe& probe, uint32_t milliseconds) {
        VisualAnimation animation(kCustomAnimatedProperty);
        animation.setDurationInMilliseconds(milliseconds);
        animation.setStartValue(0.0, false);
        // The animation holds just the address of the probe, and its copies in the registry carry
        // it on, so the probe must live as long as they do.
        animation.setAnimateCallback(&Probe::receive, &probe);
        animation.setAnimationDiedCallback(&Probe::died, &probe);
        return animation;
    }

    void add(Probe& probe, uint32_t milliseconds, const VisualIdentifier& owner) {
        // A temporary will do, because the registry stores a copy. Adding starts it, so "NAME 0"
        // is in the list when this returns.
        VisualAnimationRegistry::addAnimation(custom(probe, milliseconds), owner);
    }

    Events events;
    std::vector<std::unique_ptr<Probe>> probes;
};

// Writes what it sees of a probe's last event when the stage lets it show.
class Spectator : public VisualActor {
public:
    explicit Spectator(Events& sharedEvents) : seen(sharedEvents) { setName("SPECTATOR"); }
    void show(const VisualPlayerState&) override { seen.push_back("show"); }
    void handleNotification(VisualNotification&) override {}

private:
    Events& seen;
};

} // namespace

TEST_F(VisualAnimationRegistryTest, APassWithNothingStoredDoesNothing) {
    // Runs on a registry that SetUp has just disposed of, so the pass must cope with having
    // nothing stored.
    VisualAnimationRegistry::doAnimations();
    ASSERT_NE(VisualAnimationRegistry::getInstance(), nullptr);
    EXPECT_TRUE(pass(100).empty());
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
}

TEST_F(VisualAnimationRegistryTest, StoresAndStartsACopyOfWhatItIsHanded) {
    VisualIdentifier owner;
    Probe& a = probe("A");
    {
        VisualAnimation animation = custom(a, 1000);
        VisualAnimationRegistry::addAnimation(animation, owner);
        EXPECT_FALSE(animation.isRunning()) << "the template stays as it was";
        VisualAnimationComponent* stored =
            VisualAnimationRegistry::getAnimation(owner, kCustomAnimatedProperty);
        ASSERT_NE(stored, nullptr);
        EXPECT_NE(stored, &animation);
        EXPECT_TRUE(stored->isRunning());
    }
    // The copy reported its start value while it was being added, without a pass.
    EXPECT_EQ(events, (Events{"A 0"}));
    EXPECT_EQ(pass(500), (Events{"A 0.5"})) << "the template is gone, the copy runs";
}

TEST_F(VisualAnimationRegistryTest, DiedHooksRunAfterEveryOtherComponentWasAnimatedInTheOrderOfDeath) {
    VisualIdentifier first;
    VisualIdentifier second;
    VisualIdentifier third;
    add(probe("A"), 1000, first);
    add(probe("B"), 2000, second);
    add(probe("C"), 1000, third);
    // A and C end here while B is at 1000 of 2000 ms. A's hook waits until B and C have been
    // animated; called at once, "A died" would come second.
    EXPECT_EQ(pass(1000), (Events{"A 1", "B 0.5", "C 1", "A died", "C died"}));
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 1u);
    EXPECT_EQ(pass(2000), (Events{"B 1", "B died"}));
}

TEST_F(VisualAnimationRegistryTest, AComponentAddedByADiedHookIsFirstUpdatedInTheNextFrame) {
    VisualIdentifier owner;
    Probe& a = probe("A");
    Probe& d = probe("D");
    // D gets a temporary owner that nobody else holds, so later removals by owner cannot hit it.
    a.onDeath = [this, &d] { add(d, 1000, VisualIdentifier()); };
    add(a, 1000, owner);
    // D reports its start value but is not animated further in this pass. It started at 1000,
    // which makes it 0.5 at 1500.
    EXPECT_EQ(pass(1000), (Events{"A 1", "A died", "D 0"}));
    EXPECT_EQ(pass(1500), (Events{"D 0.5"}));
}

TEST_F(VisualAnimationRegistryTest, AnimateCallbacksThatAddAndRemoveComponentsLeaveThePassIntact) {
    VisualIdentifier first;
    VisualIdentifier second;
    VisualIdentifier third;
    VisualIdentifier fourth;
    Probe& b = probe("B");
    Probe& e = probe("E");
    Probe& f = probe("F");
    // In its second frame B removes itself and the component not yet reached, and adds one before
    // and one after its place.
    b.onValue = [&](double value) {
        // 500 / 1000 is exactly 0.5 in binary, so the comparison is reliable. The start value 0
        // passes by without effect.
        if (value == 0.5) {
            VisualAnimationRegistry::removeAllAnimations(third);
            // B is removed while its own callback is still on the stack, so its deletion has to
            // wait until the call has returned.
            VisualAnimationRegistry::removeAllAnimations(second);
            add(e, 1000, first);
            add(f, 1000, fourth);
        }
    };
    add(probe("A"), 1000, first);
    add(b, 1000, second);
    add(probe("C"), 1000, third);
    add(probe("X"), 1000, fourth);
    // C was removed before its turn and is missing. E and F show only their start values, even
    // though F's owner comes after B and has not been reached yet.
    EXPECT_EQ(pass(500), (Events{"A 0.5", "B 0.5", "E 0", "F 0", "X 0.5"}));
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 4u);
    // Components run by owner and, within one owner, in the order they were added: E follows A,
    // and F follows X. A and X end here; E and F started at 500 and are half way.
    EXPECT_EQ(pass(1000), (Events{"A 1", "E 0.5", "X 1", "F 0.5", "A died", "X died"}));
    EXPECT_EQ(pass(1500), (Events{"E 1", "F 1", "E died", "F died"}));
}

TEST_F(VisualAnimationRegistryTest, ADiedHookThatAddsAndRemovesComponentsRunsSafely) {
    VisualIdentifier first;
    VisualIdentifier second;
    VisualIdentifier third;
    Probe& a = probe("A");
    Probe& d = probe("D");
    a.onDeath = [&] {
        // B is still alive and goes without a death, while C has ended in this pass and its hook
        // is already waiting.
        VisualAnimationRegistry::removeAllAnimations(second);
        VisualAnimationRegistry::removeAllAnimations(third);
        add(d, 1000, second);
    };
    add(a, 1000, first);
    add(probe("B"), 2000, second);
    add(probe("C"), 1000, third);
    // D starts inside A's hook, so its "D 0" stands between the two deaths.
    EXPECT_EQ(pass(1000), (Events{"A 1", "B 0.5", "C 1", "A died", "D 0", "C died"}))
        << "C had died already in this pass: its hook still runs";
    EXPECT_EQ(pass(1500), (Events{"D 0.5"})) << "B was removed without its died hook";
}

TEST_F(VisualAnimationRegistryTest, AComponentThatRemovesItselfFromItsOwnCallbackFinishesItsCallSafely) {
    VisualIdentifier owner;
    Probe& a = probe("A");
    a.onValue = [&](double value) {
        // 0 is the value reported while the component is being started, 0.5 the one from the pass
        // at 500 ms.
        if (value == 0.0 || value == 0.5) {
            VisualAnimationRegistry::removeAllAnimations(owner);
        }
    };
    VisualAnimation animation = custom(a, 1000);
    struct Hook {
        int calls = 0;
        static void after(VisualAnimationComponent*, void* userData) {
            ++static_cast<Hook*>(userData)->calls;
        }
    } hook;
    animation.setAfterAnimateCallback(&Hook::after, &hook);
    // Removed while it is being started, then again while it is animated in a pass.
    VisualAnimationRegistry::addAnimation(animation, owner);
    // The after-animate hook still runs for the component that its own callback has just removed,
    // so the component must exist until the call ends.
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
    // Without the callback the second copy survives its start and is still stored when the pass
    // reaches it.
    a.onValue = nullptr;
    VisualAnimationRegistry::addAnimation(animation, owner);
    a.onValue = [&](double value) {
        if (value == 0.5) {
            VisualAnimationRegistry::removeAllAnimations(owner);
        }
    };
    EXPECT_EQ(pass(500), (Events{"A 0.5"}));
    // One call from the first start, one from the second start and one from the pass.
    EXPECT_EQ(hook.calls, 3);
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
    EXPECT_TRUE(pass(1000).empty()) << "no died hook for a removed component";
}

TEST_F(VisualAnimationRegistryTest, DisposingFromInsideAPassEndsItAndDeletesEverythingWithoutDiedHooks) {
    struct Case {
        const char* where;
        bool fromDiedHook;
    };
    const Case cases[] = {{"an animate callback", false}, {"a died hook", true}};
    for (const Case& c : cases) {
        // The registry is emptied before the clock goes back to 0, so that no stored animation
        // sees time run backwards.
        VisualAnimationRegistry::dispose();
        at(0);
        VisualIdentifier first;
        VisualIdentifier second;
        VisualIdentifier third;
        Probe& a = probe("A");
        if (c.fromDiedHook) {
            a.onDeath = [] { VisualAnimationRegistry::dispose(); };
        } else {
            a.onValue = [](double value) {
                // Limited to the end value, since the start value 0 would already dispose of the
                // registry while A is being added.
                if (value == 1.0) {
                    VisualAnimationRegistry::dispose();
                }
            };
        }
        add(a, 1000, first);
        add(probe("B"), 2000, second);
        add(probe("C"), 1000, third);
        // From the animate callback the pass stops at once: B and C are not animated and A's own
        // hook is dropped. From the died hook the animating is over, so only C's waiting hook is
        // lost.
        const Events expected = c.fromDiedHook ? Events{"A 1", "B 0.5", "C 1", "A died"} : Events{"A 1"};
        EXPECT_EQ(pass(1000), expected) << c.where;
        EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u) << c.where;
        // A component left behind would report here: B would be at 0.75.
        EXPECT_TRUE(pass(1500).empty()) << c.where;
    }
}

TEST_F(VisualAnimationRegistryTest, RemovalByPropertyTakesOnlyComponentsWhoseOwnPropertyMatches) {
    struct Case {
        const char* what;
        // Each row brings its own call, so removal by property and removal of everything share one
        // set of checks.
        std::function<void(const VisualIdentifier&)> remove;
        bool opacityLeft;
        bool clusterLeft;
    };
    const Case cases[] = {
        {"a property nobody has",
         [](const VisualIdentifier& o) { VisualAnimationRegistry::removeAnimations(o, kAnimatedSize); }, true,
         true},
        {"opacity",
         [](const VisualIdentifier& o) { VisualAnimationRegistry::removeAnimations(o, kAnimatedOpacity); },
         false, true},
        {"the undefined property",
         [](const VisualIdentifier& o) {
             VisualAnimationRegistry::removeAnimations(o, kUndefinedAnimatedProperty);
         },
         true, false},
        {"all", [](const VisualIdentifier& o) { VisualAnimationRegistry::removeAllAnimations(o); }, false,
         false},
    };
    for (const Case& c : cases) {
        VisualAnimationRegistry::dispose();
        VisualIdentifier owner;
        VisualIdentifier bystander;
        VisualAnimation fade(kAnimatedOpacity);
        VisualAnimationCluster pair;
        VisualAnimation turn(kAnimatedRotation);
        // The cluster holds an opacity and a rotation member, so its own property is undefined.
        // Removing opacity must therefore leave it alone, although one member matches.
        pair.addAnimation(fade);
        pair.addAnimation(turn);
        VisualAnimationRegistry::addAnimation(fade, owner);
        VisualAnimationRegistry::addAnimation(pair, owner);
        // The bystander stores the same two components. They must survive each removal, which
        // shows that the owner is respected.
        VisualAnimationRegistry::addAnimation(fade, bystander);
        VisualAnimationRegistry::addAnimation(pair, bystander);
        c.remove(owner);
        EXPECT_EQ(VisualAnimationRegistry::getAnimation(owner, kAnimatedOpacity) != nullptr, c.opacityLeft)
            << c.what;
        EXPECT_EQ(VisualAnimationRegistry::getAnimation(owner, kUndefinedAnimatedProperty) != nullptr,
                  c.clusterLeft)
            << c.what;
        // A lookup by property does not search inside clusters, so the rotation is not found even
        // while the cluster is stored.
        EXPECT_EQ(VisualAnimationRegistry::getAnimation(owner, kAnimatedRotation), nullptr) << c.what;
        // The bystander's two always remain. After removing opacity the owner keeps just its
        // cluster, which makes three.
        EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(),
                  2u + (c.opacityLeft ? 1u : 0u) + (c.clusterLeft ? 1u : 0u))
            << c.what;
    }
}

TEST_F(VisualAnimationRegistryTest, OfTwoComponentsOfOneOwnerAndPropertyTheFirstStoredIsFound) {
    VisualIdentifier owner;
    VisualAnimation slow(kAnimatedOpacity);
    slow.setDurationInMilliseconds(5000);
    VisualAnimation quick(kAnimatedOpacity);
    quick.setDurationInMilliseconds(100);
    VisualAnimationRegistry::addAnimation(slow, owner);
    VisualAnimationRegistry::addAnimation(quick, owner);
    auto* found =
        dynamic_cast<VisualAnimation*>(VisualAnimationRegistry::getAnimation(owner, kAnimatedOpacity));
    ASSERT_NE(found, nullptr);
    // The long duration identifies the first one; adding a second with the same property does not
    // replace it.
    EXPECT_EQ(found->getDurationInMilliseconds(), 5000u);
}

TEST_F(VisualAnimationRegistryTest, FindsStoredCollectionsAndTheirMembersAtAnyDepth) {
    VisualAnimationSequence sequence;
    VisualAnimationCluster cluster;
    VisualAnimation member(kCustomAnimatedProperty);
    cluster.addAnimation(member);
    sequence.addAnimation(cluster);
    VisualAnimationRegistry::addAnimation(sequence, VisualIdentifier());
    // The member was copied into the cluster, then with it into the sequence and the registry, and
    // still has the identifier it began with.
    VisualAnimationComponent* found = VisualAnimationRegistry::getCollectionAnimation(member.getIdentifier());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getIdentifier(), member.getIdentifier());
    // The member is the first in its sequence, so it started as soon as the sequence was stored.
    EXPECT_TRUE(found->isRunning());
    EXPECT_EQ(VisualAnimationRegistry::getCollectionAnimation(VisualIdentifier()), nullptr);
}

TEST_F(VisualAnimationRegistryTest, DisposeDeletesEveryComponentWithoutItsDiedHook) {
    add(probe("A"), 1000, VisualIdentifier());
    add(probe("B"), 1000, VisualIdentifier());
    VisualAnimationRegistry::dispose();
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
    // At 1000 ms both would have reported their last value and their death.
    EXPECT_TRUE(pass(1000).empty());
}

TEST_F(VisualAnimationRegistryTest, AnAssetThatGoesAwayLeavesNoAnimationThatPointsAtIt) {
    VisualIdentifier foreignOwner;
    {
        VisualAsset asset;
        VisualAnimation fade(kAnimatedOpacity);
        asset.addAnimation(fade);
        VisualAnimationSequence sequence;
        VisualAnimation grow(kAnimatedSize);
        VisualAnimation turn(kAnimatedRotation);
        sequence.addAnimation(grow);
        sequence.addAnimation(turn);
        asset.addAnimation(sequence);
        // A cluster stored under another owner whose member alone drives the asset.
        VisualAnimationCluster cluster;
        VisualAnimation move(kAnimatedLocation);
        // The owner says nothing about this link, so cleaning up after the asset has to look at
        // the members of stored clusters as well.
        move.setAnimatedAsset(&asset);
        cluster.addAnimation(move);
        VisualAnimation other(kCustomAnimatedProperty);
        cluster.addAnimation(other);
        VisualAnimationRegistry::addAnimation(cluster, foreignOwner);
        // And a copy of the asset with copies of its animations.
        std::unique_ptr<VisualAsset> copy(asset.clone());
        // The asset's fade and sequence, the foreign cluster, and the clone's copies of the first
        // two. The foreign cluster is not copied with the asset.
        ASSERT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 5u);
        copy.reset();
        // Deleting the clone takes its two copies along and leaves the three that belong to the
        // source or drive it.
        EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 3u);
        pass(500);
    }
    // The foreign cluster goes as a whole, together with its custom member that had nothing to do
    // with the asset.
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
    // An animation left behind would write to a destroyed asset in this pass.
    pass(1000);
}

TEST_F(VisualAnimationRegistryTest, AnAssetDestroyedByACallbackDuringThePassIsNotReachedAfterwards) {
    // Owners in map order: before, the asset, later.
    VisualIdentifier before;
    auto asset = std::make_unique<VisualAsset>();
    DeathCounter fadeDeaths;
    VisualAnimation fade(kAnimatedOpacity);
    fade.setDurationInMilliseconds(1000);
    fade.setStartValue(0.0, false);
    fade.setAnimationDiedCallback(&DeathCounter::died, &fadeDeaths);
    asset->addAnimation(fade);
    Probe& early = probe("early");
    early.onValue = [&](double value) {
        if (value == 0.5) {
            // Runs before the fade's turn in the same pass, so the fade must be taken out of the
            // pass along with its asset.
            asset.reset();
        }
    };
    add(early, 1000, before);
    pass(500);
    EXPECT_EQ(asset, nullptr);
    // Only the early probe is left; the fade went with the asset.
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 1u);

    // The fade has died in the pass already when a later callback destroys the asset.
    asset = std::make_unique<VisualAsset>();
    // The template can be used again because the registry only ever had a copy. This one starts at
    // 500 and ends at 1500, in the same pass as late.
    asset->addAnimation(fade);
    VisualIdentifier later;
    Probe& late = probe("late");
    late.onValue = [&](double value) {
        if (value == 1.0) {
            asset.reset();
        }
    };
    add(late, 1000, later);
    pass(1500);
    EXPECT_EQ(asset, nullptr);
    // The fade had ended and its hook was waiting when the asset went. Destroying the asset
    // cancels such a hook, while removal by owner lets it run, as C shows in an earlier test.
    EXPECT_EQ(fadeDeaths.count, 0) << "its hook would see an asset that is gone";
    EXPECT_EQ(VisualAnimationRegistry::getNumberOfAnimations(), 0u);
}

TEST_F(VisualAnimationRegistryTest, CopiedAnimationsDriveTheTargetAndLeaveTheSourceAsItWas) {
    VisualAsset source;
    VisualAsset target;
    VisualAnimationCluster cluster;
    VisualAnimation grow(kAnimatedSize);
    grow.setDurationInMilliseconds(1000);
    grow.setStartValue(1.0, false);
    grow.setStopValue(2.0);
    VisualAnimation fade(kAnimatedOpacity);
    fade.setDurationInMilliseconds(1000);
    fade.setStartValue(0.0, false);
    cluster.addAnimation(grow);
    cluster.addAnimation(fade);
    source.addAnimation(cluster);
    pass(500);
    VisualAnimationRegistry::copyAnimations(source, target);
    EXPECT_NE(VisualAnimationRegistry::getAnimation(target.getIdentifier(), kUndefinedAnimatedProperty),
              nullptr);
    // The copied cluster has to point to the target; with the old pointer it would go on driving
    // the source.
    EXPECT_EQ(VisualAnimationRegistry::getAnimation(target.getIdentifier(), kUndefinedAnimatedProperty)
                  ->getAnimatedAsset(),
              &target);
    pass(750);
    // The source is at 750 of 1000 ms, so its scale is 1.75. The copy began at 500 and has run 250
    // ms, which gives 1.25 and an opacity of 0.25.
    EXPECT_NEAR(source.getScaleFactor(), 1.75, 1e-9);
    EXPECT_NEAR(target.getScaleFactor(), 1.25, 1e-9) << "the copy restarts its pass on its own clock";
    EXPECT_NEAR(target.getOpacityValue(), 0.25, 1e-9);
}

TEST_F(VisualAnimationRegistryTest, TheStageRunsOneStepOfTheAnimationsBeforeTheActorsShow) {
    VisualStageControl::dispose();
    VisualStageControl::registerActor(new Spectator(events));
    add(probe("A"), 1000, VisualIdentifier());
    // Drops the "A 0" from adding, so that the first entry must come from the stage's own pass.
    events.clear();
    at(500);
    VisualStageControl::doEnsembleShow(*VisualPlayerState::getInstance());
    ASSERT_GE(events.size(), 2u);
    // Only the first and the last entry are fixed, so the test holds even if the actor is shown
    // more than once.
    EXPECT_EQ(events.front(), "A 0.5");
    EXPECT_EQ(events.back(), "show");
    // The player state is global too, and the fixture's own TearDown does not dispose of it.
    VisualPlayerState::dispose();
}
