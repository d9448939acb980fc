// One HTTP(S) GET with libcurl's multi interface: one easy handle in a multi handle of its own, so
// that each step waits on the transfer's sockets (curl_multi_poll) for a bounded time. Proxies come
// from libcurl's usual environment variables, as the system's settings.
#include "Tools/VisualHttpTransfer.h"

#include <curl/curl.h>

#include <mutex>
#include <new>

namespace Vavavo {

namespace {

/// libcurl's global set-up is not thread-safe in this version, so it runs once per process. There
/// is deliberately no curl_global_cleanup: a host may unload and load the plug-in again while other
/// code in its process (or a transfer being abandoned) still uses libcurl, and a second set-up after
/// a clean-up is what libcurl's documentation warns against.
bool initializeCurl() {
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] { initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return initialized;
}

/// The certificates a test trusts instead of the system's; empty for the system's.
std::mutex trustedCertificatesLock;
std::string trustedCertificates;

/// Generous: the download queue drops a transfer that has delivered nothing for a while anyway.
constexpr long kConnectTimeoutInMS = 30000;

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || (text[i] | 0x20) != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

struct VisualHttpTransfer::Native {
    bool trustTestCertificates() {
        std::lock_guard<std::mutex> guard(trustedCertificatesLock);
        return trustedCertificates.empty() ||
               curl_easy_setopt(easy, CURLOPT_CAINFO, trustedCertificates.c_str()) == CURLE_OK;
    }

    std::string url;
    uint32_t maxBytes = 0;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool added = false;
    State state = State::kRunning;
    /// Body bytes accepted so far; never more than maxBytes.
    uint64_t received = 0;
    /// Why the write callback refused bytes (over the size limit or a status other than 2xx).
    bool refused = false;
    /// The chunk of the step in progress.
    std::vector<uint8_t>* chunk = nullptr;

    static size_t write(char* bytes, size_t size, size_t count, void* user) {
        auto* self = static_cast<Native*>(user);
        const size_t length = size * count;
        long status = 0;
        curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
        // The body of a redirect is no part of the download, whether it is followed or not (then
        // the transfer fails on its status).
        if (status >= 300 && status <= 399) {
            return length;
        }
        // A body that would go over the limit is refused whole, so no more than maxBytes are ever
        // delivered; so is the body of any other status than 2xx. Returning a different count
        // aborts the transfer.
        if (status < 200 || status > 299 || length > self->maxBytes - self->received || !self->chunk) {
            self->refused = true;
            return 0;
        }
        self->chunk->insert(self->chunk->end(), bytes, bytes + length);
        self->received += length;
        return length;
    }

    bool configure() {
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (!easy || !multi) {
            return false;
        }
        const bool secure = startsWithIgnoringCase(url, "https://");
        const bool ok =
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            // Never from https to plain http.
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") ==
                CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes)) ==
                CURLE_OK &&
            // No error page is ever taken for the body.
            curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutInMS) == CURLE_OK &&
            // Abandoning a transfer while a name is still being looked up leaves the look-up to end
            // on its own thread instead of waiting for it.
            curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Native::write) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK && trustTestCertificates();
        return ok;
    }

    /// The final state once the transfer is done; kRunning while it is not.
    State finishedState() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != easy) {
                continue;
            }
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            const bool ok = message->data.result == CURLE_OK && !refused && status >= 200 && status <= 299;
            return ok ? State::kEnded : State::kFailed;
        }
        return State::kRunning;
    }

    State step(uint32_t waitInMS) {
        if (!added) {
            added = curl_multi_add_handle(multi, easy) == CURLM_OK;
            if (!added) {
                return State::kFailed;
            }
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return State::kFailed;
        }
        if (running > 0) {
            // Waits for the transfer's sockets or curl's own timers, at most waitInMS.
            if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitInMS), nullptr) != CURLM_OK ||
                curl_multi_perform(multi, &running) != CURLM_OK) {
                return State::kFailed;
            }
        }
        return running > 0 ? State::kRunning : finishedState();
    }
};

VisualHttpTransfer::VisualHttpTransfer(const std::string& url, uint32_t maxBytes) {
    native = new (std::nothrow) Native;
    if (!native) {
        return;
    }
    native->url = url;
    native->maxBytes = maxBytes;
    if (!isFetchableAddress(url) || !initializeCurl() || !native->configure()) {
        native->state = State::kFailed;
    }
}

VisualHttpTransfer::~VisualHttpTransfer() {
    if (!native) {
        return;
    }
    // Removing the handle closes its connection; nothing waits for the peer.
    if (native->added) {
        curl_multi_remove_handle(native->multi, native->easy);
    }
    if (native->easy) {
        curl_easy_cleanup(native->easy);
    }
    if (native->multi) {
        curl_multi_cleanup(native->multi);
    }
    delete native;
}

VisualHttpTransfer::State VisualHttpTransfer::step(uint32_t waitInMS, std::vector<uint8_t>& chunk) {
    if (!native) {
        return State::kFailed;
    }
    if (native->state != State::kRunning) {
        return native->state;
    }
    // A step that fails delivers nothing: partial bytes of a refused body are taken back.
    const size_t sizeBefore = chunk.size();
    native->chunk = &chunk;
    native->state = native->step(waitInMS);
    native->chunk = nullptr;
    if (native->state == State::kFailed) {
        chunk.resize(sizeBefore);
    }
    return native->state;
}

bool VisualHttpTransfer::setTrustedCertificatesForTesting(const std::string& pemFile) {
    std::lock_guard<std::mutex> guard(trustedCertificatesLock);
    trustedCertificates = pemFile;
    return true;
}

} // namespace Vavavo
