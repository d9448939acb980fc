// Linux: cover art files read without ever blocking in open, and downloads with libcurl's easy
// interface, on the downloader's worker thread.
#include "follow/ArtDownloader.h"

#include "follow/RedirectPolicy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace DararizudHost {

namespace {

// Five redirects are followed, so one download makes at most six transfers.
constexpr int kMaxRedirects = 5;

// What download shares with the libcurl callbacks. libcurl holds a bare pointer to it, so it must
// live until the last hop is done.
struct Transfer {
    ArtDownloader::Result* result = nullptr;
    size_t maxBytes = 0;
    bool tooBig = false;
    std::function<bool()> abandoned;
    const std::vector<std::string>* addressesTakenAsPublic = nullptr;
    /// Set from the second hop on: the server that redirected here.
    bool redirected = false;
    RedirectPolicy::Scope from = RedirectPolicy::Scope::kPublic;
    std::string fromAddress;
    /// Why a connection was refused, "" if none was.
    std::string refusal;

    // The listed addresses are compared as text, so they must be spelled just as the address is
    // printed here. Text that is no IP address, "" included, goes to the policy as null with
    // length 0.
    RedirectPolicy::Scope scopeOf(const std::string& text) const {
        if (std::find(addressesTakenAsPublic->begin(), addressesTakenAsPublic->end(), text) !=
            addressesTakenAsPublic->end()) {
            return RedirectPolicy::Scope::kPublic;
        }
        uint8_t bytes[16] = {};
        if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
            return RedirectPolicy::scopeOf(bytes, 4);
        }
        if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
            return RedirectPolicy::scopeOf(bytes, 16);
        }
        return RedirectPolicy::scopeOf(nullptr, 0);
    }
};

std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

// Every connection of a redirected hop is judged by the address it goes to, once resolved: a name
// cannot hide where it leads.
curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    Transfer* transfer = static_cast<Transfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && transfer->redirected) {
        const std::string to = addressText(&address->addr);
        const RedirectPolicy::Scope scope = transfer->scopeOf(to);
        if (!RedirectPolicy::allows(transfer->from, scope)) {
            transfer->refusal = std::string("a redirect from the ") + RedirectPolicy::nameOf(transfer->from) +
                                " address " + transfer->fromAddress + " may not lead to the " +
                                RedirectPolicy::nameOf(scope) + " address " + to + "; not followed";
            // libcurl takes this as a failed connect and may try the name's next address, which is
            // judged in its turn. So the refusal is reported only if the whole transfer fails.
            return CURL_SOCKET_BAD;
        }
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The body comes in pieces, so the sum is checked before a piece is copied: with maxBytes 1000 and
// 900 held, a piece of 200 is refused. Returning another count than the one given makes libcurl
// end with an error.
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

// Stops a file that is too large as soon as its length is announced. total is 0 while the length
// is unknown, and then onData catches it. libcurl also calls this while no data arrives, so an
// abandoned download ends soon.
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
    // Checked before the resize, so a huge file cannot cause a huge allocation.
    if (static_cast<uintmax_t>(status.st_size) > settings.maxBytes) {
        result.problem = path + " is larger than " + std::to_string(settings.maxBytes) + " bytes";
        return result;
    }
    result.bytes.resize(static_cast<size_t>(status.st_size));
    size_t got = 0;
    while (got < result.bytes.size()) {
        const ssize_t count = read(file.fd, result.bytes.data() + got, result.bytes.size() - got);
        // A signal came before any byte was read: try again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break; // an error, or a file cut shorter while it was read
        }
        got += static_cast<size_t>(count);
    }
    // A partial read counts as a failure: a file of 5000 bytes that ends at 3000 gives no bytes
    // and a problem.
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
    // The static runs the global setup once, even with several threads here, and keeps its code,
    // so later downloads fail too if it failed.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = initialised == CURLE_OK ? curl_easy_init() : nullptr;
    if (curl == nullptr) {
        result.problem = "libcurl cannot start a download";
        return result;
    }
    Transfer transfer;
    transfer.result = &result;
    transfer.maxBytes = settings.maxBytes;
    transfer.abandoned = [this, id] { return abandoned(id); };
    transfer.addressesTakenAsPublic = &settings.addressesTakenAsPublic;
    // Keeps libcurl from using signals for timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed here, hop by hop, so that each is judged where it leads.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Holds for each hop, as all use this handle: a redirect to a file: address fails.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Answers of 400 and above become errors, so an error page is not taken for a picture.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.timeoutMS);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "dararizud-host");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only when this is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    // One deadline for all hops together: with timeoutMS 10000 and 7000 ms spent, the next hop
    // gets 3000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.timeoutMS);
    std::string address = url;
    CURLcode code = CURLE_OK;
    for (int redirects = 0;; ++redirects) {
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        // 0 would mean no limit to libcurl, so a spent deadline becomes 1 ms.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(left, 1L));
        // Drops the body of a redirect answer, which would otherwise precede the picture and count
        // against the limit.
        result.bytes.clear();
        code = curl_easy_perform(curl);
        long status = 0;
        char* next = nullptr;
        char* server = nullptr;
        // Goes on only for a 3xx status that names a next address. A 304 without one ends the loop
        // with code still CURLE_OK.
        if (code != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status < 300 || status > 399 ||
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) {
            break;
        }
        if (redirects == kMaxRedirects) {
            code = CURLE_TOO_MANY_REDIRECTS;
            break;
        }
        curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &server);
        // From now on onOpenSocket judges connections. The server just asked becomes the origin,
        // so in a chain A, B, C the last is judged against B, not A.
        transfer.redirected = true;
        transfer.fromAddress = server != nullptr ? server : "";
        transfer.from = transfer.scopeOf(transfer.fromAddress);
        // Copied, as next belongs to the handle and the next transfer may free it.
        address = next;
    }
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        result.bytes.clear();
        // Our callbacks stop libcurl with general errors, so the reasons they left are looked at
        // before the code.
        if (!transfer.refusal.empty()) {
            result.problem = transfer.refusal;
        } else if (transfer.tooBig) {
            result.problem = "larger than " + std::to_string(settings.maxBytes) + " bytes";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            char seconds[32];
            // 2500 ms reads as "2.5".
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
