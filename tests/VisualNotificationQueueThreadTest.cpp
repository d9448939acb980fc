// Posting from many threads while the drawing thread drains; the ThreadSanitizer build runs these.
#include "VisualNotificationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace Vavavo;

namespace {

constexpr int kPosters = 6;
constexpr int kPostsPerThread = 3000;

// Identifies a post by its thread and by its place in that thread's series, which runs from 0 to
// kPostsPerThread - 1.
struct Stamp {
    int32_t thread;
    int32_t sequence;
};

// Starts the threads behind a gate: each counts itself in and waits until the count reaches
// kPosters + 1 = 7. The caller adds the seventh once all threads exist, so their posts overlap
// instead of running one thread after another. A caller that forgets this leaves them spinning and
// its join never returns. The counter is captured by reference and must outlive the threads.
template <typename Body> std::vector<std::thread> startPosters(std::atomic<int>& ready, Body body) {
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t) {
        // The body and the index are captured by value, because both are gone or changed by the
        // time a thread gets past the gate.
        posters.emplace_back([&ready, body, t] {
            ++ready;
            while (ready.load() < kPosters + 1) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    return posters;
}

void postStamp(int thread, int sequence) {
    const Stamp stamp{thread, sequence};
    VisualNotification notification;
    notification.setKey(kTrackPlayPositionChangedEvt);
    notification.setData(&stamp, sizeof(stamp));
    notification.post();
}

Stamp stampOf(const VisualNotification& notification) {
    uint32_t size = 0;
    const void* data = notification.getData(size);
    // Stays at -1 when the data is missing or has the wrong size; a real stamp has no negative
    // number, so the tests can detect damage.
    Stamp stamp{-1, -1};
    if (data != nullptr && size == sizeof(stamp)) {
        std::memcpy(&stamp, data, sizeof(stamp));
    }
    return stamp;
}

class VisualNotificationQueueThreadTest : public ::testing::Test {
protected:
    void SetUp() override { VisualNotificationQueue::dispose(); }
    void TearDown() override { VisualNotificationQueue::dispose(); }
};

} // namespace

TEST_F(VisualNotificationQueueThreadTest,
       PostsFromManyThreadsArriveWholeAndInEachThreadsOrderWhileTheHostDrains) {
    std::atomic<int> ready{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> posters = startPosters(ready, [&finished](int t) {
        for (int i = 0; i < kPostsPerThread; ++i) {
            postStamp(t, i);
        }
        // Raised after a thread's last post, so a reader that sees all six counted knows that no
        // more will come.
        ++finished;
    });
    ++ready;
    // Render passes until every poster is done and a pass after that finds nothing more.
    std::vector<Stamp> delivered;
    while (true) {
        // Has to be read before the pass. If all posters were done by then, this pass takes
        // everything that is left; read after the draining, a post made between the move and the
        // check could stay behind.
        const bool lastPass = finished.load() == kPosters;
        VisualNotificationQueue::moveIncoming();
        while (VisualNotificationQueue::size() != 0) {
            const VisualNotification notification = VisualNotificationQueue::pop();
            EXPECT_EQ(notification.getKey(), kTrackPlayPositionChangedEvt);
            delivered.push_back(stampOf(notification));
        }
        if (lastPass) {
            break;
        }
        std::this_thread::yield();
    }
    for (auto& poster : posters) {
        poster.join();
    }

    ASSERT_EQ(delivered.size(), static_cast<size_t>(kPosters * kPostsPerThread));
    std::vector<int> nextSequence(kPosters, 0);
    for (const Stamp& stamp : delivered) {
        // The two bounds must hold before the stamp is used as an index below.
        ASSERT_GE(stamp.thread, 0);
        ASSERT_LT(stamp.thread, kPosters);
        // Order is promised only within one thread, so each has its own counter while the threads
        // may interleave freely. Asking for exactly the next number also catches lost and repeated
        // posts.
        ASSERT_EQ(stamp.sequence, nextSequence[stamp.thread]) << "thread " << stamp.thread;
        ++nextSequence[stamp.thread];
    }
}

TEST_F(VisualNotificationQueueThreadTest, DisposingWhileThreadsPostLosesOnlyWhatTheOldQueueHeld) {
    // Each post lands in the queue that is alive when it takes the incoming lock; the address and
    // thread sanitizers report any post into a queue already deleted.
    std::atomic<int> ready{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> posters = startPosters(ready, [&finished](int t) {
        for (int i = 0; i < kPostsPerThread; ++i) {
            postStamp(t, i);
        }
        ++finished;
    });
    ++ready;
    std::vector<int> lastSequence(kPosters, -1);
    // Gathered in a flag and checked after the joins: a fatal assertion inside the loop would
    // leave the function with threads still joinable, and destroying those ends the program.
    bool increasing = true;
    int disposals = 0;
    while (finished.load() < kPosters) {
        VisualNotificationQueue::moveIncoming();
        // A few are handled, the rest goes with the queue.
        for (int i = 0; i < 8 && VisualNotificationQueue::size() != 0; ++i) {
            const Stamp stamp = stampOf(VisualNotificationQueue::pop());
            const bool valid = stamp.thread >= 0 && stamp.thread < kPosters;
            // Asks for a greater number and not for the next one, because a dispose drops posts: 9
            // after 5 is fine, 5 or 3 after 5 is not. The valid flag is tested first, since a
            // damaged stamp would index outside the vector.
            increasing = increasing && valid && stamp.sequence > lastSequence[stamp.thread];
            if (valid) {
                lastSequence[stamp.thread] = stamp.sequence;
            }
        }
        VisualNotificationQueue::dispose();
        ++disposals;
    }
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_TRUE(increasing) << "a post arrived twice, out of order or damaged";
    // Zero would mean that the posters had finished before the loop began and nothing was disposed
    // of during the posting.
    EXPECT_GT(disposals, 0);

    // Posts may have come in after the loop's last dispose; they must go first, or the size below
    // would not be 1.
    VisualNotificationQueue::dispose();
    VisualNotification::postKey(kAudioPlayStoppedEvt);
    VisualNotificationQueue::moveIncoming();
    ASSERT_EQ(VisualNotificationQueue::size(), 1u);
    EXPECT_EQ(VisualNotificationQueue::pop().getKey(), kAudioPlayStoppedEvt);
}
