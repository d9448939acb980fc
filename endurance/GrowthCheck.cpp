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
    const auto span = std::max<std::ptrdiff_t>(1, std::min<std::ptrdiff_t>(window, count / 2));
    bool flat = true;
    for (size_t i = 0; i < measures.size(); ++i) {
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
        const int64_t judged = judge == Judge::Peaks ? peakGrowth : growth;
        const bool memory = measures[i].isMemory;
        const int64_t bound = memory ? bounds.memoryKiB : bounds.count;
        // Memory may shrink freely. Counts in one state stay within the bound either way; across states
        // a count that falls is no leak.
        const bool within = memory || judge == Judge::Peaks ? judged <= bound : std::llabs(judged) <= bound;
        flat = flat && within;
        const char* unit = *measures[i].unit ? measures[i].unit : "";
        std::fprintf(out,
                     "  %-12s first %" PRId64 ", after warm-up %" PRId64 ", max after %" PRId64
                     ", last %" PRId64 ", growth %+" PRId64 "%s%s",
                     measures[i].name, first.values[i], base->values[i], highest, last.values[i], growth,
                     *unit ? " " : "", unit);
        if (judge == Judge::Peaks) {
            // The peak of the last window of samples against the first window's.
            std::fprintf(out, ", peak growth %+" PRId64 "%s%s", peakGrowth, *unit ? " " : "", unit);
        }
        std::fprintf(out, " (bound %s%" PRId64 ") %s\n", memory || judge == Judge::Peaks ? "+" : "+-", bound,
                     within ? "ok" : "OUTSIDE");
    }
    std::fprintf(out, "verdict: %s\n", flat ? "flat" : "FAILED, growth outside the bounds");
    std::fflush(out);
    return flat;
}

} // namespace DararizudEndurance
