// Linux: cover art files read without ever blocking in open, and downloads with libcurl's easy
// interface, on the downloader's worker thread.
#include "follow/ArtDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace DararizudHost {

namespace {

struct Transfer {
    ArtDownloader::Result* result;
    size_t maxBytes;
    bool tooBig = false;
    std::function<bool()> abandoned;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    Transfer* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->result->bytes.size() + bytes > transfer->maxBytes) {
        transfer->tooBig = true;
        return 0; // ends the transfer
    }
    transfer->result->bytes.insert(transfer->result->bytes.end(), data, data + bytes);
    return bytes;
}

int onProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    Transfer* transfer = static_cast<Transfer*>(user);
    if (total > 0 && static_cast<size_t>(total) > transfer->maxBytes) {
        transfer->tooBig = true;
        return 1;
    }
    return transfer->abandoned() ? 1 : 0;
}

/// Closes the descriptor when it goes.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

} // namespace

ArtDownloader::Result ArtDownloader::readFile(uint64_t id, const std::string& url) {
    Result result;
    result.id = id;
    result.url = url;
    const std::string path = localPath(url);
    if (path.empty()) {
        result.problem = "not a local file";
        return result;
    }
    // Devices, pipes and files of /proc are no pictures and may never end or block: regular files of a
    // sane size only. The open never waits (a pipe without a writer would hold it for ever) and what
    // was opened is checked, not the path, which a link may turn elsewhere in between.
    const Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat status {};
    if (file.fd < 0 || fstat(file.fd, &status) != 0) {
        result.problem = "cannot read " + path + ": " + std::strerror(errno);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.problem = path + " is not a regular file";
        return result;
    }
    if (static_cast<uintmax_t>(status.st_size) > settings.maxBytes) {
        result.problem = path + " is larger than " + std::to_string(settings.maxBytes) + " bytes";
        return result;
    }
    result.bytes.resize(static_cast<size_t>(status.st_size));
    size_t got = 0;
    while (got < result.bytes.size()) {
        const ssize_t count = read(file.fd, result.bytes.data() + got, result.bytes.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break; // an error, or a file cut shorter while it was read
        }
        got += static_cast<size_t>(count);
    }
    if (got < result.bytes.size()) {
        result.bytes.clear();
        result.problem = "cannot read " + path;
        return result;
    }
    if (result.bytes.empty()) {
        result.problem = path + " is empty";
        return result;
    }
    result.path = path;
    return result;
}

ArtDownloader::Result ArtDownloader::download(uint64_t id, const std::string& url) {
    Result result;
    result.id = id;
    result.url = url;
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = initialised == CURLE_OK ? curl_easy_init() : nullptr;
    if (curl == nullptr) {
        result.problem = "libcurl cannot start a download";
        return result;
    }
    Transfer transfer{&result, settings.maxBytes, false, [this, id] { return abandoned(id); }};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings.timeoutMS);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.timeoutMS);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "dararizud-host");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        result.bytes.clear();
        if (transfer.tooBig) {
            result.problem = "larger than " + std::to_string(settings.maxBytes) + " bytes";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(settings.timeoutMS) / 1000.0);
            result.problem = std::string("no answer within ") + seconds + " s";
        } else {
            result.problem = curl_easy_strerror(code);
        }
    } else if (result.bytes.empty()) {
        result.problem = "the answer is empty";
    }
    return result;
}

} // namespace DararizudHost
