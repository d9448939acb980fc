// The frames a headless show saves: when they are due, how they are named, and what a folder that
// cannot take them does to the series.
#include "canvas/FrameSnapshots.h"
#include "canvas/HeadlessCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using DararizudHost::FrameSnapshots;
using DararizudHost::HeadlessCanvas;
using DararizudHost::HostClock;

namespace {

// Gives each test a canvas that already holds a frame and a folder name that does not exist yet.
// The folder is left unmade on purpose, as the tests check whether prepare() makes it.
class FrameSnapshotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("frame-snapshots-" + std::to_string(random()));
        // Four pixels of four bytes, handed over through the canvas's own frame callback; without
        // a frame there would be nothing to save.
        const std::vector<uint8_t> pixels(2 * 2 * 4, 0x80);
        canvas.record().frameProc(canvas.record().cookie, pixels.data(), 2, 2);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With the error code a missing folder gives an empty list instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path folder;
    // Declared before the canvas, whose initializer uses it: members are built in the order of
    // declaration.
    HostClock clock;
    HeadlessCanvas canvas{2, 2, clock};
};

} // namespace

TEST_F(FrameSnapshotsTest, SavesOneFrameEachIntervalAndOneWheneverAskedWhichStartsTheWaitAnew) {
    FrameSnapshots snapshots(folder.string(), 1000);
    std::string error;
    ASSERT_TRUE(snapshots.prepare(error)) << error;
    // The wait begins at 0, so the first frame is due at 1000 and not at once.
    snapshots.startAt(0);
    // At each time: whether a frame was asked for, or for at once, and how many are saved after it.
    const struct {
        int64_t time;
        bool want;
        bool now;
        int saved;
    } steps[] = {
        {500, false, false, 0},  {999, false, false, 0},  {1000, false, false, 1}, {1500, false, false, 1},
        {1600, true, false, 2},  {2500, false, false, 2}, {2600, false, false, 3}, {2700, false, true, 4},
        {3600, false, false, 4}, {3700, false, false, 5},
    };
    // Each save restarts the wait, whatever caused it. The frame wanted at 1600 moves the next one
    // from 2000 to 2600, so 2500 saves nothing; the one forced at 2700 moves it to 3700.
    for (const auto& step : steps) {
        if (step.want) {
            snapshots.want();
        }
        ASSERT_TRUE(snapshots.saveIfDue(&canvas, step.time, step.now, error)) << error;
        EXPECT_EQ(snapshots.saved(), step.saved) << "at " << step.time << " ms";
    }
    const std::vector<std::string> expected = {"frame-0001.png", "frame-0002.png", "frame-0003.png",
                                               "frame-0004.png", "frame-0005.png"};
    EXPECT_EQ(files(), expected);
}

TEST_F(FrameSnapshotsTest, WithoutAFolderNothingIsSaved) {
    FrameSnapshots snapshots("", 10);
    std::string error;
    ASSERT_TRUE(snapshots.prepare(error));
    // Asked for, forced and long past its interval: even so an empty folder name saves nothing,
    // and that is no error.
    snapshots.want();
    EXPECT_TRUE(snapshots.saveIfDue(&canvas, 100, true, error));
    EXPECT_EQ(snapshots.saved(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FrameSnapshotsTest, AFolderThatCannotBeMadeIsNamedAndNothingIsSaved) {
    // A file stands where the folder should be.
    std::ofstream(folder.string()) << "in the way";
    // The folder lies below a plain file, so it cannot be created on any platform.
    FrameSnapshots snapshots((folder / "frames").string(), 10);
    std::string error;
    EXPECT_FALSE(snapshots.prepare(error));
    EXPECT_NE(error.find("cannot make the folder '" + (folder / "frames").string() + "' for frames"),
              std::string::npos)
        << error;
    // After a failed prepare() saving is off, and later calls succeed without doing anything.
    EXPECT_TRUE(snapshots.saveIfDue(&canvas, 100, true, error));
    EXPECT_EQ(snapshots.saved(), 0);
}

TEST_F(FrameSnapshotsTest, AFrameThatCannotBeWrittenEndsTheSeriesWithOneError) {
    FrameSnapshots snapshots(folder.string(), 10);
    std::string error;
    ASSERT_TRUE(snapshots.prepare(error)) << error;
    ASSERT_TRUE(snapshots.saveIfDue(&canvas, 0, true, error)) << error;
    std::filesystem::remove_all(folder);

    // Due by the interval of 10 ms, but the folder is gone. This first failure is reported and
    // ends the series.
    EXPECT_FALSE(snapshots.saveIfDue(&canvas, 20, false, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // Even a forced frame is now skipped quietly, so a show does not repeat the same error for
    // each frame. The count stays at the one frame written before.
    EXPECT_TRUE(snapshots.saveIfDue(&canvas, 40, true, error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(snapshots.saved(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder));
}
