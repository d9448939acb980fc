#pragma once

#include <cstddef>
#include <cstdint>

namespace DararizudTest {

/// A TCP socket on 127.0.0.1 with the few operations the test HTTP server needs: POSIX sockets on
/// Linux, Winsock in the Windows build. Every socket is non-blocking and every wait is bounded, so
/// that the server's threads can look at their stop flag between waits. Closed on destruction.
class TestSocket {
public:
    TestSocket() = default;
    ~TestSocket();
    TestSocket(TestSocket&& other) noexcept;
    TestSocket& operator=(TestSocket&& other) noexcept;
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    /// A socket listening on 127.0.0.1 at a free port; not valid when none could be opened.
    static TestSocket listenOnLoopback();

    bool isValid() const { return handle != kInvalid; }
    /// The local port (0 when not valid).
    uint16_t getLocalPort() const;

    /// Waits up to waitInMS for a connection on a listening socket; not valid when none came.
    TestSocket acceptConnection(int waitInMS) const;

    /// Waits up to waitInMS for bytes. Returns how many arrived (at most capacity), 0 when none came
    /// in time, -1 when the peer closed its side or the connection broke.
    long receiveSome(char* buffer, size_t capacity, int waitInMS) const;

    /// Waits up to waitInMS for room to send. Returns how many bytes were sent, 0 when there was no
    /// room in time, -1 when the connection broke.
    long sendSome(const char* bytes, size_t count, int waitInMS) const;

    /// Ends the sending side (the peer reads the end of the stream), keeping the socket open.
    void shutdownSending() const;

    void close();

private:
    /// A file descriptor or a Winsock SOCKET; -1 stands for none on both.
    static constexpr intptr_t kInvalid = -1;
    explicit TestSocket(intptr_t handle_) : handle(handle_) {}
    intptr_t handle = kInvalid;
};

} // namespace DararizudTest
