// How often a resting show draws: as often as its picture changes, at once on an event.
#include "canvas/RestSchedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using DararizudHost::RestSchedule;

namespace {

// One frame of a resting show, drawn when the schedule asked for it (or at once after an event).
struct Turn {
    const char* what;
    int brightness;   // of the one changing pixel of a 4 x 4 picture; -1: the picture cannot be read
    size_t pixels;    // the picture's size in pixels
    bool eventBefore; // an event came 7 ms after the previous frame
    int64_t gapAfter; // from this frame to the next, in ms
    bool still;
};

std::vector<uint8_t> picture(int brightness, size_t pixels) {
    std::vector<uint8_t> bytes(pixels * 4, 40);
    bytes[5] = static_cast<uint8_t>(brightness);
    return bytes;
}

} // namespace

TEST(RestScheduleTest, PacesFramesByHowFarThePictureMovesAndRestsWhenItHoldsStill) {
    // 30 Hz is 33 ms, the still rate of 4 Hz is 250 ms, an unreadable picture 50 ms (20 Hz); a
    // step of 16 levels per frame is the target.
    const std::vector<Turn> turns = {
        {"the first frame: nothing to compare with", 20, 16, false, 33, false},
        {"a step of the target: the pace holds", 36, 16, false, 33, false},
        {"half the target: twice as long", 44, 16, false, 66, false},
        {"again half: twice as long again", 52, 16, false, 132, false},
        {"twice the target: half as long", 84, 16, false, 66, false},
        {"a step of one: as slow as it gets", 85, 16, false, 250, false},
        {"the same picture once", 85, 16, false, 250, false},
        {"twice", 85, 16, false, 250, false},
        {"three times: still", 85, 16, false, 250, true},
        {"still on", 85, 16, false, 250, true},
        {"a notice appears: no faster than 30 Hz", 255, 16, false, 33, false},
        {"the picture cannot be read", -1, 16, false, 50, false},
        {"readable again: nothing to compare with", 255, 16, false, 33, false},
        {"the same", 255, 16, false, 33, false},
        {"a resized canvas: nothing to compare with", 255, 64, false, 33, false},
        {"the same", 255, 64, false, 33, false},
        {"the same", 255, 64, false, 33, false},
        {"the same: still", 255, 64, false, 250, true},
        {"a key: a frame at once, nothing to compare with", 255, 64, true, 33, false},
        {"the same", 255, 64, false, 33, false},
    };
    RestSchedule schedule;
    int64_t now = 5000;
    schedule.wake(now);
    EXPECT_EQ(schedule.nextDrawAt(), now) << "resting starts with a frame at once";
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        if (turn.eventBefore) {
            now += 7;
            schedule.wake(now);
            EXPECT_EQ(schedule.nextDrawAt(), now);
        } else {
            now = schedule.nextDrawAt();
        }
        std::vector<uint8_t> pixels =
            turn.brightness < 0 ? std::vector<uint8_t>() : picture(turn.brightness, turn.pixels);
        schedule.frameDrawn(now, turn.brightness < 0 ? nullptr : &pixels);
        EXPECT_EQ(schedule.nextDrawAt() - now, turn.gapAfter);
        EXPECT_EQ(schedule.isStill(), turn.still);
    }
}

TEST(RestScheduleTest, TheLargestStepIsTheLargestDifferenceOfAnyByteEitherWay) {
    struct Case {
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
        int step;
    };
    const std::vector<Case> cases = {
        {{}, {}, 0},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{1, 2, 3}, {1, 9, 3}, 7},
        {{9, 2, 3}, {1, 2, 3}, 8},                                               // downwards
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255}, 255}, // past the last word
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 3, 0, 0, 200, 0, 0, 0}, 200}, // inside a word
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RestSchedule::largestStep(c.before.data(), c.after.data(), c.before.size()), c.step);
    }
}
