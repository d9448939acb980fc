/*
 * Drives HTTP transfers step by step against a scripted local server and checks how they end,
 * which bytes they deliver and how many requests reach the server. A test describes a server
 * behaviour as a TestHttpRoute, registers it under a path and then either calls fetch, which
 * builds a transfer and hands it to stepWhileRunning, or keeps a transfer of its own to step,
 * abandon or step again. The fixture holds the server, so routes and request counts start afresh
 * with each test. The address test at the end needs no server at all.
 */
#include "Tools/VisualHttpTransfer.h"

#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using DararizudTest::TestHttpRoute;
using DararizudTest::TestHttpServer;
using Vavavo::VisualHttpTransfer;
using State = VisualHttpTransfer::State;

namespace {

// Handed to each step as its waiting time. The 10 s bound below is 200 steps of 50 ms, so changing
// either constant moves it.
constexpr uint32_t kStepWaitInMS = 50;
/// Enough steps for any transfer to a local server to end (10 s at most).
constexpr int kMaxSteps = 200;

/// The platform's client waits for the response headers only within its time-outs (WinINet's
/// calls block), so a server that never answers fails the transfer there; libcurl keeps waiting
/// and leaves the giving up to the download queue.
#ifdef _WIN32
constexpr bool kSilentServerKeepsTransferRunning = false;
#else
// Read by the test of the silent server, which expects kRunning where this is true and merely
// rules out kEnded where it is false.
constexpr bool kSilentServerKeepsTransferRunning = true;
#endif

// The value depends on the index alone, so a shorter pattern is a prefix of a longer one. The i /
// 251 term keeps the sequence from repeating after 256 bytes, so that a lost or doubled block
// shows: index 251 gives 1757 + 1 = 1758, whose low byte is 222, where i * 7 alone would give 221.
std::string bytePattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// What a run of steps left behind. A state of kRunning means that the steps ran out before the
// transfer ended or failed.
struct Outcome {
    State state = State::kRunning;
    std::string body;
    /// The largest number of bytes one step delivered.
    size_t largestChunk = 0;
};

// Steps until the state leaves kRunning or maxSteps calls are used up. The bytes of the last step
// are added as well, even when that step reports a failure, so a failed outcome can hold part of a
// body. The transfer is borrowed, and a second call goes on where the first one stopped.
Outcome stepWhileRunning(VisualHttpTransfer& transfer, int maxSteps = kMaxSteps) {
    Outcome outcome;
    for (int i = 0; i < maxSteps && outcome.state == State::kRunning; ++i) {
        // A new vector for each step, so that bytes of an earlier step cannot be added to the body
        // twice.
        std::vector<uint8_t> chunk;
        outcome.state = transfer.step(kStepWaitInMS, chunk);
        outcome.body.append(chunk.begin(), chunk.end());
        outcome.largestChunk = std::max(outcome.largestChunk, chunk.size());
    }
    return outcome;
}

// The transfer lives only for this call and is destroyed even if it is still running. The default
// limit of 1 MiB lies well above the largest body fetched with it, 300 KiB.
Outcome fetch(const std::string& url, uint32_t maxBytes = 1024 * 1024) {
    VisualHttpTransfer transfer(url, maxBytes);
    return stepWhileRunning(transfer);
}

// Comparing names instead of enum values makes a failed expectation print a word. Without a
// default label, compilers that check enum switches can point out a state that was added but not
// named here.
std::string stateName(State state) {
    switch (state) {
    case State::kRunning:
        return "running";
    case State::kEnded:
        return "ended";
    case State::kFailed:
        return "failed";
    }
    return "?";
}

// Leaves the other fields at the defaults of TestHttpRoute; callers set what their scenario needs
// on the returned copy.
TestHttpRoute body(const std::string& bytes) {
    TestHttpRoute route;
    route.body = bytes;
    return route;
}

TestHttpRoute status(int code, const std::string& bytes) {
    TestHttpRoute route;
    route.status = code;
    route.body = bytes;
    return route;
}

// The body "moved" is there to be noticed: the redirect tests compare the whole outcome with the
// final body or with nothing, so a client that passed on a redirect's own page would fail them.
TestHttpRoute redirect(const std::string& location, int code = 302) {
    TestHttpRoute route;
    route.status = code;
    route.body = "moved";
    route.headers = {{"Location", location}};
    return route;
}

class VisualHttpTransferTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test talks to a
    // server that is not listening.
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    /// Routes <prefix>1 … <prefix><count> as a chain of redirects, the last one to <prefix>-final.
    void routeRedirectChain(const std::string& prefix, int count, const std::string& finalBody) {
        // Relative and absolute locations and every redirect status take turns.
        const int codes[] = {301, 302, 303, 307, 308};
        // With the prefix "/chain3-hop" and a count of 3, hop 1 answers 302 with the relative
        // "/chain3-hop2", hop 2 answers 303 with the absolute address of hop 3, and hop 3 answers
        // 307 with the relative "/chain3-hop-final". Status 301 comes first at hop 5, where i % 5
        // is 0.
        for (int i = 1; i <= count; ++i) {
            const std::string next = i == count ? prefix + "-final" : prefix + std::to_string(i + 1);
            server.route(prefix + std::to_string(i),
                         redirect(i % 2 == 0 ? server.url(next) : next, codes[i % 5]));
        }
        server.route(prefix + "-final", body(finalBody));
    }

    // Outlives the transfers, which are locals of the test bodies and so are gone before the
    // server is destroyed.
    TestHttpServer server;
};

TEST_F(VisualHttpTransferTest, ServerBehavioursEndAsExpectedWithTheExactBody) {
    std::string everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    // Not UTF-8, with NUL, CR and LF: delivered byte for byte.
    everyByte += "\xFF\xFE\r\n\r\n\xC3\x28\xED\xA0\x80";
    const std::string large = bytePattern(300 * 1024);
    TestHttpRoute unannounced = body(large);
    // Without an announced length the closing of the connection is the only sign that the body is
    // complete.
    unannounced.noContentLength = true;
    // Announces 10000 bytes and sends 3000, so the client can tell that the body is incomplete and
    // must not report it as ended.
    TestHttpRoute truncated = body(bytePattern(10000));
    truncated.truncateAfterBytes = 3000;
    TestHttpRoute truncatedUnannounced = body("complete");
    truncatedUnannounced.noContentLength = true;

    struct Case {
        const char* what;
        TestHttpRoute route;
        State state;
        std::string body; // expected when the transfer ends
    };
    const Case cases[] = {
        {"a short body", body("Hello, world"), State::kEnded, "Hello, world"},
        {"a body of many chunks", body(large), State::kEnded, large},
        {"every byte value", body(everyByte), State::kEnded, everyByte},
        {"an empty 200 body", body(""), State::kEnded, ""},
        {"a body ended by closing", unannounced, State::kEnded, large},
        {"204 No Content", status(204, ""), State::kEnded, ""},
        {"404 with a page", status(404, "<html>missing</html>"), State::kFailed, ""},
        {"500 with a page", status(500, "<html>broken</html>"), State::kFailed, ""},
        {"a redirect without a Location", status(302, "nowhere"), State::kFailed, ""},
        {"a body shorter than announced", truncated, State::kFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The address of c minus the start of the array is the index of the case. This works
        // because c is a reference; a copy would have an unrelated address.
        const std::string path = "/case" + std::to_string(&c - cases);
        server.route(path, c.route);
        const Outcome outcome = fetch(server.url(path));
        EXPECT_EQ(stateName(outcome.state), stateName(c.state));
        if (c.state == State::kEnded) {
            // The sizes are compared on their own because the check of the contents below prints
            // no values, which keeps 300 KiB of binary data out of a failure message.
            EXPECT_EQ(outcome.body.size(), c.body.size());
            EXPECT_TRUE(outcome.body == c.body);
        } else {
            // An error page never arrives as if it were the body; a truncated one may have
            // delivered its first bytes before the failure.
            EXPECT_EQ(outcome.body.find("<html>"), std::string::npos);
        }
        // One request for each path also shows that a failed transfer is not tried again.
        EXPECT_EQ(server.getRequestCount(path), 1);
    }
}

TEST_F(VisualHttpTransferTest, AnUnknownPathFailsWithoutDeliveringTheServersPage) {
    const Outcome outcome = fetch(server.url("/nothing-here"));
    EXPECT_EQ(stateName(outcome.state), stateName(State::kFailed));
    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(server.getRequestCount("/nothing-here"), 1);
}

TEST_F(VisualHttpTransferTest, RequestsCarryTheUserAgent) {
    server.route("/agent", body("ok"));
    EXPECT_EQ(stateName(fetch(server.url("/agent")).state), stateName(State::kEnded));
    EXPECT_EQ(server.getLastUserAgent("/agent"), VisualHttpTransfer::kUserAgent);
}

TEST_F(VisualHttpTransferTest, ConstructionDoesNoNetworkWork) {
    server.route("/later", body("later"));
    server.route("/now", body("now"));
    // Constructed but not stepped: the request has to wait for the first step.
    auto idle = std::make_unique<VisualHttpTransfer>(server.url("/later"), 1024);
    // A transfer that runs to its end meanwhile shows that the server took the connections made so far.
    EXPECT_EQ(fetch(server.url("/now")).body, "now");
    EXPECT_EQ(server.getRequestCount("/later"), 0);

    const Outcome outcome = stepWhileRunning(*idle);
    EXPECT_EQ(stateName(outcome.state), stateName(State::kEnded));
    EXPECT_EQ(outcome.body, "later");
    EXPECT_EQ(server.getRequestCount("/later"), 1);
}

TEST_F(VisualHttpTransferTest, ARefusedConnectionFailsWithinBoundedSteps) {
    const uint16_t port = TestHttpServer::findRefusingPort();
    // Port 0 is no port to connect to, so the test cannot go on with it.
    ASSERT_NE(port, 0);
    VisualHttpTransfer transfer("http://127.0.0.1:" + std::to_string(port) + "/", 1024);
    const Outcome outcome = stepWhileRunning(transfer);
    // kFailed also proves the bound, since a transfer still waiting after kMaxSteps steps would
    // come back as kRunning.
    EXPECT_EQ(stateName(outcome.state), stateName(State::kFailed));
    EXPECT_EQ(outcome.body, "");
}

TEST_F(VisualHttpTransferTest, AFailedOrEndedTransferStaysSo) {
    server.route("/done", body("done"));
    VisualHttpTransfer ended(server.url("/done"), 1024);
    ASSERT_EQ(stateName(stepWhileRunning(ended).state), stateName(State::kEnded));
    VisualHttpTransfer failed(server.url("/missing"), 1024);
    ASSERT_EQ(stateName(stepWhileRunning(failed).state), stateName(State::kFailed));
    // Both end states are final: further steps repeat them, deliver nothing and send no new
    // request. The two calls share one chunk, so bytes from either would show.
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> chunk;
        EXPECT_EQ(stateName(ended.step(kStepWaitInMS, chunk)), stateName(State::kEnded));
        EXPECT_EQ(stateName(failed.step(kStepWaitInMS, chunk)), stateName(State::kFailed));
        EXPECT_TRUE(chunk.empty());
    }
    EXPECT_EQ(server.getRequestCount("/done"), 1);
}

TEST_F(VisualHttpTransferTest, AServerThatNeverAnswersDeliversNothingAndIsAbandonedPromptly) {
    TestHttpRoute silent;
    silent.stallBeforeHeaders = true;
    server.route("/silent", silent);
    auto transfer = std::make_unique<VisualHttpTransfer>(server.url("/silent"), 1024);
    // Ten steps are enough here, because nothing is going to arrive and running out of steps is
    // the expected result on one of the platforms.
    const Outcome outcome = stepWhileRunning(*transfer, 10);
    EXPECT_EQ(outcome.body, "");
    if (kSilentServerKeepsTransferRunning) {
        EXPECT_EQ(stateName(outcome.state), stateName(State::kRunning));
    } else {
        // Within ten steps the client may have given up or may still be waiting; both are fine,
        // and only a successful end would be wrong.
        EXPECT_NE(stateName(outcome.state), stateName(State::kEnded));
    }
    // The request did arrive, so the silence comes from the server and not from a connection that
    // was never made.
    EXPECT_EQ(server.getRequestCount("/silent"), 1);
    // Abandoning it does not wait for the server (which would wait until the test ends).
    transfer.reset();
}

TEST_F(VisualHttpTransferTest, AStallInTheBodyKeepsTheTransferRunningWithTheFirstBytes) {
    TestHttpRoute stalling = body(bytePattern(5000));
    stalling.stallAfterBytes = 1200;
    server.route("/stalling", stalling);
    auto transfer = std::make_unique<VisualHttpTransfer>(server.url("/stalling"), 1024 * 1024);
    std::string received;
    State state = State::kRunning;
    // Stops as soon as the 1200 bytes sent before the stall are in; waiting for the end instead
    // would use up all the steps.
    for (int i = 0; i < kMaxSteps && state == State::kRunning && received.size() < 1200; ++i) {
        std::vector<uint8_t> chunk;
        state = transfer->step(kStepWaitInMS, chunk);
        received.append(chunk.begin(), chunk.end());
    }
    EXPECT_EQ(stateName(state), stateName(State::kRunning));
    EXPECT_TRUE(received == bytePattern(5000).substr(0, 1200));
    // The remaining 3800 bytes never come, and ten more steps must neither end nor fail the
    // transfer because of that.
    const Outcome rest = stepWhileRunning(*transfer, 10);
    EXPECT_EQ(stateName(rest.state), stateName(State::kRunning));
    EXPECT_EQ(rest.body, "");
    transfer.reset();
}

TEST_F(VisualHttpTransferTest, APauseLongerThanSeveralStepsLosesNoBytes) {
    TestHttpRoute pausing = body(bytePattern(20000));
    pausing.pauseAfterBytes = 7000;
    // 400 ms are eight steps of 50 ms, so several steps in a row can come back without bytes. An
    // empty chunk in the running state must not be taken for the end.
    pausing.pauseInMS = 400;
    server.route("/pausing", pausing);
    const Outcome outcome = fetch(server.url("/pausing"));
    EXPECT_EQ(stateName(outcome.state), stateName(State::kEnded));
    EXPECT_TRUE(outcome.body == bytePattern(20000));
}

TEST_F(VisualHttpTransferTest, BodiesOverTheLimitFailAndNeverDeliverMoreThanTheLimit) {
    constexpr uint32_t kLimit = 100000;
    TestHttpRoute endless;
    endless.endless = true;
    // With no length announced, the excess can be found only by counting the bytes received.
    TestHttpRoute unannounced = body(bytePattern(kLimit + 1));
    unannounced.noContentLength = true;
    TestHttpRoute hugeAnnounced = body(bytePattern(1000));
    // The LL suffix makes the product 64 bits wide; 1,000,000,000,000 does not fit into 32 bits.
    hugeAnnounced.announcedLength = 1000LL * 1000 * 1000 * 1000;
    TestHttpRoute overAnnounced = body(bytePattern(1000));
    overAnnounced.announcedLength = kLimit + 1;
    overAnnounced.truncateAfterBytes = 1000;

    struct Case {
        const char* what;
        TestHttpRoute route;
        State state;
    };
    const Case cases[] = {
        {"exactly the limit", body(bytePattern(kLimit)), State::kEnded},
        {"one byte over the limit", body(bytePattern(kLimit + 1)), State::kFailed},
        {"over the limit, not announced", unannounced, State::kFailed},
        {"endless", endless, State::kFailed},
        {"a terabyte announced", hugeAnnounced, State::kFailed},
        {"one byte over the limit announced", overAnnounced, State::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/size" + std::to_string(&c - cases);
        server.route(path, c.route);
        const Outcome outcome = fetch(server.url(path), kLimit);
        EXPECT_EQ(stateName(outcome.state), stateName(c.state));
        // Holds for the failing cases too: bytes may be delivered before the excess is noticed,
        // but not more of them than the limit.
        EXPECT_LE(outcome.body.size(), kLimit);
        if (c.state == State::kEnded) {
            EXPECT_TRUE(outcome.body == bytePattern(kLimit));
        }
    }
}

TEST_F(VisualHttpTransferTest, RedirectsAreFollowedUpToTheLimit) {
    struct Case {
        int hops;
        State state;
    };
    // The last two cases sit on both sides of the limit and are written in terms of the constant,
    // so they move along with it.
    const Case cases[] = {
        {1, State::kEnded},
        {3, State::kEnded},
        {VisualHttpTransfer::kMaxRedirects, State::kEnded},
        {VisualHttpTransfer::kMaxRedirects + 1, State::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hops);
        // The hop count in the prefix keeps the chains apart on the one server, so their request
        // counts do not mix.
        const std::string prefix = "/chain" + std::to_string(c.hops) + "-hop";
        routeRedirectChain(prefix, c.hops, "the final body");
        const Outcome outcome = fetch(server.url(prefix + "1"));
        EXPECT_EQ(stateName(outcome.state), stateName(c.state));
        EXPECT_EQ(outcome.body, c.state == State::kEnded ? "the final body" : "");
        // The limit counts redirects: the one over it is not followed.
        for (int i = 1; i <= std::min(c.hops, VisualHttpTransfer::kMaxRedirects + 1); ++i) {
            EXPECT_EQ(server.getRequestCount(prefix + std::to_string(i)), 1) << i;
        }
        // In the chain that is one too long, the last hop is still requested, because its answer
        // is the redirect that exceeds the limit. The target of that redirect must never be asked
        // for.
        EXPECT_EQ(server.getRequestCount(prefix + "-final"), c.state == State::kEnded ? 1 : 0);
    }
}

TEST_F(VisualHttpTransferTest, RedirectsToOtherSchemesFail) {
    // libcurl takes the allowed redirect schemes from the first address (an https one allows only
    // https); a redirect to any scheme other than http and https is refused by the same rule.
    const std::string locations[] = {
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(server.getPort()) + "/final",
        "javascript:alert(1)",
        "gopher://127.0.0.1:" + std::to_string(server.getPort()) + "/final",
    };
    // A working route on the same server, so that a redirect followed over plain HTTP despite its
    // scheme would show in the request count.
    server.route("/final", body("should not arrive"));
    for (const auto& location : locations) {
        SCOPED_TRACE(location);
        const std::string path = "/to-" + std::to_string(&location - locations);
        server.route(path, redirect(location));
        const Outcome outcome = fetch(server.url(path));
        EXPECT_EQ(stateName(outcome.state), stateName(State::kFailed));
        EXPECT_EQ(outcome.body, "");
        EXPECT_EQ(server.getRequestCount(path), 1);
    }
    EXPECT_EQ(server.getRequestCount("/final"), 0);
}

TEST_F(VisualHttpTransferTest, AddressesThatAreNotFetchableFailWithoutNetworkWork) {
    // The route exists, so the addresses below fail because of their form: a foreign scheme, no
    // scheme, a space in the path, or no text at all.
    server.route("/x", body("x"));
    const std::string port = std::to_string(server.getPort());
    for (const std::string& address : {"ftp://127.0.0.1:" + port + "/x", "127.0.0.1:" + port + "/x",
                                       "http://127.0.0.1:" + port + "/x y", std::string()}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(stateName(fetch(address).state), stateName(State::kFailed));
    }
    EXPECT_EQ(server.getRequestCount("/x"), 0);
}

TEST(VisualHttpTransferAddressTest, OnlyHttpAndHttpsAddressesWithAHostAreFetchable) {
    struct Case {
        std::string address;
        bool fetchable;
    };
    // The scheme is matched in either case, and a host must follow the two slashes. Bytes from
    // 0x80 up are accepted, whereas spaces, control characters and 0x7F are not; a line break in
    // an address could otherwise add lines to the request. The case with a NUL passes its length,
    // 19 characters up to the slash plus the NUL and the x, because a plain literal would end at
    // the NUL.
    const Case cases[] = {
        {"http://example.com/a.txt", true},
        {"https://example.com/", true},
        {"HTTP://EXAMPLE.COM/", true},
        {"HtTpS://example.com/a?b=c#d", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://example.com/caf\xC3\xA9", true},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"http://", false},
        {"https://", false},
        {"http:///path", false},
        {"http:/example.com", false},
        {"example.com", false},
        {"", false},
        {" http://example.com/", false},
        {"http://example.com/a b", false},
        {"http://example.com/\r\nHost: evil", false},
        {"http://example.com/\n", false},
        {"http://example.com/\t", false},
        {std::string("http://example.com/\0x", 21), false},
        {"http://example.com/\x7F", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisualHttpTransfer::isFetchableAddress(c.address), c.fetchable) << c.address;
    }
}

} // namespace
