// Costs of the services every frame leans on.
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualIdentifier.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vavavo;

// Times small static services in isolation: reading a timer by identifier or name, updating the
// clock, a lock and unlock pair, and fetching a token. Returned values pass through DoNotOptimize
// so that the compiler can't drop them.
static void BM_TimerQueryByIdentifier(benchmark::State& state) {
    VisualIdentifier timer;
    // Reset once outside the loop, so that the timed part is the query alone.
    VisualTiming::resetTimer(timer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VisualTiming::getMillisecondsSinceReset(timer));
    }
}
BENCHMARK(BM_TimerQueryByIdentifier);

static void BM_TimerQueryByName(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(VisualTiming::getMillisecondsSinceReset("trackPlayStart"));
    }
}
BENCHMARK(BM_TimerQueryByName);

static void BM_ClockUpdate(benchmark::State& state) {
    for (auto _ : state) {
        VisualTiming::update();
    }
}
BENCHMARK(BM_ClockUpdate);

static void BM_LockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        // Each pass releases what it locked, so the next starts without it held.
        VisualThreadingManager::lock(16);
        VisualThreadingManager::unlock(16);
    }
}
BENCHMARK(BM_LockUnlock);

static void BM_NextToken(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(VisualIdentifier::getNextToken());
    }
}
BENCHMARK(BM_NextToken);
