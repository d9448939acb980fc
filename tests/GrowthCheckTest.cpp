// The endurance programs' verdict: a show that repeats its states every cycle is judged like for
// like, so that the allocator's passing peaks do not read as leaks and a real leak still does.
#include "GrowthCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace DararizudEndurance;

namespace {

constexpr size_t kCycle = 21;
constexpr int64_t kBoundKiB = 8 * 1024;

const std::vector<ProcessMeasure> kMeasures = {{"rss", "KiB", true}, {"threads", "", false}};

/// Memory of a show in a state: each of the cycle's minutes has its own level.
int64_t stateLevel(int64_t minute) {
    return 160000 + (minute % static_cast<int64_t>(kCycle)) * 1500;
}

bool judge(GrowthCheck::Judge judgement, int64_t minutes, const std::function<int64_t(int64_t)>& rss,
           const std::function<int64_t(int64_t)>& threads) {
    GrowthCheck check(kMeasures, {kBoundKiB, 2}, "minute", judgement, kCycle);
    std::FILE* out = std::tmpfile();
    for (int64_t minute = 0; minute <= minutes; ++minute) {
        ProcessSample sample;
        sample.at = minute;
        sample.values = {rss(minute), threads(minute)};
        check.add(sample, out);
    }
    const bool flat = check.summarise(5, out);
    std::fclose(out);
    return flat;
}

int64_t tenThreads(int64_t) {
    return 10;
}

} // namespace

TEST(GrowthCheckTest, CyclesJudgeAShowLikeForLike) {
    struct Case {
        const char* what;
        int64_t minutes;
        std::function<int64_t(int64_t)> rss;
        std::function<int64_t(int64_t)> threads;
        bool flatByCycles;
        bool flatByPeaks;
    };
    const std::vector<Case> cases = {
        {"the same states give the same memory", 60, stateLevel, tenThreads, true, true},
        // The allocator keeps a large cover's pages for three minutes near the end only: no leak.
        {"a passing peak late in the hour", 60,
         [](int64_t m) { return stateLevel(m) + (m >= 58 ? 40000 : 0); }, tenThreads, true, false},
        // 300 KiB a minute is 12.6 MB over the two cycles compared.
        {"a steady leak", 60, [](int64_t m) { return stateLevel(m) + m * 300; }, tenThreads, false, false},
        {"a thread more every ten minutes", 60, stateLevel, [](int64_t m) { return 10 + m / 10; }, false,
         false},
        {"threads that end", 60, stateLevel, [](int64_t m) { return m < 30 ? 12 : 10; }, true, true},
        // Shorter than a cycle after the warm-up: judged by the peaks of its halves.
        {"a short show, flat", 20, [](int64_t m) { return 160000 + (m % 3) * 1500; }, tenThreads, true, true},
        {"a short show, leaking", 20, [](int64_t m) { return 160000 + m * 2000; }, tenThreads, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge(GrowthCheck::Judge::Cycles, c.minutes, c.rss, c.threads), c.flatByCycles);
        EXPECT_EQ(judge(GrowthCheck::Judge::Peaks, c.minutes, c.rss, c.threads), c.flatByPeaks);
    }
}
