// The lyrics pass with 200 lines shown in time with their tags (optionally with word times) beside the
// same words without tags scrolled as plain lyrics, on one headless canvas, frame by frame in turn: a
// clear, the lyrics action's show at the frame's play position (16 ms on from the last), and glFinish,
// so that the drawing itself is in the time. The benchmark's time is the timed pass's; the counters give
// the median of each, their ratio (aim: 1.1 or less) and the text each renders per frame.
#include "Actions/TrackLyrics.h"
#include "Actions/VisualTextAutoScrollView.h"
#include "Actions/VisualTimedLyricsView.h"
#include "BenchCanvas.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualString.h"
#include "VisualGraphics.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualStyledString.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vavavo;

namespace {

// The run of the track follows from these: line n starts at 5000 + n * 3500 ms, so the last of the
// 200 starts at 701500 ms and the track ends at 715000 ms. Play positions are kept below that end.
constexpr int kLines = 200;
constexpr uint32_t kFirstLineMS = 5000;
constexpr uint32_t kLineMS = 3500;
constexpr uint32_t kTrackMS = kFirstLineMS + kLines * kLineMS + 10000;
constexpr uint32_t kFrameMS = 16;

// Minutes, seconds and hundredths between the given brackets: 15500 ms gives [00:15.50]. The last
// digit of the milliseconds is cut, not rounded, so times should be multiples of 10 to survive the
// trip through the text.
std::string tagOf(uint32_t ms, char open, char close) {
    char tag[16];
    std::snprintf(tag, sizeof(tag), "%c%02u:%02u.%02u%c", open, ms / 60000, ms / 1000 % 60, ms % 1000 / 10,
                  close);
    return tag;
}

// Both texts take their lines from here, so the two passes show the same words and differ only in
// the tags.
std::string wordsOf(int line) {
    return "Line " + std::to_string(line) + " of the song, with words enough to fill a lyric line";
}

// The words with a line tag each, and with wordTimes a word time before every word.
std::string timedText(bool wordTimes) {
    std::string text = "[ti:Two Hundred Lines]\n[ar:The Benchmarks]\n";
    for (int line = 0; line < kLines; ++line) {
        const uint32_t start = kFirstLineMS + static_cast<uint32_t>(line) * kLineMS;
        text += tagOf(start, '[', ']');
        if (!wordTimes) {
            text += wordsOf(line) + "\n";
            continue;
        }
        const std::string words = wordsOf(line);
        // Words start 250 ms apart. A line has 13 words, so the last starts 3000 ms in, still
        // before the next line at 3500 ms; longer lines or a shorter kLineMS could break that
        // order.
        uint32_t at = start;
        size_t from = 0;
        while (from < words.size()) {
            const size_t blank = words.find(' ', from);
            // The blank stays with the word before it, so taking the tags out leaves exactly the
            // plain line. The last word has no blank after it and runs to the end, which also ends
            // the loop.
            const size_t end = blank == std::string::npos ? words.size() : blank + 1;
            text += tagOf(at, '<', '>') + words.substr(from, end - from);
            at += 250;
            from = end;
        }
        text += "\n";
    }
    return text;
}

std::string plainText() {
    std::string text;
    for (int line = 0; line < kLines; ++line) {
        text += wordsOf(line) + "\n";
    }
    return text;
}

// Reorders the caller's values, as only the middle one has to find its place. With an even count
// it is the upper of the two middle values: of four, the third smallest.
double median(std::vector<double>& values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void lyricsTimedAgainstPlain(benchmark::State& state) {
    // Declared before the two actions, so that its destructor runs after theirs.
    BenchCanvas canvas(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    if (!canvas.ready) {
        state.SkipWithError("no headless context");
        return;
    }
    // The process id keeps runs going on at the same time out of each other's preference folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dararizud-bench-timed-" + std::to_string(::getpid()));
    VisualPreferencesStorage::setFolderOverride(folder.string());
    VisualPreferences::dispose();
    VisualPreferences::setDefaultValues();
    VisualTiming::setManualClock(true);
    VisualTiming::setManualSampleInMS(0);
    VisualTiming::update();
    {
        // This scope ends both actions before the animation registry is disposed of and the manual
        // clock is switched off below.
        TrackLyrics timed;
        TrackLyrics plain;
        const bool wordTimes = state.range(2) != 0;
        for (auto [action, text] : {std::pair<TrackLyrics*, std::string>{&timed, timedText(wordTimes)},
                                    std::pair<TrackLyrics*, std::string>{&plain, plainText()}}) {
            VisualStyledString styled;
            styled.setString(VisualString(text.c_str()));
            styled.setStyle(TrackLyrics::getTrackLyricsStringStyle());
            action->setStyledString(&styled);
            action->fade(0, 1.0, nullptr, nullptr);
        }
        // Steps the animations through 0 to 10 ms before anything is timed. The manual clock then
        // stays at 10 ms: the measured loop moves only the play position.
        for (int64_t ms = 0; ms <= 10; ++ms) {
            VisualTiming::setManualSampleInMS(ms);
            VisualTiming::update();
            VisualAnimationRegistry::doAnimations();
        }
        const VisualTimedLyricsView* timedView = timed.getTimedView();
        const VisualTextAutoScrollView* plainView = plain.getView();
        // A missing view skips the measurement but does not return, so the clean-up at the end
        // still runs.
        if (timedView == nullptr || plainView == nullptr) {
            state.SkipWithError("the timed text was not read as timed");
        } else {
            using Clock = std::chrono::steady_clock;
            // Both actions go through the same clear and finish, so that cost is in both medians
            // and draws their ratio towards 1. The position must not exceed kTrackMS, or the
            // unsigned time left would wrap round.
            const auto pass = [](TrackLyrics& action, uint32_t position) {
                const Clock::time_point start = Clock::now();
                glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
                glClear(GL_COLOR_BUFFER_BIT);
                action.show(position, kTrackMS - position);
                glFinish();
                return std::chrono::duration<double>(Clock::now() - start).count();
            };
            std::vector<double> timedTimes;
            std::vector<double> plainTimes;
            // Starts at 6750 ms, in the middle of the first line's time.
            uint32_t position = kFirstLineMS + kLineMS / 2;
            // No pass has run yet, so text rendered in the first frame counts in the per-frame
            // figures; over few iterations it weighs more.
            const uint64_t timedRenders = timedView->getRenderedLineCount();
            const uint64_t plainRenders = plainView->getRenderedLineCount();
            for (auto _ : state) {
                // Each frame times both actions at the same position, one right after the other,
                // so a change in the machine's load touches both alike.
                const double timedTime = pass(timed, position);
                plainTimes.push_back(pass(plain, position));
                timedTimes.push_back(timedTime);
                state.SetIterationTime(timedTime);
                position += kFrameMS;
                // Back to the first line's start before the position can reach the track's end,
                // which takes 44266 frames from the start position.
                if (position >= kTrackMS) {
                    position = kFirstLineMS;
                }
            }
            const double frames = static_cast<double>(state.iterations());
            const double timedMedian = median(timedTimes);
            const double plainMedian = median(plainTimes);
            state.counters["timed_ms"] = timedMedian * 1000.0;
            state.counters["plain_ms"] = plainMedian * 1000.0;
            state.counters["timed_per_plain"] = plainMedian > 0.0 ? timedMedian / plainMedian : 0.0;
            state.counters["timed_renders_per_frame"] =
                static_cast<double>(timedView->getRenderedLineCount() - timedRenders) / frames;
            state.counters["plain_renders_per_frame"] =
                static_cast<double>(plainView->getRenderedLineCount() - plainRenders) / frames;
        }
    }
    // The clock, preferences and registry are reached through static calls and outlast this
    // function, so they are put back before the next set of arguments runs.
    VisualAnimationRegistry::dispose();
    VisualTiming::setManualClock(false);
    VisualPreferences::dispose();
    VisualPreferencesStorage::setFolderOverride("");
    // With an error code, a folder that cannot be removed does not throw out of the benchmark.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

// Width, height, word times (0 or 1).
BENCHMARK(lyricsTimedAgainstPlain)
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
