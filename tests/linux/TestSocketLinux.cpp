// POSIX sockets for the test HTTP server: non-blocking descriptors, poll for every wait.
#include "TestSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace DararizudTest {

namespace {

/// 1 when the event came, 0 on time-out, -1 on error (hang-ups and errors count as events: the
/// following call reports them).
int waitFor(int fd, short events, int waitInMS) {
    pollfd entry{fd, events, 0};
    for (;;) {
        // A poll interrupted by a signal starts again with the full waitInMS. With a single entry
        // the result is never above 1.
        const int result = poll(&entry, 1, waitInMS);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        return result < 0 ? -1 : result;
    }
}

// True for failures after which the same call may simply be tried again. It reads errno, so it has
// to be asked right after the failed call.
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

TestSocket::~TestSocket() {
    close();
}

// The source is left with kInvalid, so its destructor closes nothing and the descriptor keeps
// exactly one owner.
TestSocket::TestSocket(TestSocket&& other) noexcept : handle(other.handle) {
    other.handle = kInvalid;
}

// The descriptor held so far is closed first, or it would leak. The check for self-assignment
// keeps it from closing the very descriptor it is about to take.
TestSocket& TestSocket::operator=(TestSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle = other.handle;
        other.handle = kInvalid;
    }
    return *this;
}

// Port 0 lets the system pick a free port, so servers in tests that run at the same time do not
// collide; getLocalPort tells which one it was. On failure an invalid socket is returned.
TestSocket TestSocket::listenOnLoopback() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return TestSocket();
    }
    TestSocket result(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        result.close();
    }
    return result;
}

uint16_t TestSocket::getLocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (!isValid() ||
        getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// A time-out and a failure both give an invalid socket. The flags are passed again because on
// Linux an accepted socket does not inherit them from the listening one.
TestSocket TestSocket::acceptConnection(int waitInMS) const {
    if (!isValid() || waitFor(static_cast<int>(handle), POLLIN, waitInMS) <= 0) {
        return TestSocket();
    }
    const int fd = accept4(static_cast<int>(handle), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? TestSocket() : TestSocket(fd);
}

// Gives the number of bytes, 0 when nothing came in time, and -1 when the connection is over. The
// 0 by which recv reports an orderly end becomes -1, so it cannot be taken for a time-out.
long TestSocket::receiveSome(char* buffer, size_t capacity, int waitInMS) const {
    const int fd = static_cast<int>(handle);
    const int ready = waitFor(fd, POLLIN, waitInMS);
    if (ready <= 0) {
        return ready;
    }
    const ssize_t received = recv(fd, buffer, capacity, 0);
    if (received > 0) {
        return static_cast<long>(received);
    }
    return received < 0 && wouldBlock() ? 0 : -1;
}

// May send fewer than count bytes; the result tells how many went, and the caller has to send the
// rest.
long TestSocket::sendSome(const char* bytes, size_t count, int waitInMS) const {
    const int fd = static_cast<int>(handle);
    const int ready = waitFor(fd, POLLOUT, waitInMS);
    if (ready <= 0) {
        return ready;
    }
    // No SIGPIPE when the client has gone: the test program would die of it.
    const ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent >= 0) {
        return static_cast<long>(sent);
    }
    return wouldBlock() ? 0 : -1;
}

// Closes one direction only: the client reads the end of the data, while this side can still
// receive.
void TestSocket::shutdownSending() const {
    if (isValid()) {
        shutdown(static_cast<int>(handle), SHUT_WR);
    }
}

void TestSocket::close() {
    if (isValid()) {
        ::close(static_cast<int>(handle));
        // Makes a second call, such as the destructor's, do nothing; the system may have given the
        // same number to another descriptor by then.
        handle = kInvalid;
    }
}

} // namespace DararizudTest
