#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DararizudHost {

/// Fetches cover art that a media player names by address, on a worker thread so that no frame
/// waits for it: file:// from disk (what is opened must be a regular file; on Linux the open never
/// waits), http:// and https:// with libcurl. Both are capped in size, downloads also in time. Only
/// the latest request counts: asking for another abandons the one before. Downloads on Linux only;
/// elsewhere every download fails.
class ArtDownloader {
public:
    struct Settings {
        size_t maxBytes = 16 * 1024 * 1024;
        /// For the whole download, redirects included.
        long timeoutMS = 15000;
        /// For tests, whose servers are all on the machine itself: numeric addresses that count as
        /// public where redirects are judged (RedirectPolicy).
        std::vector<std::string> addressesTakenAsPublic;
    };

    struct Result {
        uint64_t id = 0;
        std::string url;
        std::vector<uint8_t> bytes; // empty when the art could not be had
        std::string path;           // the file the art came from (file://), "" for downloads
        std::string problem;        // why there are no bytes, "" on success
    };

    explicit ArtDownloader(Settings settings);
    ArtDownloader() : ArtDownloader(Settings()) {}
    ~ArtDownloader();
    ArtDownloader(const ArtDownloader&) = delete;
    ArtDownloader& operator=(const ArtDownloader&) = delete;

    /// Starts fetching the art at url; returns the request's id, which its result carries.
    uint64_t request(const std::string& url);
    /// A finished result of the latest request, once.
    bool take(Result& result);

    /// The path of a file:// address ("" when it is none or not local).
    static std::string localPath(const std::string& url);

private:
    void work();
    Result fetch(uint64_t id, const std::string& url);
    Result readFile(uint64_t id, const std::string& url);
    Result download(uint64_t id, const std::string& url);
    bool abandoned(uint64_t id);

    Settings settings;
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t latest = 0;
    std::string pendingUrl;
    bool pending = false;
    bool stopping = false;
    std::deque<Result> results;
    std::thread worker;
};

} // namespace DararizudHost
