#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace DararizudTest {

/// How the test server answers one path.
struct TestHttpRoute {
    int status = 200;
    std::string body;
    /// Extra response headers (a redirect's Location goes here).
    std::vector<std::pair<std::string, std::string>> headers;
    /// Sends no Content-Length and closes the connection after the body.
    bool noContentLength = false;
    /// Accepts the request and never answers (until the server stops).
    bool stallBeforeHeaders = false;
    /// Sends the headers and this many body bytes, then waits without closing (until the server stops).
    /// Negative: no stall.
    long stallAfterBytes = -1;
    /// Sends this many body bytes, pauses for pauseInMS, then sends the rest. Negative: no pause.
    long pauseAfterBytes = -1;
    int pauseInMS = 0;
    /// Announces the whole body's length but closes after this many bytes. Negative: no truncation.
    long truncateAfterBytes = -1;
    /// Streams body bytes for ever (no Content-Length), as fast as the client reads them.
    bool endless = false;
    /// Sends a Content-Length of this value (with the body as given). Negative: the body's length.
    long long announcedLength = -1;
};

/// A real HTTP/1.1 server on 127.0.0.1, on a free port, for the tests of downloads. Each server has
/// its own routes and threads, so tests using it can run in parallel. Unknown paths get 404.
/// Linux sockets, or Winsock in the Windows build (run under Wine).
class TestHttpServer {
public:
    TestHttpServer();
    /// Stops promptly, also with stalled connections open.
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    /// Whether the server listens (false when no socket could be opened).
    bool isListening() const;
    uint16_t getPort() const;
    /// "http://127.0.0.1:<port><path>"; path starts with "/".
    std::string url(const std::string& path) const;

    void route(const std::string& path, const TestHttpRoute& route);
    /// How many requests have arrived for the path so far.
    int getRequestCount(const std::string& path) const;
    /// How many connections it has taken so far, whatever came on them (a TLS client's handshake,
    /// which it never answers, as well).
    int getConnectionCount() const;
    /// The User-Agent of the last request for the path ("" if none).
    std::string getLastUserAgent(const std::string& path) const;

    /// A port on 127.0.0.1 where nothing listens (bound, then closed).
    static uint16_t findRefusingPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace DararizudTest
