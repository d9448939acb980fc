#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vavavo {

/// One HTTP or HTTPS GET of a web address, stepped by the download worker. One implementation per
/// platform: Windows WinINet, Linux libcurl.
///
/// - Construction does no network work: the first step() looks up the name and connects, so a slow
///   server never holds up the thread that queued the download.
/// - step() waits for something to happen (name, connection, headers, bytes) for about waitInMS at
///   most, appends the bytes that arrived meanwhile to chunk and tells how the transfer stands. A
///   client that cannot wait in pieces (WinINet's synchronous requests) may block for up to
///   kOpenTimeoutInMS while it connects and waits for the headers; nothing ever waits for the worker
///   meanwhile.
/// - Redirects are followed, at most kMaxRedirects of them, and only to http and https addresses;
///   from an https address only to https.
/// - A final status other than 2xx is a failure; its body is never delivered.
/// - A body announced (Content-Length) or delivered longer than maxBytes is a failure.
/// - Destruction abandons the transfer without waiting on the network.
/// Worker thread only; one transfer is used by one thread at a time.
class VisualHttpTransfer {
public:
    enum class State {
        kRunning, ///< nothing final yet; step again
        kEnded,   ///< the whole body has arrived (the last bytes may be in this step's chunk)
        kFailed,  ///< ended without a usable body (no connection, refused redirect, status, size)
    };

    static constexpr int kMaxRedirects = 5;
    /// How long a server may take to accept the connection and send its headers where the client
    /// cannot wait in pieces: as long as the download queue lets a silent transfer live.
    static constexpr uint32_t kOpenTimeoutInMS = 4000;
    /// The user agent the requests carry.
    static constexpr const char* kUserAgent = "Vavavo Remote Access/1.0";

    VisualHttpTransfer(const std::string& url, uint32_t maxBytes);
    ~VisualHttpTransfer();
    VisualHttpTransfer(const VisualHttpTransfer&) = delete;
    VisualHttpTransfer& operator=(const VisualHttpTransfer&) = delete;

    State step(uint32_t waitInMS, std::vector<uint8_t>& chunk);

    /// Whether the address is one the client may fetch: an http or https address.
    static bool isFetchableAddress(const std::string& url);

    /// Tests only: the certificates (a PEM file) that alone are trusted for https from now on, so that
    /// a test server's own throwaway certificate passes; "" goes back to the system's. False where the
    /// client cannot be told (WinINet trusts the system's store only).
    static bool setTrustedCertificatesForTesting(const std::string& pemFile);

private:
    struct Native;
    Native* native = nullptr;
};

} // namespace Vavavo
