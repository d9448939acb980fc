// Shared state touched from many threads at once; the ThreadSanitizer build runs these.
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualIdentifier.h"
#include "VisualObject.h"
#include "VisualObjectData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Vavavo;

namespace {

constexpr int kThreads = 8;

// Runs the body on all threads at once, passing each its index. The threads wait until the last
// one has started, because otherwise early ones could finish before any overlap occurs. Everything
// is joined before returning, so bodies may capture the caller's locals by reference.
template <typename Body> void runTogether(Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ready, &body, t] {
            ++ready;
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

class Blob : public VisualObject {
public:
    VisualObject* clone() const override { return new Blob(*this); }
};

} // namespace

TEST(VisualConcurrencyTest, ConcurrentTokensAreNeverTheSame) {
    constexpr int kPerThread = 20000;
    std::vector<std::vector<uint32_t>> tokens(kThreads);
    runTogether([&tokens](int t) {
        // Each thread fills only its own list and the outer vector keeps its size, so the token
        // counter is the only state the threads contend for.
        tokens[t].reserve(kPerThread);
        for (int i = 0; i < kPerThread; ++i) {
            tokens[t].push_back(VisualIdentifier::getNextToken());
        }
    });
    std::vector<uint32_t> all;
    for (auto& list : tokens) {
        all.insert(all.end(), list.begin(), list.end());
    }
    // Sorting brings equal tokens next to each other, so one pass over neighbours finds a
    // duplicate among the 160000.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a token was handed out twice";
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(VisualConcurrencyTest, ConcurrentFirstUsesOfANameAgreeOnOneId) {
    std::vector<uint32_t> ids(kThreads);
    runTogether([&ids](int t) {
        std::unique_ptr<VisualIdentifier> identifier(
            VisualIdentifier::createIdentifierFromName("raced name"));
        ids[t] = identifier->getId();
    });
    for (uint32_t id : ids) {
        EXPECT_EQ(id, ids[0]);
    }
}

TEST(VisualConcurrencyTest, DataReleasedByManyHoldersAtOnceIsDeletedExactlyOnce) {
    // Deleted twice or never: the address and leak sanitizers report it.
    for (int round = 0; round < 200; ++round) {
        auto* blob = new Blob;
        blob->addData("bytes", 5);
        std::vector<VisualObjectData*> holders;
        for (int t = 0; t < kThreads - 1; ++t) {
            // The seven references are taken before the threads start, so the data is held while
            // the object that owns it is deleted. The eighth thread deletes the object, and
            // whichever thread lets go last frees the data.
            holders.push_back(blob->retain());
        }
        runTogether([&holders, blob](int t) {
            if (t == kThreads - 1) {
                delete blob;
            } else {
                holders[t]->release();
            }
        });
    }
}

TEST(VisualConcurrencyTest, NumberedLocksExcludeEachOther) {
    long counter = 0;
    runTogether([&counter](int) {
        for (int i = 0; i < 20000; ++i) {
            VisualThreadingManager::lock(16);
            // The counter is deliberately a plain long: only lock 16 keeps increments from being
            // lost, and a lost one leaves the total below 160000.
            ++counter;
            VisualThreadingManager::unlock(16);
        }
    });
    EXPECT_EQ(counter, static_cast<long>(kThreads) * 20000);
}

TEST(VisualConcurrencyTest, TimersCanBeQueriedWhileTheClockIsSampled) {
    std::atomic<bool> stop{false};
    std::thread sampler([&stop] {
        while (!stop) {
            VisualTiming::update();
        }
    });
    runTogether([](int t) {
        VisualIdentifier own;
        for (int i = 0; i < 2000; ++i) {
            VisualTiming::getMillisecondsSinceLastCall(own);
            // Four threads share each of the two names, while the identifier timer belongs to one
            // thread, so both contended and private timers are exercised.
            VisualTiming::getMillisecondsSinceReset(t % 2 ? "shared even" : "shared odd");
        }
        VisualTiming::forgetTimer(own);
    });
    // The sampler runs until told to stop, and it must be joined before the timing state is
    // disposed of beneath it.
    stop = true;
    sampler.join();
    VisualTiming::dispose();
}
