#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DararizudHost {

/// How often a show draws while it rests (paused, stopped, waiting for a player): as often as its
/// picture changes. The plug-in's fades and the title's pulse run on time, not frames, so fewer
/// frames show the same motion; the pace follows the largest step of any pixel from one frame to
/// the next, which it keeps near kTargetStep levels, between kFastestRateHz and kStillRateHz. Once
/// kStillFrames frames in a row came out the same, it draws at kStillRateHz, which keeps keys and
/// notices of the plug-in's own alive. Where the picture cannot be read, kUnreadRateHz. An event (a
/// key, a resize, news of the player) wakes it: a frame at once, then the fastest pace until the
/// steps are known again. Times are the caller's, in milliseconds. Host thread.
class RestSchedule {
public:
    static constexpr uint32_t kFastestRateHz = 30;
    static constexpr uint32_t kUnreadRateHz = 20;
    static constexpr uint32_t kStillRateHz = 4;
    static constexpr int kStillFrames = 3;
    /// Of 255: a step that a slow fade may take from one frame to the next without looking jerky.
    static constexpr int kTargetStep = 16;

    /// The next frame is due at now, and the picture counts as moving.
    void wake(int64_t now);

    /// A frame was drawn at now; picture holds its pixels in any fixed layout (null or empty: it
    /// cannot be read). The pixels are kept for the next comparison: picture is left with others.
    void frameDrawn(int64_t now, std::vector<uint8_t>* picture);

    /// When the next frame is due.
    int64_t nextDrawAt() const { return due; }

    /// Milliseconds from the last frame to the next.
    int64_t intervalInMS() const { return interval; }

    /// Whether the picture has held still (and frames come at the still rate).
    bool isStill() const { return sameInARow >= kStillFrames; }

    /// The largest difference of any byte of two pictures of one size.
    static int largestStep(const uint8_t* before, const uint8_t* after, size_t size);

private:
    int64_t due = 0;
    int64_t interval = 1000 / kFastestRateHz;
    int sameInARow = 0;
    std::vector<uint8_t> previous; // empty: none to compare with
};

} // namespace DararizudHost
