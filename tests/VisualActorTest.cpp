/*
 * Checks the name and state that an actor keeps in its base class, through a small derived actor
 * with empty overrides. A name goes into a buffer of fixed size, so a long one is cut.
 */
#include "VisualActor.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vavavo;

namespace {

// Supplies empty bodies for show and handleNotification, so that the base class can be tested
// without a stage.
class Extra : public VisualActor {
public:
    Extra() = default;
    explicit Extra(const char* actorName) { setName(actorName); }
    void show(const VisualPlayerState&) override {}
    void handleNotification(VisualNotification&) override {}
};

} // namespace

TEST(VisualActorTest, AFreshActorIsNamedUnknownAndOn) {
    Extra actor;
    EXPECT_STREQ(actor.getName(), "UNKNOWN");
    EXPECT_EQ(actor.getState(), kVisActOn);
}

TEST(VisualActorTest, KeepsTheStateItIsGiven) {
    Extra actor;
    for (VisualActorState state : {kVisActNoShow, kVisActOff, kVisActUndefinedState, kVisActOn}) {
        actor.setState(state);
        EXPECT_EQ(actor.getState(), state);
    }
}

TEST(VisualActorTest, ADerivedActorNamesItselfWithinSixtyThreeCharacters) {
    // One character of the buffer is left for the terminating null.
    const std::string longest(VisualActor::kNameBufferSize - 1, 'N');
    struct Case {
        std::string given;
        std::string kept;
    };
    const Case cases[] = {
        {"COVERART", "COVERART"},
        {"", ""},
        {longest, longest},
        {longest + "TOO LONG", longest},
    };
    for (const Case& c : cases) {
        Extra actor(c.given.c_str());
        // Compares the text, not the pointers, since one side is a std::string.
        EXPECT_EQ(actor.getName(), c.kept) << "given " << c.given;
    }
}
