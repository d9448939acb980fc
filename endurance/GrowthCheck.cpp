/*
 * Collects a run's samples in the order they are added and turns them into a verdict. Each sample
 * is kept and printed at once; the closing summary finds the first sample at or past the warm-up,
 * computes several growth figures for each measure from there on, and holds one of them, chosen by
 * the judge, against the bound. Values and measures are matched by index alone, so a sample needs
 * one value for each measure, in the same order. Samples also have to come in rising order of
 * time, since the last one added counts as the end of the run.
 */
#include "GrowthCheck.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <utility>

namespace DararizudEndurance {

GrowthCheck::GrowthCheck(std::vector<ProcessMeasure> measureList, Bounds limits, const char* stepName,
                         Judge judgement, size_t windowSamples)
    : measures(std::move(measureList)), bounds(limits), step(stepName), judge(judgement),
      window(windowSamples) {}

std::string GrowthCheck::describe(const ProcessSample& sample) const {
    std::string text;
    for (size_t i = 0; i < measures.size() && i < sample.values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::string(measures[i].name) + " " + std::to_string(sample.values[i]);
        if (*measures[i].unit != '\0') {
            text += std::string(" ") + measures[i].unit;
        }
    }
    return text;
}

void GrowthCheck::add(const ProcessSample& sample, std::FILE* out) {
    samples.push_back(sample);
    std::fprintf(out, "%s %" PRId64 ": %s\n", step.c_str(), sample.at, describe(sample).c_str());
    std::fflush(out);
}

bool GrowthCheck::summarise(int64_t warmUpEnd, std::FILE* out) const {
    const auto base = std::find_if(samples.begin(), samples.end(),
                                   [warmUpEnd](const ProcessSample& s) { return s.at >= warmUpEnd; });
    // Growth needs two samples. The test for the end comes first because base + 1 may not be
    // formed from it.
    if (base == samples.end() || base + 1 == samples.end()) {
        std::fprintf(out, "verdict: FAILED, too few samples after %s %" PRId64 " to judge growth\n",
                     step.c_str(), warmUpEnd);
        return false;
    }
    const ProcessSample& first = samples.front();
    const ProcessSample& last = samples.back();
    std::fprintf(out, "summary from %s %" PRId64 " (after the warm-up) to %s %" PRId64 ":\n", step.c_str(),
                 base->at, step.c_str(), last.at);
    const auto count = samples.end() - base;
    // At most half the samples, so the first and last windows never overlap: with a window of 21,
    // 56 samples give 21, 16 give 8 and 3 give 1.
    const auto span = std::max<std::ptrdiff_t>(1, std::min<std::ptrdiff_t>(window, count / 2));
    bool flat = true;
    for (size_t i = 0; i < measures.size(); ++i) {
        // Takes a range that is not empty, as it starts from the range's first value.
        const auto peak = [i](std::vector<ProcessSample>::const_iterator from,
                              std::vector<ProcessSample>::const_iterator to) {
            int64_t highest = from->values[i];
            for (auto it = from; it != to; ++it) {
                highest = std::max(highest, it->values[i]);
            }
            return highest;
        };
        const int64_t highest = peak(base, samples.end());
        const int64_t growth = last.values[i] - base->values[i];
        const int64_t peakGrowth = peak(samples.end() - span, samples.end()) - peak(base, base + span);
        int64_t cycleGrowth = 0;
        const bool byCycles =
            judge == Judge::Cycles && window > 0 && count > static_cast<std::ptrdiff_t>(window);
        if (byCycles) {
            // Each sample of the last cycle against the first sample in its state after the warm-up.
            const auto cycle = static_cast<std::ptrdiff_t>(window);
            std::vector<int64_t> differences;
            // With 56 samples from minute 5 to 60 and a cycle of 21, minute 40 (offset 35) meets
            // minute 19 (offset 14), and minute 47 (offset 42) meets minute 5 (offset 0).
            for (auto it = samples.end() - cycle; it != samples.end(); ++it) {
                const auto same = base + (it - base) % cycle;
                differences.push_back(it->values[i] - same->values[i]);
            }
            const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
            // Only the middle element has to land in its sorted place: index 10 of 21, with ten
            // differences on either side.
            std::nth_element(differences.begin(), middle, differences.end());
            cycleGrowth = *middle;
        }
        // A run with no more samples than one cycle has no earlier cycle to compare with and falls
        // back to the peaks.
        const bool peaks = judge == Judge::Peaks || (judge == Judge::Cycles && !byCycles);
        const int64_t judged = byCycles ? cycleGrowth : peaks ? peakGrowth : growth;
        const bool memory = measures[i].isMemory;
        const int64_t bound = memory ? bounds.memoryKiB : bounds.count;
        // Memory may shrink freely. Counts in one state stay within the bound either way; across states
        // a count that falls is no leak.
        const bool oneSided = memory || judge != Judge::LastSample;
        // With a bound of 2, a count that fell by 3 fails under LastSample and passes under the
        // other two judges.
        const bool within = oneSided ? judged <= bound : std::llabs(judged) <= bound;
        flat = flat && within;
        const char* unit = *measures[i].unit ? measures[i].unit : "";
        std::fprintf(out,
                     "  %-12s first %" PRId64 ", after warm-up %" PRId64 ", max after %" PRId64
                     ", last %" PRId64 ", growth %+" PRId64 "%s%s",
                     measures[i].name, first.values[i], base->values[i], highest, last.values[i], growth,
                     *unit ? " " : "", unit);
        if (judge != Judge::LastSample) {
            // The peak of the last window of samples against the first window's.
            std::fprintf(out, ", peak growth %+" PRId64 "%s%s", peakGrowth, *unit ? " " : "", unit);
        }
        if (byCycles) {
            std::fprintf(out, ", cycle growth %+" PRId64 "%s%s", cycleGrowth, *unit ? " " : "", unit);
        }
        std::fprintf(out, " (bound %s%" PRId64 ") %s\n", oneSided ? "+" : "+-", bound,
                     within ? "ok" : "OUTSIDE");
    }
    std::fprintf(out, "verdict: %s\n", flat ? "flat" : "FAILED, growth outside the bounds");
    std::fflush(out);
    return flat;
}

} // namespace DararizudEndurance
