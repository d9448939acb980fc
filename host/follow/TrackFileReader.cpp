/*
 * Hands one path at a time to a worker thread started on first use. request overwrites the waiting
 * slot, work empties it and queues what it read, and take pops finished results. The mutex guards
 * the slot, the results and the stop flag that both threads use.
 */
#include "follow/TrackFileReader.h"

#include "media/MediaTagReader.h"

namespace DararizudHost {

TrackFileReader::~TrackFileReader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

uint64_t TrackFileReader::request(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    wantedId = ++lastId;
    wantedPath = path;
    if (!worker.joinable()) {
        worker = std::thread([this] { work(); });
    }
    wake.notify_all();
    return wantedId;
}

bool TrackFileReader::take(Result& result) {
    std::lock_guard<std::mutex> lock(mutex);
    if (results.empty()) {
        return false;
    }
    result = std::move(results.front());
    results.pop_front();
    return true;
}

void TrackFileReader::work() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || wantedId != 0; });
        if (stopping) {
            return;
        }
        Result result;
        result.id = wantedId;
        const std::string path = wantedPath;
        wantedId = 0;
        lock.unlock();
        // Read with the mutex free, so request and take need not wait for the file; a request made
        // meanwhile refills the slot.
        result.read = MediaTagReader::read(path, result.track, result.error);
        lock.lock();
        results.push_back(std::move(result));
    }
}

} // namespace DararizudHost
