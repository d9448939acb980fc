// The off-screen canvas: what the plug-in is handed before "Vact" and how its frames are kept.
#include "canvas/HeadlessCanvas.h"

#include <gtest/gtest.h>

using DararizudHost::HeadlessCanvas;
using DararizudHost::HostClock;
using DararizudHost::HostFrame;

namespace {

/// A frame as the plug-in hands it over: rows from the bottom up, each row's first byte its index.
std::vector<uint8_t> bottomUpRows(uint32_t width, uint32_t height) {
    // The buffer starts as zeros and only the first byte of each pixel is written below, so a test
    // can tell rows apart by that byte alone. A 3 by 4 frame takes 3 * 4 * 4 = 48 bytes.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            // Four bytes a pixel with no padding between rows: in a frame 3 wide, row 2 and x 1
            // land at (2 * 3 + 1) * 4 = 28. The cast keeps row numbers distinct only below 256
            // rows.
            pixels[(size_t(row) * width + x) * 4] = static_cast<uint8_t>(row);
        }
    }
    return pixels;
}

} // namespace

TEST(HeadlessCanvasTest, RecordCarriesItsSizeProceduresAndOneCookie) {
    HostClock clock;
    HeadlessCanvas canvas(320, 200, clock);
    const VisualHeadlessCanvas& record = canvas.record();
    EXPECT_EQ(canvas.activationHandle(), &record);
    EXPECT_EQ(record.structSize, sizeof(VisualHeadlessCanvas));
    EXPECT_EQ(record.width, 320u);
    EXPECT_EQ(record.height, 200u);
    EXPECT_NE(record.frameProc, nullptr);
    EXPECT_NE(record.clockProc, nullptr);
    EXPECT_NE(record.cookie, nullptr);
}

TEST(HeadlessCanvasTest, ClockProcedureReadsTheHostsVirtualClock) {
    HostClock clock;
    HeadlessCanvas canvas(8, 8, clock);
    const VisualHeadlessCanvas& record = canvas.record();
    EXPECT_EQ(record.clockProc(record.cookie), 0);
    clock.waitUntil(1234);
    // The same record, read before and after the wait, gives 0 and then 1234, so the procedure
    // must ask the clock at each call and not keep the time at which the canvas was built.
    EXPECT_EQ(record.clockProc(record.cookie), 1234);
}

TEST(HeadlessCanvasTest, FrameIsKeptWithItsTopRowFirst) {
    HostClock clock;
    HeadlessCanvas canvas(3, 4, clock);
    const std::vector<uint8_t> pixels = bottomUpRows(3, 4);
    canvas.record().frameProc(canvas.record().cookie, pixels.data(), 3, 4);
    HostFrame frame;
    std::string error;
    ASSERT_TRUE(canvas.captureFrame(frame, error)) << error;
    ASSERT_EQ(frame.width, 3u);
    ASSERT_EQ(frame.height, 4u);
    for (uint32_t y = 0; y < 4; ++y) {
        // Frame row 0 has to be buffer row 3, and frame row 3 buffer row 0. Reading column 2, the
        // last one, also catches a wrong row length, which column 0 of the first row would not
        // show.
        EXPECT_EQ(frame.pixel(2, y)[0], 3 - y) << "row " << y;
    }
    EXPECT_EQ(canvas.framesReceived(), 1u);
}

TEST(HeadlessCanvasTest, EmptyFramesAreIgnoredAndTheLastGoodOneStays) {
    HostClock clock;
    HeadlessCanvas canvas(2, 2, clock);
    const std::vector<uint8_t> pixels = bottomUpRows(2, 2);
    const VisualHeadlessCanvas& record = canvas.record();
    record.frameProc(record.cookie, pixels.data(), 2, 2);
    // Each of these three calls spoils one argument: no pixels, no width, no cookie. None may be
    // counted or replace the 2 by 2 frame before them.
    record.frameProc(record.cookie, nullptr, 2, 2);
    record.frameProc(record.cookie, pixels.data(), 0, 2);
    record.frameProc(nullptr, pixels.data(), 2, 2);
    HostFrame frame;
    std::string error;
    ASSERT_TRUE(canvas.captureFrame(frame, error));
    EXPECT_EQ(frame.width, 2u);
    EXPECT_EQ(canvas.framesReceived(), 1u);
}

TEST(HeadlessCanvasTest, ResizeChangesWhatThePluginReadsAtTheSameAddress) {
    HostClock clock;
    HeadlessCanvas canvas(8, 8, clock);
    // Taken before the resize, because the plug-in keeps the address it was given: the record has
    // to be changed in place, not replaced by another.
    const void* handle = canvas.activationHandle();
    std::string error;
    ASSERT_TRUE(canvas.resize(100, 50, error));
    EXPECT_EQ(canvas.activationHandle(), handle);
    EXPECT_EQ(canvas.record().width, 100u);
    EXPECT_EQ(canvas.record().height, 50u);
}

TEST(HeadlessCanvasTest, NoFrameYetAndKeysAreClearErrors) {
    HostClock clock;
    HeadlessCanvas canvas(8, 8, clock);
    HostFrame frame;
    std::string error;
    EXPECT_FALSE(canvas.captureFrame(frame, error));
    EXPECT_EQ(error, "the plug-in has handed over no frame yet");
    EXPECT_FALSE(canvas.sendKey('d', error));
    EXPECT_EQ(error, "a headless canvas has no window to type into (use canvas window WxH)");
}
