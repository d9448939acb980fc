// Winsock for the test HTTP server: non-blocking sockets, WSAPoll for every wait. Winsock is started
// once for the test program and left running until it exits.
#include "TestSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace DararizudTest {

namespace {

// The result is kept with the once flag: a failed start is not retried, and every later call
// returns the same false. Callers on other threads wait until the first has finished.
bool startWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

SOCKET native(intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

/// 1 when the event came, 0 on time-out, -1 on error (hang-ups and errors count as events: the
/// following call reports them).
int waitFor(SOCKET socket, short events, int waitInMS) {
    WSAPOLLFD entry{};
    entry.fd = socket;
    entry.events = events;
    const int result = WSAPoll(&entry, 1, waitInMS);
    // With a single entry, WSAPoll's count of ready entries can only be 0 or 1, so it is passed on
    // as it is.
    return result == SOCKET_ERROR ? -1 : result;
}

bool makeNonBlocking(SOCKET socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

} // namespace

TestSocket::~TestSocket() {
    close();
}

// The source gives up its handle, or both destructors would close the same socket.
TestSocket::TestSocket(TestSocket&& other) noexcept : handle(other.handle) {
    other.handle = kInvalid;
}

TestSocket& TestSocket::operator=(TestSocket&& other) noexcept {
    if (this != &other) {
        // The old socket is closed first or it would leak. Without the self check this would close
        // the very handle about to be kept.
        close();
        handle = other.handle;
        other.handle = kInvalid;
    }
    return *this;
}

TestSocket TestSocket::listenOnLoopback() {
    if (!startWinsock()) {
        return TestSocket();
    }
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return TestSocket();
    }
    TestSocket result(static_cast<intptr_t>(socket));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getLocalPort() then reports.
    address.sin_port = 0;
    if (!makeNonBlocking(socket) ||
        bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket, SOMAXCONN) != 0) {
        // A half-made listener comes back as an invalid socket, so callers have one failure to
        // test for.
        result.close();
    }
    return result;
}

uint16_t TestSocket::getLocalPort() const {
    sockaddr_in address{};
    int length = sizeof address;
    if (!isValid() || getsockname(native(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

TestSocket TestSocket::acceptConnection(int waitInMS) const {
    // Time-out and error both end as an invalid socket; the caller cannot tell them apart.
    if (!isValid() || waitFor(native(handle), POLLRDNORM, waitInMS) <= 0) {
        return TestSocket();
    }
    const SOCKET socket = accept(native(handle), nullptr, nullptr);
    if (socket == INVALID_SOCKET) {
        return TestSocket();
    }
    TestSocket result(static_cast<intptr_t>(socket));
    if (!makeNonBlocking(socket)) {
        result.close();
    }
    return result;
}

long TestSocket::receiveSome(char* buffer, size_t capacity, int waitInMS) const {
    const int ready = waitFor(native(handle), POLLRDNORM, waitInMS);
    if (ready <= 0) {
        return ready;
    }
    const int received = recv(native(handle), buffer, static_cast<int>(capacity), 0);
    if (received > 0) {
        return received;
    }
    // recv gives 0 when the peer has finished sending. That becomes -1, because 0 means "nothing
    // yet, try again" here. A capacity of 0 would therefore read as the end too.
    return received == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

long TestSocket::sendSome(const char* bytes, size_t count, int waitInMS) const {
    const int ready = waitFor(native(handle), POLLWRNORM, waitInMS);
    if (ready <= 0) {
        return ready;
    }
    const int sent = send(native(handle), bytes, static_cast<int>(count), 0);
    if (sent != SOCKET_ERROR) {
        // May be less than count: the caller goes on from the bytes taken.
        return sent;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

void TestSocket::shutdownSending() const {
    if (isValid()) {
        // Only the sending half ends: the peer reads end of stream, while this side can still
        // receive.
        shutdown(native(handle), SD_SEND);
    }
}

void TestSocket::close() {
    if (isValid()) {
        closesocket(native(handle));
        handle = kInvalid;
    }
}

} // namespace DararizudTest
