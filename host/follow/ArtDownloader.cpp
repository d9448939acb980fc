/*
 * Turns the newest requested address into a Result on one worker thread. request() stores the
 * address under the mutex and wakes work(), which copies it out, fetches with the lock released
 * and queues the outcome for take() to poll. The rising ids tell a current result from an outdated
 * one.
 */
#include "follow/ArtDownloader.h"

namespace DararizudHost {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// The worker is declared last in the class, so the mutex, flags and queue exist before its thread
// enters work().
ArtDownloader::ArtDownloader(Settings settingsIn) : settings(settingsIn), worker([this] { work(); }) {}

ArtDownloader::~ArtDownloader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // Waits for a fetch in progress to return, since work() sees stopping only between fetches.
    worker.join();
}

uint64_t ArtDownloader::request(const std::string& url) {
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        id = ++latest;
        pendingUrl = url;
        pending = true;
        results.clear();
    }
    wake.notify_all();
    return id;
}

bool ArtDownloader::take(Result& result) {
    std::lock_guard<std::mutex> lock(mutex);
    if (results.empty()) {
        return false;
    }
    result = std::move(results.front());
    results.pop_front();
    return true;
}

bool ArtDownloader::abandoned(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping || id != latest;
}

void ArtDownloader::work() {
    for (;;) {
        uint64_t id = 0;
        std::string url;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || pending; });
            if (stopping) {
                return;
            }
            // Requests made during a fetch collapse into one: after ids 2, 3 and 4, only 4 is
            // fetched.
            pending = false;
            id = latest;
            url = pendingUrl;
        }
        Result result = fetch(id, url);
        std::lock_guard<std::mutex> lock(mutex);
        // A request() during the fetch has raised latest, so this result is dropped.
        if (id == latest && !stopping) {
            results.push_back(std::move(result));
        }
    }
}

ArtDownloader::Result ArtDownloader::fetch(uint64_t id, const std::string& url) {
    if (url.rfind("file://", 0) == 0) {
        return readFile(id, url);
    }
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
        return download(id, url);
    }
    Result result;
    result.id = id;
    result.url = url;
    result.problem = "only file://, http:// and https:// addresses are fetched";
    return result;
}

std::string ArtDownloader::localPath(const std::string& url) {
    if (url.rfind("file://", 0) != 0) {
        return std::string();
    }
    std::string rest = url.substr(7);
    if (rest.rfind("localhost/", 0) == 0) {
        // Drops the 9 letters of "localhost" but keeps the slash: localhost/a.png becomes /a.png.
        rest = rest.substr(9);
    }
    if (rest.empty() || rest[0] != '/') {
        return std::string(); // another host's file
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Decodes %20 as 2 * 16 + 0 = 32, a space; a % without two hex digits stays as it is. An
        // encoded %3F becomes part of the path, while a bare ? ends it.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path += rest[i];
        }
    }
    return path;
}

} // namespace DararizudHost
