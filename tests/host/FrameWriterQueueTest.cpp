// Frames from the render thread to a writer on a thread of its own: in order, a few at a time,
// the writer's failure and notes back to the render thread.
#include "media/FrameWriterQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <set>
#include <thread>

using DararizudHost::FrameWriterQueue;
using DararizudHost::HostFrame;

namespace {

HostFrame numbered(uint8_t number) {
    HostFrame frame;
    frame.width = 64;
    frame.height = 64;
    frame.pixels.assign(64 * 64 * 4, number);
    return frame;
}

} // namespace

TEST(FrameWriterQueueTest, WritesEveryFrameInOrderOnOneThreadOfItsOwnWithAFewInFlight) {
    constexpr size_t kCapacity = 3;
    constexpr int kFrames = 200;
    std::atomic<int> pushed{0};
    std::vector<uint8_t> seen;
    std::set<std::thread::id> writers;
    size_t mostInFlight = 0;
    unsigned checksum = 0;
    FrameWriterQueue queue(
        kCapacity, [&](const HostFrame& frame, uint64_t index, std::vector<std::string>&, std::string&) {
            EXPECT_EQ(frame.pixels.front(), static_cast<uint8_t>(index));
            // Slower than the render thread, as an encoder is: without a bound the queue would grow.
            for (int pass = 0; pass < 50; ++pass) {
                checksum += std::accumulate(frame.pixels.begin(), frame.pixels.end(), 0u);
            }
            seen.push_back(frame.pixels.front());
            writers.insert(std::this_thread::get_id());
            // Pushed and not yet written, this one included; counted before each push, so the
            // one push that may wait for room counts too.
            mostInFlight = std::max(mostInFlight, static_cast<size_t>(pushed.load()) - index);
            return true;
        });
    // One frame filled again and again, as the renderer's capture does: its buffers go round.
    std::set<const uint8_t*> buffers;
    HostFrame frame;
    for (int i = 0; i < kFrames; ++i) {
        frame.width = 64;
        frame.height = 64;
        frame.pixels.assign(64 * 64 * 4, static_cast<uint8_t>(i));
        buffers.insert(frame.pixels.data());
        std::string error;
        // Counted before the push: a frame the writer sees has always been counted.
        ++pushed;
        ASSERT_TRUE(queue.push(frame, error)) << error;
    }
    std::string error;
    ASSERT_TRUE(queue.finish(error)) << error;
    ASSERT_EQ(seen.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(seen[i], static_cast<uint8_t>(i));
    }
    EXPECT_EQ(queue.written(), static_cast<uint64_t>(kFrames));
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_NE(*writers.begin(), std::this_thread::get_id());
    EXPECT_LE(mostInFlight, kCapacity + 1) << "the queue holds its capacity; one more push waits";
    EXPECT_GT(checksum, 0u);
    // In the queue or being written, the one being filled, and one given back while it waits.
    EXPECT_LE(buffers.size(), kCapacity + 2) << "the buffers go round";
    EXPECT_TRUE(queue.finish(error)) << "a second finish changes nothing";
}

TEST(FrameWriterQueueTest, AWritersFailureStopsTheFramesAfterItAndItsNotesReachTheRenderThread) {
    struct Case {
        const char* what;
        uint64_t failAt; // the index of the frame the writer fails on; past the end: none
        std::string reason;
        uint64_t expectedWritten;
        std::string expectedError;
    };
    const Case cases[] = {
        {"no failure", 100, "", 10, ""},
        {"the third frame fails", 2, "disk full", 2, "disk full"},
        {"the first frame fails without a reason", 0, "", 0, "the frames could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameWriterQueue queue(
            2, [&](const HostFrame&, uint64_t index, std::vector<std::string>& notes, std::string& error) {
                if (index == 1) {
                    notes.push_back("the audio of b.ogg stops early");
                }
                if (index == c.failAt) {
                    error = c.reason;
                    return false;
                }
                return true;
            });
        bool refused = false;
        std::string error;
        for (int i = 0; i < 10 && !refused; ++i) {
            HostFrame frame = numbered(static_cast<uint8_t>(i));
            refused = !queue.push(frame, error);
        }
        std::string finishError;
        EXPECT_EQ(queue.finish(finishError), c.expectedError.empty());
        EXPECT_EQ(finishError, c.expectedError);
        if (refused) {
            EXPECT_EQ(error, c.expectedError) << "a push after the failure says why";
        }
        EXPECT_EQ(queue.written(), c.expectedWritten);
        const std::vector<std::string> notes = queue.takeNotes();
        EXPECT_EQ(notes, c.failAt >= 1 ? std::vector<std::string>{"the audio of b.ogg stops early"}
                                       : std::vector<std::string>{});
        EXPECT_TRUE(queue.takeNotes().empty()) << "each note once";
    }
}

TEST(FrameWriterQueueTest, WithoutCapacityEachPushWritesItsFrameInLine) {
    std::vector<std::thread::id> writers;
    FrameWriterQueue queue(
        0, [&](const HostFrame& frame, uint64_t index, std::vector<std::string>& notes, std::string& error) {
            writers.push_back(std::this_thread::get_id());
            EXPECT_EQ(frame.pixels.front(), static_cast<uint8_t>(index));
            if (index == 1) {
                notes.push_back("a note");
            }
            error = "disk full";
            return index < 2;
        });
    std::string error;
    for (uint8_t i = 0; i < 2; ++i) {
        HostFrame frame = numbered(i);
        ASSERT_TRUE(queue.push(frame, error)) << error;
        EXPECT_EQ(queue.written(), i + 1u) << "written before push returns";
    }
    HostFrame failing = numbered(2);
    EXPECT_FALSE(queue.push(failing, error));
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(writers, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    EXPECT_EQ(queue.takeNotes(), std::vector<std::string>{"a note"});
    std::string finishError;
    EXPECT_FALSE(queue.finish(finishError));
    EXPECT_EQ(finishError, "disk full");
}
