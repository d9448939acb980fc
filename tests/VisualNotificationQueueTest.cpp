/*
 * Pins down a queue in two stages: a post lands in an incoming sequence, moveIncoming appends that
 * to the current sequence, and pop takes from the front of the current one. The size counts the
 * current sequence alone. A consumer therefore works in passes, and what a handler posts during a
 * pass waits for the next. The queue is shared and reached through static methods, so the fixture
 * disposes of it before and after each test.
 */
#include "VisualNotificationQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vavavo;

namespace {

class VisualNotificationQueueTest : public ::testing::Test {
protected:
    // Disposing first as well keeps out posts left by code that ran earlier in the same process.
    void SetUp() override { VisualNotificationQueue::dispose(); }
    void TearDown() override { VisualNotificationQueue::dispose(); }

    // One render pass: move what arrived, then handle until the current sequence is empty.
    template <typename Handler> static std::vector<VisualNotificationKey> renderPass(Handler handle) {
        std::vector<VisualNotificationKey> handled;
        VisualNotificationQueue::moveIncoming();
        // The size is asked anew on each turn, yet the loop ends: what a handler posts goes to the
        // incoming sequence and cannot lengthen this pass.
        while (VisualNotificationQueue::size() != 0) {
            VisualNotification notification = VisualNotificationQueue::pop();
            handled.push_back(notification.getKey());
            handle(notification);
        }
        return handled;
    }
    static std::vector<VisualNotificationKey> renderPass() {
        return renderPass([](const VisualNotification&) {});
    }
};

using Keys = std::vector<VisualNotificationKey>;

} // namespace

TEST_F(VisualNotificationQueueTest, DeliversNotificationsInPostingOrder) {
    for (VisualNotificationKey key : {kAudioPlayTrackChangedEvt, kStyledStringMsg, kCanvasReshapeEvt}) {
        VisualNotification::postKey(key);
    }
    EXPECT_EQ(renderPass(), (Keys{kAudioPlayTrackChangedEvt, kStyledStringMsg, kCanvasReshapeEvt}));
}

TEST_F(VisualNotificationQueueTest, APassWithNothingPostedHandlesNothing) {
    EXPECT_TRUE(renderPass().empty());
    VisualNotification::postKey(kAudioPlayPausedEvt);
    EXPECT_EQ(renderPass(), Keys{kAudioPlayPausedEvt});
    EXPECT_TRUE(renderPass().empty()) << "a handled notification is not delivered again";
}

TEST_F(VisualNotificationQueueTest, NotificationsPostedWhileDrainingAreDeliveredInTheNextPass) {
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    // If a post went straight into the current sequence, this first pass would return both keys,
    // and a handler that posts each time would never let a pass end.
    const Keys first = renderPass([](const VisualNotification& notification) {
        if (notification.getKey() == kLyricsAreAvailableInMetadataMsg) {
            VisualNotification::postKey(kTrackLyricsStringMsg);
        }
    });
    EXPECT_EQ(first, Keys{kLyricsAreAvailableInMetadataMsg});
    EXPECT_EQ(renderPass(), Keys{kTrackLyricsStringMsg});
}

TEST_F(VisualNotificationQueueTest, MovedNotificationsQueueBehindTheOnesNotYetTaken) {
    VisualNotification::postKey(kShowLyricsMsg);
    VisualNotification::postKey(kNoShowLyricsMsg);
    VisualNotificationQueue::moveIncoming();
    EXPECT_EQ(VisualNotificationQueue::pop().getKey(), kShowLyricsMsg);
    VisualNotification::postKey(kShowCoverArtMsg);
    // One notification is still waiting in the current sequence. The move has to append behind it;
    // replacing the sequence would lose kNoShowLyricsMsg and leave a size of 1.
    VisualNotificationQueue::moveIncoming();
    ASSERT_EQ(VisualNotificationQueue::size(), 2u);
    EXPECT_EQ(VisualNotificationQueue::pop().getKey(), kNoShowLyricsMsg);
    EXPECT_EQ(VisualNotificationQueue::pop().getKey(), kShowCoverArtMsg);
}

TEST_F(VisualNotificationQueueTest, PostsWaitInIncomingUntilMoved) {
    VisualNotification::postKey(kShowTrackInfoMsg);
    EXPECT_EQ(VisualNotificationQueue::size(), 0u);
    VisualNotificationQueue::moveIncoming();
    EXPECT_EQ(VisualNotificationQueue::size(), 1u);
}

TEST_F(VisualNotificationQueueTest, APoppedNotificationOutlivesTheQueue) {
    VisualNotification posted;
    posted.setKey(kCoverArtEffectMsg);
    // The 13 bytes are the 12 letters and the closing zero, which is why the data can be compared
    // as a C string below.
    posted.setData("Kaleidoscope", 13);
    posted.post();
    VisualNotificationQueue::moveIncoming();
    VisualNotification popped = VisualNotificationQueue::pop();
    // With the queue gone, the bytes must belong to the popped notification itself; a pointer into
    // the queue's storage would dangle from here on.
    VisualNotificationQueue::dispose();
    uint32_t size = 0;
    const void* data = popped.getData(size);
    ASSERT_EQ(size, 13u);
    EXPECT_STREQ(static_cast<const char*>(data), "Kaleidoscope");
    EXPECT_EQ(popped.getIdentifier(), posted.getIdentifier());
}

TEST_F(VisualNotificationQueueTest, AfterDisposeANewPostCreatesANewEmptyQueue) {
    VisualNotification::postKey(kAudioPlayStoppedEvt);
    VisualNotificationQueue::moveIncoming();
    // One notification now lies in the current sequence and one in the incoming one, so the
    // dispose has to drop both.
    VisualNotification::postKey(kAudioPlayPausedEvt);
    VisualNotificationQueue::dispose();
    VisualNotification::postKey(kAudioPlayResumedEvt);
    EXPECT_EQ(renderPass(), Keys{kAudioPlayResumedEvt}) << "what the old queue held went with it";
}

TEST_F(VisualNotificationQueueTest, PopOnAnEmptyQueueGivesANotificationWithoutKey) {
    // An empty queue is no error for pop: it answers with a notification that has no key. A caller
    // that has not checked the size can recognise this by the key.
    EXPECT_EQ(VisualNotificationQueue::pop().getKey(), kNoNotificationKey);
    VisualNotification::postKey(kAudioPlayStartedEvt);
    EXPECT_EQ(VisualNotificationQueue::pop().getKey(), kNoNotificationKey) << "not moved yet";
    // The early pop must not have used up the waiting post, which still arrives in the next
    // regular pass.
    EXPECT_EQ(renderPass(), Keys{kAudioPlayStartedEvt});
}
