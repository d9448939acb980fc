// Linux: downloads of cover art with libcurl's easy interface on the downloader's worker thread.
#include "follow/ArtDownloader.h"

#include <curl/curl.h>

#include <cstdio>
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

} // namespace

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
