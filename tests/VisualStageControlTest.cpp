/*
 * Registers small recording actors with the static stage and checks who gets shown, who receives
 * which notification, who owns the actors and when the fade-out event is posted. Each recording
 * actor appends to one script vector owned by the fixture, so the order of lines in it is the
 * order in which the stage called them. The stage, notification queue, player state and audio lab
 * are reached through static calls, and the fixture disposes them before and after each test. A
 * live-object counter, compared with zero at teardown, turns a leaked actor into a failure.
 */
#include "VisualStageControl.h"
#include "LogCapture.h"
#include "VisualActor.h"
#include "VisualActorCast.h"
#include "VisualAudioLab.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// Writes what the stage asks of it into a shared script: "NAME shows" or "NAME hears KEY".
class Performer : public VisualActor {
public:
    Performer(const char* actorName, std::vector<std::string>& sharedScript) : script(sharedScript) {
        setName(actorName);
        ++alive;
    }
    ~Performer() override { --alive; }
    void show(const VisualPlayerState&) override { script.push_back(std::string(getName()) + " shows"); }
    void handleNotification(VisualNotification& notification) override {
        script.push_back(std::string(getName()) + " hears " + std::to_string(notification.getKey()));
    }

    // Shared by all performers and never reset, so a performer that outlives its test also makes
    // the teardown check of later tests fail.
    static int alive;

private:
    // Held by reference so that lines from several performers interleave in one vector; the vector
    // must outlive each performer.
    std::vector<std::string>& script;
};
int Performer::alive = 0;

// Answers a style query by filling in the notification it is handed.
class Stylist : public VisualActor {
public:
    class Style : public VisualObject {
    public:
        // Returns a new Style rather than a plain VisualObject, so a copy made through the base
        // class still passes the dynamic_cast in the query test.
        VisualObject* clone() const override { return new Style(*this); }
    };
    void show(const VisualPlayerState&) override {}
    // The Style is a temporary that is gone when this statement ends, so its address must not be
    // relied on afterwards.
    void handleNotification(VisualNotification& notification) override { notification.setObject(Style()); }
};

class VisualStageControlTest : public ::testing::Test {
protected:
    void SetUp() override { disposeAll(); }
    void TearDown() override {
        disposeAll();
        // Runs after disposeAll(), when the stage has already let go of its actors. A positive
        // count means an actor was not deleted, a negative one that a destructor ran too often.
        EXPECT_EQ(Performer::alive, 0) << "the stage deletes every actor it owns, once";
    }
    // Clears state that outlives a single fixture object; otherwise a track length, play position
    // or queued notification from one test could reach the next.
    static void disposeAll() {
        VisualStageControl::dispose();
        VisualNotificationQueue::dispose();
        VisualPlayerState::dispose();
        VisualAudioLab::dispose();
    }

    // The stage takes ownership of the new actor. The returned pointer is for use within the test
    // and dangles once VisualStageControl::dispose() has run.
    Performer* enter(const char* name) {
        auto* performer = new Performer(name, script);
        VisualStageControl::registerActor(performer);
        return performer;
    }
    // Hands the notification straight to the stage instead of posting it to the queue, so the
    // script can be read as soon as this returns.
    static void dispatch(VisualNotificationKey key) {
        VisualNotification notification;
        notification.setKey(key);
        VisualStageControl::dispatchNotification(notification);
    }
    static void show() { VisualStageControl::doEnsembleShow(*VisualPlayerState::getInstance()); }
    // Drains the queue while collecting the keys. A second call therefore reports only what was
    // posted since the first, which lets the fade-out test check one step at a time.
    static std::vector<VisualNotificationKey> posted() {
        std::vector<VisualNotificationKey> keys;
        VisualNotificationQueue::moveIncoming();
        while (VisualNotificationQueue::size() != 0) {
            keys.push_back(VisualNotificationQueue::pop().getKey());
        }
        return keys;
    }

    // Destroyed with the fixture, after TearDown() has disposed the stage, so the performers'
    // references stay valid for as long as they live.
    std::vector<std::string> script;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(VisualStageControlTest, ActorsShowInRegistrationOrderAndOnlyNoShowIsSkipped) {
    struct Case {
        VisualActorState state;
        bool shows;
    };
    const Case cases[] = {
        {kVisActUndefinedState, true},
        {kVisActOff, true},
        {kVisActOn, true},
        {kVisActNoShow, false},
    };
    for (const Case& c : cases) {
        // Each round registers the same three names again, so the actors of the previous round
        // have to go first or they would add their own lines to the script.
        VisualStageControl::dispose();
        script.clear();
        enter("FIRST");
        enter("SECOND")->setState(c.state);
        enter("THIRD");
        show();
        const Lines expected = c.shows ? Lines{"FIRST shows", "SECOND shows", "THIRD shows"}
                                       : Lines{"FIRST shows", "THIRD shows"};
        EXPECT_EQ(script, expected) << "state " << c.state;
    }
}

// Being shown and being notified are independent: the kVisActNoShow state suppresses the show()
// call but not the dispatch, so the script holds the one line from the dispatch.
TEST_F(VisualStageControlTest, AnActorThatIsNotShownStillHearsItsKeys) {
    Performer* hidden = enter("UPDATESERVICE");
    hidden->setState(kVisActNoShow);
    VisualStageControl::registerObserverForNotification(hidden, kCanvasReshapeEvt);
    dispatch(kCanvasReshapeEvt);
    show();
    // The 9 is the numeric value of kCanvasReshapeEvt. Renumbering the notification keys breaks
    // this literal and the ones in the next test.
    EXPECT_EQ(script, Lines{"UPDATESERVICE hears 9"});
}

TEST_F(VisualStageControlTest, DispatchReachesTheObserversOfThatKeyOnlyInRegistrationOrder) {
    Performer* cover = enter("COVERART");
    Performer* title = enter("TRACKTITLE");
    Performer* lyrics = enter("TRACKLYRICS");
    // Observers sign up as lyrics, cover, title, while the actors entered as cover, title, lyrics.
    // The expected script follows the first order, so it is the observer registration that
    // decides, not the actor's place on stage.
    VisualStageControl::registerObserverForNotification(lyrics, kAudioPlayTrackChangedEvt);
    VisualStageControl::registerObserverForNotification(cover, kAudioPlayTrackChangedEvt);
    VisualStageControl::registerObserverForNotification(title, kTrackInfoImageMsg);
    VisualStageControl::registerObserverForNotification(title, kAudioPlayTrackChangedEvt);
    VisualStageControl::registerObserverForNotification(cover, kTrackPlayPositionChangedEvt);

    dispatch(kAudioPlayTrackChangedEvt);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(script, (Lines{"TRACKLYRICS hears 1", "COVERART hears 1", "TRACKTITLE hears 1"}));
    script.clear();
    dispatch(kTrackPlayPositionChangedEvt);
    EXPECT_EQ(script, Lines{"COVERART hears 7"});
}

TEST_F(VisualStageControlTest, AKeyNobodyRegisteredForReachesNobodyAndWritesNoLogLine) {
    Performer* cover = enter("COVERART");
    VisualStageControl::registerObserverForNotification(cover, kAudioPlayTrackChangedEvt);
    VisualStageControl::registerObserverForNotification(cover, kAudioPlayStoppedEvt);
    // Created after the registrations, so the check covers what is logged from the dispatch
    // onwards.
    LogCapture capture;
    dispatch(kAudioPlayStartedEvt);
    EXPECT_TRUE(script.empty());
    // Where log capture is not available, the log half of the test is skipped and the empty script
    // is still checked.
    if (LogCapture::isAvailable()) {
        EXPECT_TRUE(capture.texts().empty());
    }
}

TEST_F(VisualStageControlTest, AQueryIsHandedBackFilledInByTheActorThatAnswers) {
    auto* stylist = new Stylist;
    VisualStageControl::registerActor(stylist);
    // Signs up through VisualNotification instead of the stage's own method; the stage's dispatch
    // must reach observers registered this way too.
    VisualNotification::registerObserver(stylist, kGetTrackInfoStringStyleMsg);
    VisualNotification query;
    query.setKey(kGetTrackInfoStringStyleMsg);
    VisualStageControl::dispatchNotification(query);
    // A dynamic_cast of a null pointer gives null, so this fails both when no object was set and
    // when the object is not a Style.
    EXPECT_NE(dynamic_cast<const Stylist::Style*>(query.getObject()), nullptr);
}

TEST_F(VisualStageControlTest, FindsActorsByTheirExactCaseSensitiveName) {
    enter("PROMPTER");
    Performer* title = enter("UNDERSTUDY");
    // Shares its name with the actor registered just before it. The lookup must return the earlier
    // of the two.
    Performer* twin = enter("UNDERSTUDY");
    struct Case {
        const char* name;
        Performer* found;
    };
    const Case cases[] = {
        {"UNDERSTUDY", title}, {"understudy", nullptr}, {"Understudy", nullptr}, {"UNDERSTUDY ", nullptr},
        {"UNDER", nullptr},    {"", nullptr},           {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisualStageControl::getActorByName(c.name), c.found) << (c.name ? c.name : "(null)");
    }
    EXPECT_NE(title, twin);
}

TEST_F(VisualStageControlTest, DisposeDeletesTheActorsAndTheNextUseBuildsAFreshStageFromTheCast) {
    enter("GUEST");
    ASSERT_EQ(Performer::alive, 1);
    VisualStageControl::dispose();
    EXPECT_EQ(Performer::alive, 0);

    EXPECT_EQ(VisualStageControl::getActorByName("GUEST"), nullptr);
    // createActors() builds a second, separate set of the cast, used here for its names. The stage
    // must hold an actor under each name, and it must be a different object from the one in this
    // set.
    for (const auto& member : VisualActorCast::createActors()) {
        VisualActor* onStage = VisualStageControl::getActorByName(member->getName());
        ASSERT_NE(onStage, nullptr) << member->getName();
        EXPECT_NE(onStage, member.get());
    }
}

// A repeated or null registration has no effect. The single script line shows that the actor is
// listed once, and the zero count at teardown that it is deleted once.
TEST_F(VisualStageControlTest, AnActorRegisteredTwiceIsOwnedOnce) {
    Performer* once = enter("ONCE");
    VisualStageControl::registerActor(once);
    VisualStageControl::registerActor(nullptr);
    show();
    EXPECT_EQ(script, Lines{"ONCE shows"});
}

TEST_F(VisualStageControlTest, TheFadeOutEventIsPostedOnceWhenTheRemainingTimeFallsBelowTheLeadTime) {
    VisualPreferences::setDefaultValues();
    const int32_t leadTime = VisualPreferences::getValue(kFadeOutTimeBeforeEndOfTrackInMS);
    // The second position below is the track length minus the lead time plus 1000, which lies
    // before the end of the track only if the lead time exceeds 1000.
    ASSERT_GT(leadTime, 1000);
    constexpr uint32_t kTrackLength = 240000;
    VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(kTrackLength);
    VisualPlayerState* playerState = VisualPlayerState::getInstance();

    // Leaves the lead time plus 1000 ms to play. With a lead time of 10000, for example, the
    // position is 229000 and 11000 ms remain, so nothing is due.
    playerState->setTrackPlayPositionInMS(kTrackLength - static_cast<uint32_t>(leadTime) - 1000);
    VisualStageControl::checkForFadeOutEvent();
    EXPECT_TRUE(posted().empty()) << "not due yet";

    playerState->setTrackPlayPositionInMS(kTrackLength - static_cast<uint32_t>(leadTime) + 1000);
    VisualStageControl::checkForFadeOutEvent();
    // Repeats the check at an unchanged position, still inside the lead time; the two calls
    // together must post a single event.
    VisualStageControl::checkForFadeOutEvent();
    EXPECT_EQ(posted(), std::vector<VisualNotificationKey>{kAudioPlayReachedFadeOutTimeEvt});

    // Only 10 ms remain, which is still below the lead time. The queue was drained by the previous
    // posted(), so an empty result means that no second event was posted.
    playerState->setTrackPlayPositionInMS(kTrackLength - 10);
    VisualStageControl::checkForFadeOutEvent();
    EXPECT_TRUE(posted().empty()) << "once per track";
}

// No total time is set here, and SetUp() has disposed the audio lab, so a length from another test
// cannot carry over. A position of 10 without a known length must not count as close to the end.
TEST_F(VisualStageControlTest, NoFadeOutEventWhileTheTrackLengthIsUnknown) {
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(10);
    VisualStageControl::checkForFadeOutEvent();
    EXPECT_TRUE(posted().empty());
}
