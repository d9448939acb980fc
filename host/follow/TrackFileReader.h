#pragma once

#include "media/MediaTrack.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace DararizudHost {

/// Reads what a media player would know of the local files that a followed player plays (their
/// tags, embedded or side cover, and lyrics, as play reads them) on a worker thread of its own: a
/// file's audio is read through once, which takes a while, and the show never waits for it. Only
/// the newest request counts; older ones not yet started are dropped. Host thread for requests and
/// results.
class TrackFileReader {
public:
    struct Result {
        uint64_t id = 0;
        bool read = false; // false: not an audio file the host plays (error says why)
        MediaTrack track;
        std::string error;
    };

    TrackFileReader() = default;
    ~TrackFileReader();
    TrackFileReader(const TrackFileReader&) = delete;
    TrackFileReader& operator=(const TrackFileReader&) = delete;

    /// Asks for the file to be read; the id comes back with its result.
    uint64_t request(const std::string& path);
    /// A result that is there; never waits.
    bool take(Result& result);

private:
    void work();

    std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    bool stopping = false;
    uint64_t lastId = 0;
    uint64_t wantedId = 0; // the request waiting for the worker, 0 for none
    std::string wantedPath;
    std::deque<Result> results;
};

} // namespace DararizudHost
