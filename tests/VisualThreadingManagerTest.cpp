#include "Tools/VisualThreadingManager.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualTiming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using Vavavo::VisualThreadingManager;
using Vavavo::VisualTiming;

namespace {

// A worker that runs until the test opens its gate.
struct Gate {
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    std::atomic<bool> finished{false};
    std::atomic<std::thread::id> completionThread{};
};

Gate* currentGate = nullptr;

void gatedWorker(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    gate->started = true;
    while (!gate->open.load()) {
        std::this_thread::yield();
    }
    gate->finished = true;
}

void recordCompletion() {
    currentGate->completionThread = std::this_thread::get_id();
}

// Reaps until the manager has no threads left; bounded so that a fault fails instead of hanging.
bool reapUntilEmpty() {
    for (long i = 0; i < 50000000 && VisualThreadingManager::getThreadCount() != 0; ++i) {
        VisualThreadingManager::reapFinishedThreads();
        std::this_thread::yield();
    }
    return VisualThreadingManager::getThreadCount() == 0;
}

class VisualThreadingManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(VisualThreadingManager::getInstance(), nullptr); }
    void TearDown() override {
        VisualThreadingManager::dispose();
        VisualTiming::setManualClock(false);
    }
};

} // namespace

TEST_F(VisualThreadingManagerTest, CompletionRunsOnTheReapingThreadOnlyAfterTheThreadEnded) {
    Gate gate;
    currentGate = &gate;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, recordCompletion));
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), 1u);
    while (!gate.started) {
        std::this_thread::yield();
    }
    VisualThreadingManager::reapFinishedThreads();
    EXPECT_EQ(gate.completionThread.load(), std::thread::id()) << "completion ran before the thread ended";
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), 1u);

    gate.open = true;
    ASSERT_TRUE(reapUntilEmpty());
    EXPECT_TRUE(gate.finished);
    EXPECT_EQ(gate.completionThread.load(), std::this_thread::get_id());
}

TEST_F(VisualThreadingManagerTest, ThreadWithoutCompletionIsCollected) {
    Gate gate;
    gate.open = true;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr));
    ASSERT_TRUE(reapUntilEmpty());
    EXPECT_TRUE(gate.finished);
}

TEST_F(VisualThreadingManagerTest, NoThreadStartsWithoutAManagerUntilALockMakesANewOne) {
    VisualThreadingManager::dispose();
    Gate gate;
    gate.open = true;
    EXPECT_FALSE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr));
    VisualThreadingManager::lock(3);
    VisualThreadingManager::unlock(3);
    EXPECT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr));
    ASSERT_TRUE(reapUntilEmpty());
}

TEST_F(VisualThreadingManagerTest, DisposeWithNoRunningThreadsReturnsWithoutWaiting) {
    // With the clock stopped, any wait for the timeout would never end.
    VisualTiming::setManualClock(true);
    VisualTiming::setManualSampleInMS(0);
    VisualTiming::update();
    Gate gate;
    gate.open = true;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr));
    while (!gate.finished) {
        std::this_thread::yield();
    }
    VisualThreadingManager::dispose(); // the ended, unreaped thread is not waited for
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), 0u);
}

// Clean-up without deactivation under the host's clock: that clock stands still while the host
// waits, so the wait for the workers is measured in real time.
TEST_F(VisualThreadingManagerTest, DisposeGivesUpOnAThreadThatNeverEndsWhileTheShowsClockStandsStill) {
    VisualTiming::setManualClock(true);
    VisualTiming::setManualSampleInMS(0);
    VisualTiming::update();
    static Gate gate; // outlives the test: on Linux the thread goes on after dispose
    gate.open = false;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr));
    while (!gate.started) {
        std::this_thread::yield();
    }
    LogCapture log;
    std::atomic<bool> returned{false};
    std::thread host([&returned] {
        VisualThreadingManager::dispose();
        returned = true;
    });
    // Far longer than the 2 s of the wait; a wait on the stopped clock would never end by itself.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!returned && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool returnedInTime = returned;
    VisualTiming::setManualSampleInMS(2000); // frees a wait on the show's clock, to fail cleanly
    host.join();
    EXPECT_TRUE(returnedInTime) << "dispose waited on a clock that does not move";
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), 0u);
    EXPECT_FALSE(gate.finished) << "dispose returned while the thread was still held";
    if (LogCapture::isAvailable()) { // Linux leaves the thread running; Windows ends it silently
        EXPECT_EQ(log.texts(), std::vector<std::string>{"Warn: a worker thread did not end within 2000 ms "
                                                        "and was left to finish on its own"});
    }
    gate.open = true; // Linux: the detached thread ends on its own; Windows: it was terminated
}

TEST_F(VisualThreadingManagerTest, DisposeWaitsForAThreadThatEndsWithinTheWait) {
    VisualTiming::setManualClock(true);
    VisualTiming::setManualSampleInMS(0);
    VisualTiming::update();
    Gate gate;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr));
    while (!gate.started) {
        std::this_thread::yield();
    }
    std::thread opener([&gate] { gate.open = true; });
    VisualThreadingManager::dispose(); // the clock stays at 0: only the thread's end lets it return
    opener.join();
    EXPECT_TRUE(gate.finished);
}

// A renderer's frame waits for the workers in real time, whatever the show's clock does, and keeps
// their completions for the reap that follows.
TEST_F(VisualThreadingManagerTest, WaitingForRunningThreadsReturnsWhenTheyEndOrTheLimitPasses) {
    EXPECT_TRUE(VisualThreadingManager::waitForRunningThreads(0)) << "nothing runs";
    Gate gate;
    currentGate = &gate;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, &recordCompletion));
    EXPECT_FALSE(VisualThreadingManager::waitForRunningThreads(20)) << "the gate is still shut";
    std::thread opener([&gate] { gate.open = true; });
    EXPECT_TRUE(VisualThreadingManager::waitForRunningThreads(60000));
    opener.join();
    EXPECT_TRUE(gate.finished);
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), 1u) << "the ended thread waits for its reap";
    VisualThreadingManager::reapFinishedThreads();
    EXPECT_EQ(gate.completionThread.load(), std::this_thread::get_id());
    currentGate = nullptr;
}

// A thread that waits on a network peer is not the show's work: settling a frame never waits for it.
TEST_F(VisualThreadingManagerTest, WaitingForRunningThreadsLeavesNetworkThreadsOut) {
    Gate gate;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr,
                                                     VisualThreadingManager::ThreadKind::kNetwork));
    EXPECT_TRUE(VisualThreadingManager::waitForRunningThreads(0));
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), 1u);
    gate.open = true;
    EXPECT_TRUE(reapUntilEmpty());
}

// Clean-up never waits on the network, nor ends a thread inside the system's Internet client.
TEST_F(VisualThreadingManagerTest, DisposeLeavesANetworkThreadToFinishOnItsOwn) {
    Gate gate;
    ASSERT_TRUE(VisualThreadingManager::createThread(gatedWorker, &gate, nullptr,
                                                     VisualThreadingManager::ThreadKind::kNetwork));
    while (!gate.started.load()) {
        std::this_thread::yield();
    }
    // The gate is shut: the thread is neither waited for nor given up on with a warning.
    {
        LogCapture log;
        VisualThreadingManager::dispose();
        EXPECT_TRUE(log.texts().empty());
    }
    EXPECT_FALSE(gate.finished);
    gate.open = true;
    while (!gate.finished.load()) {
        std::this_thread::yield();
    }
}

TEST_F(VisualThreadingManagerTest, LocksAreRecursiveAndIdsOutsideTheTableAreIgnored) {
    VisualThreadingManager::lock(5);
    VisualThreadingManager::lock(5);
    VisualThreadingManager::unlock(5);
    VisualThreadingManager::unlock(5);
    VisualThreadingManager::lock(-1);
    VisualThreadingManager::unlock(-1);
    VisualThreadingManager::lock(19);
    VisualThreadingManager::unlock(19);
    std::atomic<bool> taken{false};
    std::thread other([&taken] {
        VisualThreadingManager::lock(5);
        taken = true;
        VisualThreadingManager::unlock(5);
    });
    other.join();
    EXPECT_TRUE(taken) << "lock 5 was left held";
}
