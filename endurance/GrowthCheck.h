#pragma once

#include "ProcessSample.h"

#include <cstdio>
#include <string>
#include <vector>

namespace DararizudEndurance {

/// Keeps a run's samples and judges them: after the warm-up a process should stay flat. For each
/// measure it reports the value when the warm-up ended, the largest value after it, the last value and
/// the growth from the warm-up to the end, and fails a measure whose judged growth is outside its
/// bound (memory may shrink freely; counts must stay within the bound either way when judged by the
/// last sample).
class GrowthCheck {
public:
    struct Bounds {
        int64_t memoryKiB = 8 * 1024;
        int64_t count = 2;
    };

    enum class Judge {
        LastSample, // samples taken in the same state: the last against the one after the warm-up
        Peaks,      // samples taken in varying states (canvas size, effect, cover): the peak of the last
                    // window of samples against the peak of the first window after the warm-up
        Cycles      // samples of a show that repeats its states every window samples: each sample of the
                    // last window against the first sample in the same state after the warm-up; the
                    // median of those differences is the growth (a leak moves them all, the
                    // allocator's passing moods only some). Shorter runs are judged by Peaks.
    };

    /// window: for Peaks and Cycles, the samples of one whole cycle of states (for Peaks at most half
    /// the samples after the warm-up are taken).
    GrowthCheck(std::vector<ProcessMeasure> measures, Bounds bounds, const char* stepName,
                Judge judge = Judge::LastSample, size_t window = 1);

    /// Records a sample and prints it as one line: "<step> 12: rss 81234 KiB, fds 9, threads 7".
    void add(const ProcessSample& sample, std::FILE* out);

    /// Prints the summary with the sample at or after warmUpEnd as the base, and the verdict; true
    /// when every measure stayed within its bound. Fewer than two samples from the base on fail.
    bool summarise(int64_t warmUpEnd, std::FILE* out) const;

    size_t sampleCount() const { return samples.size(); }

private:
    std::string describe(const ProcessSample& sample) const;

    std::vector<ProcessMeasure> measures;
    Bounds bounds;
    std::string step;
    Judge judge;
    size_t window;
    std::vector<ProcessSample> samples;
};

} // namespace DararizudEndurance
