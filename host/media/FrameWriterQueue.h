#pragma once

#include "canvas/HostFrame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DararizudHost {

/// Frames on their way from the render thread to a writer (the video encoder, PNG files) that runs
/// on a thread of its own, so that the plug-in draws the next frame while the last one is
/// converted and encoded. The queue holds at most `capacity` frames: a render that outruns its
/// writer waits, and memory stays bounded. The writer gets the frames one at a time, in order, on
/// its one thread, so its output is the same as if it had been called in line. The render thread
/// calls everything but the writer.
class FrameWriterQueue {
public:
    /// Writes frame number index (from 0); false with the reason in error ends the writing. Lines
    /// put into notes (problems that do not stop it) reach the render thread through takeNotes().
    using Writer = std::function<bool(const HostFrame& frame, uint64_t index, std::vector<std::string>& notes,
                                      std::string& error)>;

    /// capacity 0: no thread; push() writes the frame itself, in line (for comparisons).
    FrameWriterQueue(size_t capacity, Writer writer);
    /// Waits for the frames queued so far (see finish).
    ~FrameWriterQueue();
    FrameWriterQueue(const FrameWriterQueue&) = delete;
    FrameWriterQueue& operator=(const FrameWriterQueue&) = delete;

    /// Queues the frame, taking its pixels; frame is left with a spare buffer of an earlier frame,
    /// so that a render allocates only `capacity` + 1 of them. Waits while the queue is full. False
    /// once the writer has failed, with its reason in error; the frame is then dropped.
    bool push(HostFrame& frame, std::string& error);

    /// Waits until every queued frame is written and ends the thread; false with the reason when
    /// the writer failed. Safe to call twice.
    bool finish(std::string& error);

    /// The writer's notes since the last call, oldest first.
    std::vector<std::string> takeNotes();

    /// Frames written so far.
    uint64_t written() const;

private:
    void run();
    bool writeInLine(const HostFrame& frame, std::string& error);

    const size_t capacity;
    Writer writer;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<HostFrame> queued;
    std::vector<std::vector<uint8_t>> spare; // pixel buffers of frames already written
    std::vector<std::string> notes;
    std::string failure; // set once: the writer stopped
    bool closing = false;
    bool writing = false; // the writer holds a frame that is not in queued
    uint64_t done = 0;
    std::thread thread;
};

} // namespace DararizudHost
