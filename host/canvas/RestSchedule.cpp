#include "canvas/RestSchedule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace DararizudHost {

void RestSchedule::wake(int64_t now) {
    due = now;
    interval = 1000 / kFastestRateHz;
    sameInARow = 0;
    previous.clear();
}

void RestSchedule::frameDrawn(int64_t now, std::vector<uint8_t>* picture) {
    constexpr int64_t kShortest = 1000 / kFastestRateHz;
    constexpr int64_t kLongest = 1000 / kStillRateHz;
    if (picture == nullptr || picture->empty()) {
        sameInARow = 0;
        previous.clear();
        interval = 1000 / kUnreadRateHz;
    } else if (previous.size() != picture->size()) {
        sameInARow = 0; // the first, or a resized canvas: nothing to compare with yet
        interval = kShortest;
        previous.swap(*picture);
    } else {
        const int step = largestStep(previous.data(), picture->data(), picture->size());
        if (step == 0) {
            ++sameInARow;
            if (isStill()) {
                interval = kLongest;
            }
        } else {
            sameInARow = 0;
            // As fast as it moves now, the next frame may come when the step has grown to the target.
            interval = std::clamp<int64_t>(interval * kTargetStep / step, kShortest, kLongest);
        }
        previous.swap(*picture);
    }
    due = now + interval;
}

int RestSchedule::largestStep(const uint8_t* before, const uint8_t* after, size_t size) {
    int largest = 0;
    size_t i = 0;
    // Most of a resting picture stands still: equal words are passed over eight bytes at a time.
    for (; i + 8 <= size; i += 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, before + i, 8);
        std::memcpy(&b, after + i, 8);
        if (a == b) {
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) {
            largest = std::max(largest, std::abs(int(before[k]) - int(after[k])));
        }
    }
    for (; i < size; ++i) {
        largest = std::max(largest, std::abs(int(before[i]) - int(after[i])));
    }
    return largest;
}

} // namespace DararizudHost
