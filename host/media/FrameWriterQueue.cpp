/*
 * Hands frames from the render thread to a writer thread through a bounded queue, with one mutex
 * over the shared state and one condition variable for every change of it. push() adds a frame and
 * run() takes it out, calls the writer with the mutex released, then returns the pixel buffer for
 * a later push(). The first failure is kept and ends the writing; push() and finish() both report
 * it. With a capacity of zero there is no thread, and push() does the writer's work itself.
 */
#include "media/FrameWriterQueue.h"

#include <utility>

namespace DararizudHost {

FrameWriterQueue::FrameWriterQueue(size_t capacityIn, Writer writerIn)
    : capacity(capacityIn), writer(std::move(writerIn)) {
    if (capacity > 0) {
        thread = std::thread([this] { run(); });
    }
}

FrameWriterQueue::~FrameWriterQueue() {
    std::string ignored;
    finish(ignored);
}

bool FrameWriterQueue::push(HostFrame& frame, std::string& error) {
    if (capacity == 0) {
        return writeInLine(frame, error);
    }
    std::unique_lock<std::mutex> guard(lock);
    // The frame being written counts too: capacity frames are all the render keeps in flight.
    changed.wait(guard, [this] { return !failure.empty() || queued.size() + (writing ? 1 : 0) < capacity; });
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    // Pixels move only past the failure check, and by swap, so nothing is copied. Until a first
    // buffer has come back, the caller gets an empty one and has to allocate.
    HostFrame taken;
    taken.width = frame.width;
    taken.height = frame.height;
    taken.pixels.swap(frame.pixels);
    if (!spare.empty()) {
        frame.pixels.swap(spare.back());
        spare.pop_back();
    }
    queued.push_back(std::move(taken));
    changed.notify_all();
    return true;
}

bool FrameWriterQueue::writeInLine(const HostFrame& frame, std::string& error) {
    std::lock_guard<std::mutex> guard(lock);
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    std::string writeError;
    // The lock is held during this call, so the writer must not call back into the queue.
    const bool wrote = writer(frame, done, notes, writeError);
    if (!wrote) {
        failure = writeError.empty() ? std::string("the frames could not be written") : writeError;
        error = failure;
        return false;
    }
    ++done;
    return true;
}

void FrameWriterQueue::run() {
    std::vector<std::string> newNotes;
    for (;;) {
        HostFrame frame;
        uint64_t index = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Closing alone does not end the loop: frames still queued are taken first.
            changed.wait(guard, [this] { return closing || !queued.empty(); });
            if (queued.empty()) {
                return; // closing, and all written
            }
            frame = std::move(queued.front());
            queued.pop_front();
            writing = true;
            // Only this thread raises done, so the index stays right after the lock is released.
            index = done;
        }
        std::string error;
        const bool wrote = writer(frame, index, newNotes, error);
        std::lock_guard<std::mutex> guard(lock);
        writing = false;
        for (std::string& note : newNotes) {
            notes.push_back(std::move(note));
        }
        newNotes.clear();
        // The buffer goes back even after a failed write.
        spare.push_back(std::move(frame.pixels));
        if (wrote) {
            ++done;
        } else {
            failure = error.empty() ? std::string("the frames could not be written") : error;
            queued.clear(); // frames after a failure would not be written either
        }
        // Wakes a push() that waits for room, or one that must now return the failure.
        changed.notify_all();
        if (!wrote) {
            return;
        }
    }
}

bool FrameWriterQueue::finish(std::string& error) {
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
        changed.notify_all();
    }
    // Not joinable when there was no thread or an earlier call has joined it, which lets the
    // destructor call finish() again.
    if (thread.joinable()) {
        thread.join();
    }
    std::lock_guard<std::mutex> guard(lock);
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    return true;
}

std::vector<std::string> FrameWriterQueue::takeNotes() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(notes);
    return taken;
}

uint64_t FrameWriterQueue::written() const {
    std::lock_guard<std::mutex> guard(lock);
    return done;
}

} // namespace DararizudHost
