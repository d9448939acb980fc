/*
 * Checks that identifiers made from the same name compare equal, that those made without a name
 * all differ, and that the token counter starts again after its largest value. The counter is
 * shared by the whole process, so the test that moves it has to leave it at a place where later
 * tokens do not meet ids already handed out.
 */
#include "VisualIdentifier.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using Vavavo::VisualIdentifier;

TEST(VisualIdentifierTest, SameNameGivesEqualIdentifiersAndDefaultsAreAllDifferent) {
    std::unique_ptr<VisualIdentifier> first(VisualIdentifier::createIdentifierFromName("trackPlayStart"));
    std::unique_ptr<VisualIdentifier> second(VisualIdentifier::createIdentifierFromName("trackPlayStart"));
    std::unique_ptr<VisualIdentifier> other(VisualIdentifier::createIdentifierFromName("somethingElse"));
    EXPECT_EQ(*first, *second);
    EXPECT_NE(*first, *other);
    EXPECT_STREQ(first->getName(), "trackPlayStart");

    VisualIdentifier a;
    VisualIdentifier b;
    EXPECT_NE(a, b);
    EXPECT_NE(a, *first);
    EXPECT_STREQ(a.getName(), "");
}

TEST(VisualIdentifierTest, ComparesByIdOnly) {
    VisualIdentifier a;
    VisualIdentifier copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_FALSE(copy < a);
    VisualIdentifier later;
    // Ids grow in the order of creation, so the identifier made later sorts behind.
    EXPECT_TRUE(a < later);
}

TEST(VisualIdentifierTest, LongNamesAreCutAt127CharactersButStillMapToOneId) {
    const std::string longName(200, 'n');
    std::unique_ptr<VisualIdentifier> first(VisualIdentifier::createIdentifierFromName(longName.c_str()));
    std::unique_ptr<VisualIdentifier> second(VisualIdentifier::createIdentifierFromName(longName.c_str()));
    EXPECT_EQ(std::strlen(first->getName()), VisualIdentifier::kMaxNameLength);
    EXPECT_EQ(*first, *second);
}

TEST(VisualIdentifierTest, TokensStartAgainAtTwoAfterTheLargestValueWithALogLine) {
    LogCapture capture;
    // The next token is the counter plus one: UINT32_MAX - 1 gives UINT32_MAX, and the call after
    // that starts again at 2, leaving out 0 and 1.
    VisualIdentifier::setTokenCounter(UINT32_MAX - 1);
    EXPECT_EQ(VisualIdentifier::getNextToken(), UINT32_MAX);
    EXPECT_EQ(VisualIdentifier::getNextToken(), 2u);
    EXPECT_EQ(VisualIdentifier::getNextToken(), 3u);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_EQ(capture.texts()[0], "ERR: getNextToken: MAX exceeded");
    }
    // Keep later tests away from the ids that named identifiers already hold.
    VisualIdentifier::setTokenCounter(1u << 30);
}
