// A small HTTP/1.1 server for the tests of downloads: one accept thread, one thread per connection,
// one request per connection ("Connection: close"). Every wait is short and bounded, so the stop
// flag ends every thread promptly, also while a route stalls or a client has stopped reading.
#include "TestHttpServer.h"

#include "TestSocket.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

namespace DararizudTest {

namespace {

/// The longest any thread of the server waits before it looks at the stop flag again.
constexpr int kWaitInMS = 20;
/// Requests with more header bytes than this are dropped.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
/// How long a finished connection waits for the client to close its side (so that the client
/// reads the whole response before the server's socket goes away).
constexpr auto kLingerTime = std::chrono::seconds(2);

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct Request {
    std::string path;
    std::string userAgent;
};

/// The request target and the User-Agent of a request head; false when it is no request line.
bool parseRequest(const std::string& head, Request& request) {
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t pathStart = requestLine.find(' ');
    if (pathStart == std::string::npos) {
        return false;
    }
    const size_t pathEnd = requestLine.find(' ', pathStart + 1);
    request.path = requestLine.substr(pathStart + 1, pathEnd == std::string::npos ? std::string::npos
                                                                                  : pathEnd - pathStart - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && equalsIgnoringCase(trimmed(line.substr(0, colon)), "User-Agent")) {
            request.userAgent = trimmed(line.substr(colon + 1));
        }
    }
    return !request.path.empty();
}

} // namespace

struct TestHttpServer::Impl {
    TestSocket listener;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    /// Written by the accept thread only; joined after it.
    std::vector<std::thread> connectionThreads;

    mutable std::mutex mutex;
    std::map<std::string, TestHttpRoute> routes;
    std::map<std::string, int> requestCounts;
    std::map<std::string, std::string> userAgents;
    std::atomic<int> connectionCount{0};

    void acceptLoop() {
        while (!stopping) {
            TestSocket connection = listener.acceptConnection(kWaitInMS);
            if (connection.isValid()) {
                ++connectionCount;
                connectionThreads.emplace_back([this](TestSocket socket) { serve(socket); },
                                               std::move(connection));
            }
        }
    }

    /// Reads the request head up to the blank line; false when the client or the server stopped first.
    bool readHead(const TestSocket& socket, std::string& head) {
        char buffer[4096];
        while (!stopping && head.find("\r\n\r\n") == std::string::npos) {
            const long received = socket.receiveSome(buffer, sizeof buffer, kWaitInMS);
            if (received < 0 || head.size() > kMaxHeaderBytes) {
                return false;
            }
            head.append(buffer, static_cast<size_t>(received));
        }
        return !stopping;
    }

    bool sendAll(const TestSocket& socket, const char* bytes, size_t count) {
        while (count > 0) {
            if (stopping) {
                return false;
            }
            const long sent = socket.sendSome(bytes, count, kWaitInMS);
            if (sent < 0) {
                return false;
            }
            bytes += sent;
            count -= static_cast<size_t>(sent);
        }
        return true;
    }

    /// Waits for the time given; false when the server stops first.
    bool pause(int timeInMS) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeInMS);
        while (!stopping && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kWaitInMS, timeInMS)));
        }
        return !stopping;
    }

    /// Waits until the client closes its side, the server stops or (with a limit) the time is up.
    void waitForClientToClose(const TestSocket& socket, bool withLimit) {
        const auto end = std::chrono::steady_clock::now() + kLingerTime;
        char buffer[4096];
        while (!stopping && (!withLimit || std::chrono::steady_clock::now() < end)) {
            if (socket.receiveSome(buffer, sizeof buffer, kWaitInMS) < 0) {
                return;
            }
        }
    }

    void serve(TestSocket& socket) {
        std::string head;
        Request request;
        if (!readHead(socket, head) || !parseRequest(head, request)) {
            return;
        }
        TestHttpRoute route;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++requestCounts[request.path];
            userAgents[request.path] = request.userAgent;
            const auto found = routes.find(request.path);
            if (found != routes.end()) {
                route = found->second;
            } else {
                route.status = 404;
                route.body = "<html><body>Not found</body></html>";
            }
        }
        if (route.stallBeforeHeaders) {
            waitForClientToClose(socket, false);
            return;
        }
        std::string response =
            "HTTP/1.1 " + std::to_string(route.status) + " " + reasonPhrase(route.status) + "\r\n";
        if (!route.noContentLength && !route.endless) {
            const long long length = route.announcedLength >= 0 ? route.announcedLength
                                                                : static_cast<long long>(route.body.size());
            response += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        for (const auto& [name, value] : route.headers) {
            response += name + ": " + value + "\r\n";
        }
        response += "Connection: close\r\n\r\n";
        if (!sendAll(socket, response.data(), response.size())) {
            return;
        }
        if (route.endless) {
            sendEndlessBody(socket, route.body);
            return;
        }
        size_t bodyBytes = route.body.size();
        if (route.stallAfterBytes >= 0) {
            bodyBytes = std::min(bodyBytes, static_cast<size_t>(route.stallAfterBytes));
        } else if (route.truncateAfterBytes >= 0) {
            bodyBytes = std::min(bodyBytes, static_cast<size_t>(route.truncateAfterBytes));
        }
        if (route.pauseAfterBytes >= 0 && route.stallAfterBytes < 0 && route.truncateAfterBytes < 0) {
            const size_t first = std::min(bodyBytes, static_cast<size_t>(route.pauseAfterBytes));
            if (!sendAll(socket, route.body.data(), first) || !pause(route.pauseInMS)) {
                return;
            }
            bodyBytes -= first;
            if (!sendAll(socket, route.body.data() + first, bodyBytes)) {
                return;
            }
        } else if (!sendAll(socket, route.body.data(), bodyBytes)) {
            return;
        }
        if (route.stallAfterBytes >= 0) {
            waitForClientToClose(socket, false);
            return;
        }
        socket.shutdownSending();
        waitForClientToClose(socket, true);
    }

    /// Repeats the body (or a byte pattern when it is empty) until the client goes or the server stops.
    void sendEndlessBody(const TestSocket& socket, const std::string& body) {
        std::string block;
        block.reserve(16 * 1024);
        for (size_t i = 0; block.size() < 16 * 1024; ++i) {
            block += body.empty() ? static_cast<char>('a' + i % 26) : body[i % body.size()];
        }
        while (sendAll(socket, block.data(), block.size())) {
        }
    }
};

TestHttpServer::TestHttpServer() : impl(std::make_unique<Impl>()) {
    impl->listener = TestSocket::listenOnLoopback();
    impl->port = impl->listener.getLocalPort();
    if (impl->listener.isValid() && impl->port != 0) {
        impl->acceptThread = std::thread([this] { impl->acceptLoop(); });
    }
}

TestHttpServer::~TestHttpServer() {
    impl->stopping = true;
    if (impl->acceptThread.joinable()) {
        impl->acceptThread.join();
    }
    for (auto& thread : impl->connectionThreads) {
        thread.join();
    }
}

bool TestHttpServer::isListening() const {
    return impl->acceptThread.joinable();
}

uint16_t TestHttpServer::getPort() const {
    return impl->port;
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl->port) + path;
}

void TestHttpServer::route(const std::string& path, const TestHttpRoute& route) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->routes[path] = route;
}

int TestHttpServer::getRequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    const auto found = impl->requestCounts.find(path);
    return found == impl->requestCounts.end() ? 0 : found->second;
}

int TestHttpServer::getConnectionCount() const {
    return impl->connectionCount;
}

std::string TestHttpServer::getLastUserAgent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    const auto found = impl->userAgents.find(path);
    return found == impl->userAgents.end() ? std::string() : found->second;
}

uint16_t TestHttpServer::findRefusingPort() {
    // The socket closes when it leaves this scope; nothing listens on its port afterwards.
    return TestSocket::listenOnLoopback().getLocalPort();
}

} // namespace DararizudTest
