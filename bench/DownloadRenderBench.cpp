// The render pass of the whole show while the download worker is busy, beside the idle pass in the
// same run: a server that never answers (the worker waits on it), and a server that streams a body
// as fast as it is read (the worker reads and appends, up to the text cap, then starts again). The
// pass never waits on the network, so the ratios should stay near 1; what remains is the worker's
// and the server's share of two cores.
#include "BenchShow.h"
#include "TestHttpServer.h"
#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualString.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Vavavo;

namespace {

enum class Traffic { kNone, kStalled, kStreaming };

void renderPassDuringDownload(benchmark::State& state) {
    const auto traffic = static_cast<Traffic>(state.range(2));
    DararizudTest::TestHttpServer server;
    DararizudTest::TestHttpRoute route;
    route.stallBeforeHeaders = traffic == Traffic::kStalled;
    route.endless = traffic == Traffic::kStreaming;
    server.route("/busy", route);

    BenchShow show;
    if (!show.start(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), "None",
                    true)) {
        state.SkipWithError("no headless canvas");
        return;
    }
    // The show's own pass starts the worker; a download that ends (stall timeout, body cap) is
    // queued again, so the worker is busy for the whole measurement.
    const VisualIdentifier identity;
    auto target = std::make_unique<VisualString>();
    int downloads = 0;
    for (auto _ : state) {
        if (traffic != Traffic::kNone && VisualDownloadQueue::getDownloadCount() == 0) {
            target->initWithContentsOfURL(server.url("/busy").c_str(), identity);
            ++downloads;
        }
        show.drawFrame();
    }
    state.counters["downloads"] = downloads;
    state.counters["lit_share"] = show.litShareOfNextFrame();
    // The queue stops before the target goes.
    show.stop();
}

void trafficArguments(benchmark::internal::Benchmark* benchmark) {
    for (const auto& size : {std::pair<int, int>{1280, 720}}) {
        for (const Traffic traffic : {Traffic::kNone, Traffic::kStalled, Traffic::kStreaming}) {
            benchmark->Args({size.first, size.second, static_cast<int>(traffic)});
        }
    }
    benchmark->ArgNames({"width", "height", "traffic"});
}

} // namespace

BENCHMARK(renderPassDuringDownload)->Apply(trafficArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
