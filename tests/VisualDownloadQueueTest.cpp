// The download queue against a real HTTP server on 127.0.0.1: what the requester receives, what is
// announced, and that stopping never waits on the network. The show's clock is driven by hand; the
// tests wait for the server and the worker with bounded polls of real time.
#include "Tools/VisualDownloadQueue.h"
#include "TestHttpServer.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualString.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualIdentifier.h"
#include "VisualImage.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using DararizudTest::TestHttpRoute;
using DararizudTest::TestHttpServer;
using Vavavo::VisualDownloadQueue;
using Vavavo::VisualIdentifier;
using Vavavo::VisualNotification;
using Vavavo::VisualNotificationQueue;
using Vavavo::VisualString;
using Vavavo::VisualThreadingManager;
using Vavavo::VisualTiming;

namespace {

// Timeouts are measured as distances from this start.
constexpr int64_t kClockStart = 50000;

/// Polls until the condition holds or 30 seconds of real time have passed. (WinINet's synchronous
/// requests may hold the worker for seconds on a stalled server before it turns to the next one.)
bool eventually(const std::function<bool()>& condition) {
    // The deadline uses the steady clock because the show's clock stands still unless a test moves
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Takes out everything posted so far and returns it in order. Posted notifications first wait in
// an incoming list, so without the move the queue would look empty. It also serves to discard
// leftovers between tests.
std::vector<VisualNotification> drainPosted() {
    std::vector<VisualNotification> posted;
    VisualNotificationQueue::moveIncoming();
    while (VisualNotificationQueue::size() != 0) {
        posted.push_back(VisualNotificationQueue::pop());
    }
    return posted;
}

class VisualDownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running against a server that does not
        // listen.
        ASSERT_TRUE(server.isListening());
        VisualTiming::setManualClock(true);
        setClock(kClockStart);
        drainPosted();
    }
    void TearDown() override {
        // The queue goes first so that its worker is told to stop before the threads are cleared
        // up. Draining comes after both, which also removes what was posted late, and only then
        // does the clock return to real time.
        VisualDownloadQueue::dispose();
        VisualThreadingManager::dispose();
        drainPosted();
        VisualTiming::setManualClock(false);
        VisualTiming::dispose();
    }

    static void setClock(int64_t milliseconds) {
        // A new sample takes effect only with the update that follows.
        VisualTiming::setManualSampleInMS(milliseconds);
        VisualTiming::update();
    }

    /// Starts the worker as a render pass would, then waits until every download has ended.
    static bool runUntilDone() {
        VisualDownloadQueue::processDownloads();
        // The count covers waiting and running downloads alike, so 0 means that each has either
        // delivered or been given up.
        const bool done = eventually([] { return VisualDownloadQueue::getDownloadCount() == 0; });
        VisualThreadingManager::reapFinishedThreads();
        return done;
    }

    TestHttpServer server;
    const VisualIdentifier identity;
};

struct ServerCase {
    const char* name;
    TestHttpRoute route;
    bool announced;      // kStringWithIdentifierLoadedAndCreatedMsg with the identity
    std::u16string text; // what the string holds afterwards
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the case.
void PrintTo(const ServerCase& serverCase, std::ostream* out) {
    *out << serverCase.name;
}

TestHttpRoute body(const std::string& text) {
    TestHttpRoute route;
    route.body = text;
    return route;
}

TestHttpRoute status(int code, const std::string& text) {
    TestHttpRoute route = body(text);
    route.status = code;
    return route;
}

// A string that was never filled has null code units and gives an empty result, so the failing
// cases can simply expect empty text.
std::u16string unitsOf(const VisualString& string) {
    const uint16_t* units = string.getCodeUnits();
    return units == nullptr ? std::u16string() : std::u16string(units, units + string.getLength());
}

class VisualDownloadQueueServerTest : public VisualDownloadQueueTest,
                                      public ::testing::WithParamInterface<ServerCase> {};

TEST_P(VisualDownloadQueueServerTest, TheStringReceivesTheBodyOnlyWhenTheWholeOfItArrived) {
    const ServerCase& serverCase = GetParam();
    // The route has to be in place before the download is queued, as the worker may ask for it at
    // any time after it starts.
    server.route("/record.txt", serverCase.route);
    VisualString record;
    ASSERT_TRUE(record.initWithContentsOfURL(server.url("/record.txt").c_str(), identity));
    ASSERT_TRUE(runUntilDone());

    const std::vector<VisualNotification> posted = drainPosted();
    if (serverCase.announced) {
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].getKey(), Vavavo::kStringWithIdentifierLoadedAndCreatedMsg);
        EXPECT_EQ(posted[0].getIdentifier(), identity);
        // The notification carries the address of the requesting string itself, not a copy, so the
        // string must still exist when it is handled.
        EXPECT_EQ(posted[0].getPointer(), &record);
    } else {
        EXPECT_TRUE(posted.empty());
    }
    EXPECT_EQ(unitsOf(record), serverCase.text);
}

TestHttpRoute truncated() {
    TestHttpRoute route = body("2.1.6|http://a/|http://b/");
    // The six bytes sent are \"2.1.6|\", which looks like the start of a good record. Keeping a
    // partial body would therefore pass for a real version.
    route.truncateAfterBytes = 6;
    return route;
}

TestHttpRoute endless() {
    TestHttpRoute route;
    route.endless = true;
    return route;
}

TestHttpRoute announcedHuge() {
    TestHttpRoute route = body("2.1.6");
    // One byte above the cap is announced though only five are sent, so the refusal has to come
    // from the header. The LL suffix makes the sum at least 64 bits wide.
    route.announcedLength = VisualDownloadQueue::kMaxTextBytes + 1LL;
    return route;
}

TestHttpRoute justOverTheCap() {
    TestHttpRoute route = body(std::string(VisualDownloadQueue::kMaxTextBytes + 1, 'x'));
    // Without a Content-Length nothing can be refused up front, so the bytes must be counted as
    // they arrive.
    route.noContentLength = true;
    return route;
}

// Only a complete, non-empty body with a success status is announced. Bad UTF-8 is no failure:
// 0xE9 lacks its continuation bytes and becomes U+FFFD while the rest survives. The last argument
// turns the case name into the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, VisualDownloadQueueServerTest,
    ::testing::Values(ServerCase{"GoodRecord", body("2.1.6|http://i/|http://d/\r\n"), true,
                                 u"2.1.6|http://i/|http://d/\r\n"},
                      ServerCase{"NotFound", status(404, "<html>gone</html>"), false, u""},
                      ServerCase{"ServerError", status(500, "<html>oops</html>"), false, u""},
                      ServerCase{"EmptyBody", body(""), false, u""},
                      ServerCase{"TruncatedBody", truncated(), false, u""},
                      ServerCase{"EndlessBody", endless(), false, u""},
                      ServerCase{"AnnouncedAboveTheCap", announcedHuge(), false, u""},
                      ServerCase{"DeliveredAboveTheCap", justOverTheCap(), false, u""},
                      ServerCase{"NotUtf8", body("caf\xE9 2.1.6"), true, u"caf\uFFFD 2.1.6"}),
    [](const ::testing::TestParamInfo<ServerCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(VisualDownloadQueueTest, RedirectsAreFollowedToTheBody) {
    TestHttpRoute first;
    first.status = 302;
    first.headers = {{"Location", server.url("/second")}};
    // The copy keeps status 302, which makes this a second hop. Its Location is a bare path, so
    // both absolute and relative targets are covered.
    TestHttpRoute second = first;
    second.headers = {{"Location", "/record.txt"}};
    server.route("/first", first);
    server.route("/second", second);
    server.route("/record.txt", body("3.0.0"));
    VisualString record;
    record.initWithContentsOfURL(server.url("/first").c_str(), identity);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(unitsOf(record), u"3.0.0");
    // Three requests are made, but the requester hears of one download.
    EXPECT_EQ(drainPosted().size(), 1u);
    EXPECT_EQ(server.getLastUserAgent("/record.txt"), "Vavavo Remote Access/1.0");
}

TEST_F(VisualDownloadQueueTest, AddressesThatCannotBeFetchedEndWithoutATouchOfTheNetwork) {
    // The addresses cover unsupported schemes, an empty one and a port that refuses connections.
    // They all end alike: the download leaves the queue, nothing is posted and the string stays
    // unfilled.
    for (const std::string& address :
         {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"), std::string(""),
          "http://127.0.0.1:" + std::to_string(TestHttpServer::findRefusingPort()) + "/refused"}) {
        SCOPED_TRACE(address);
        VisualString record;
        // Queuing never fails, whatever the address.
        EXPECT_TRUE(record.initWithContentsOfURL(address.c_str(), identity));
        ASSERT_TRUE(runUntilDone());
        EXPECT_TRUE(drainPosted().empty());
        EXPECT_EQ(record.getCodeUnits(), nullptr);
    }
}

TEST_F(VisualDownloadQueueTest, AnImageGetsItsBytesAndIsPostedForDecoding) {
    // The length is 8 signature bytes plus 11 of text. The rest is no picture, which shows that
    // the queue hands bytes on without decoding them.
    const std::string bytes("\x89PNG\r\n\x1a\n-not-really", 19);
    server.route("/cover.png", body(bytes));
    Vavavo::VisualImage image;
    VisualDownloadQueue::addToDownloadQueue(VisualString(server.url("/cover.png").c_str()), image, identity,
                                            VisualDownloadQueue::kMaxImageBytes);
    ASSERT_TRUE(runUntilDone());
    const std::vector<VisualNotification> posted = drainPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].getKey(), Vavavo::kLoadingEncodedImageDataCompletedMsg);
    EXPECT_EQ(posted[0].getPointer(), &image);
    // The size is asserted before the bytes are read, as the next line trusts it for the length of
    // the copy.
    ASSERT_EQ(image.getSize(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.getData()), image.getSize()), bytes);
}

TEST_F(VisualDownloadQueueTest, NothingStartsWithoutADownloadAndOneWorkerServesAll) {
    // The return value tells whether this call started a worker, so it is false with nothing
    // queued and false again below while one is running.
    EXPECT_FALSE(VisualDownloadQueue::processDownloads());
    TestHttpRoute slow = body("first body, held up");
    slow.stallAfterBytes = 5;
    server.route("/slow", slow);
    server.route("/quick", body("quick"));

    VisualString first;
    first.initWithContentsOfURL(server.url("/slow").c_str(), identity);
    EXPECT_TRUE(VisualDownloadQueue::processDownloads());
    // Waiting for the request to reach the server makes sure the worker is busy with the slow
    // transfer before the second download is added.
    ASSERT_TRUE(eventually([&] { return server.getRequestCount("/slow") == 1; }));
    // Added while the worker runs: the running worker takes it, no second one starts.
    const VisualIdentifier quickIdentity;
    VisualString second;
    second.initWithContentsOfURL(server.url("/quick").c_str(), quickIdentity);
    EXPECT_FALSE(VisualDownloadQueue::processDownloads());
    // Two downloads become one: the quick body finishes although the one queued before it is still
    // held up. The checks below confirm which of them was delivered.
    ASSERT_TRUE(eventually([] { return VisualDownloadQueue::getDownloadCount() == 1; }));
    EXPECT_TRUE(VisualDownloadQueue::isWorkerRunning());
    EXPECT_EQ(unitsOf(second), u"quick");
    const std::vector<VisualNotification> posted = drainPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].getIdentifier(), quickIdentity);
}

struct StallCase {
    const char* name;
    TestHttpRoute route;
};

void PrintTo(const StallCase& stallCase, std::ostream* out) {
    *out << stallCase.name;
}

class VisualDownloadQueueStallTest : public VisualDownloadQueueTest,
                                     public ::testing::WithParamInterface<StallCase> {};

TEST_P(VisualDownloadQueueStallTest, ATransferSilentForMoreThanFourSecondsOfTheShowsClockIsDropped) {
    server.route("/stall", GetParam().route);
    VisualString record;
    record.initWithContentsOfURL(server.url("/stall").c_str(), identity);
    VisualDownloadQueue::processDownloads();
    // The transfer must have begun at the starting time before the clock moves, or its silence
    // would be counted from a later moment.
    ASSERT_TRUE(eventually([&] { return server.getRequestCount("/stall") == 1; }));

    // Exactly the limit is not yet more than it. The render pass hands the worker the show's time.
    setClock(kClockStart + VisualDownloadQueue::kStallTimeoutInMS);
    VisualDownloadQueue::processDownloads();
    // Nothing happening cannot be polled for, so the worker gets 300 ms of real time in which a
    // premature drop would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), 1u);

    // One millisecond past the limit is enough, which together with the step before fixes the
    // comparison as strictly greater.
    setClock(kClockStart + VisualDownloadQueue::kStallTimeoutInMS + 1);
    VisualDownloadQueue::processDownloads();
    ASSERT_TRUE(eventually([] { return VisualDownloadQueue::getDownloadCount() == 0; }));
    EXPECT_TRUE(drainPosted().empty());
    EXPECT_EQ(record.getCodeUnits(), nullptr);
}

TestHttpRoute stallBeforeHeaders() {
    TestHttpRoute route;
    route.stallBeforeHeaders = true;
    return route;
}

TestHttpRoute stallMidBody() {
    TestHttpRoute route = body("2.1.6|http://i/|http://d/");
    // Four bytes, \"2.1.\", arrive before the silence, so the case also proves that a dropped
    // transfer leaves no partial text behind.
    route.stallAfterBytes = 4;
    return route;
}

INSTANTIATE_TEST_SUITE_P(Servers, VisualDownloadQueueStallTest,
                         ::testing::Values(StallCase{"BeforeTheHeaders", stallBeforeHeaders()},
                                           StallCase{"MidBody", stallMidBody()}),
                         [](const ::testing::TestParamInfo<StallCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(VisualDownloadQueueTest, DisposeStopsAStalledTransferWithoutWaitingForTheServer) {
    // The server holds the connection until it is destroyed, after the test's end: a dispose that
    // waited on the network would never return.
    server.route("/stall", stallMidBody());
    // The string lives on the heap so that it can be destroyed in mid-test while the worker may
    // still be running.
    auto record = std::make_unique<VisualString>();
    record->initWithContentsOfURL(server.url("/stall").c_str(), identity);
    VisualDownloadQueue::processDownloads();
    ASSERT_TRUE(eventually([&] { return server.getRequestCount("/stall") == 1; }));

    VisualDownloadQueue::dispose();
    // Whatever the worker still does, it no longer reaches the requester.
    record.reset();
    EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), 0u);
    // Dispose does not wait for the worker, so its thread ends some time later. A finished thread
    // leaves the count only when reaped, hence the reaping inside the poll.
    EXPECT_TRUE(eventually([] {
        VisualThreadingManager::reapFinishedThreads();
        return VisualThreadingManager::getThreadCount() == 0;
    }));
    EXPECT_TRUE(drainPosted().empty());

    // A later download gets a new queue that works.
    server.route("/record.txt", body("2.1.6"));
    VisualString again;
    again.initWithContentsOfURL(server.url("/record.txt").c_str(), identity);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(unitsOf(again), u"2.1.6");
}

TEST_F(VisualDownloadQueueTest, AServerThatNeverAnswersTheTlsHandshakeIsDroppedByTheStallRule) {
#if defined(_WIN32)
    // Wine's WinINet waits for the server's handshake answer with no time-out, and neither closing
    // the request's handles nor cancelling the socket's input ends that wait.
    GTEST_SKIP() << "the TLS handshake of WinINet under Wine cannot be bounded";
#endif
    // The test server reads the client's hello as the start of a request that never ends, and
    // answers nothing: a server that takes the connection and never answers the handshake.
    const std::string address = "https" + server.url("/record.txt").substr(4);
    const size_t threadsBefore = VisualThreadingManager::getThreadCount();
    auto record = std::make_unique<VisualString>();
    record->initWithContentsOfURL(address.c_str(), identity);
    VisualDownloadQueue::processDownloads();
    ASSERT_TRUE(eventually([&] { return server.getConnectionCount() == 1; }));

    // Silent for longer than the stall limit of the show's clock: dropped, while the server still
    // holds the connection.
    setClock(kClockStart + VisualDownloadQueue::kStallTimeoutInMS + 1);
    VisualDownloadQueue::processDownloads();
    EXPECT_TRUE(eventually([] {
        VisualDownloadQueue::processDownloads();
        return VisualDownloadQueue::getDownloadCount() == 0;
    }));
    EXPECT_TRUE(drainPosted().empty());
    // And the worker has ended: nothing is left of the transfer after clean-up.
    VisualDownloadQueue::dispose();
    EXPECT_TRUE(eventually([&] {
        VisualThreadingManager::reapFinishedThreads();
        return VisualThreadingManager::getThreadCount() == threadsBefore;
    }));
    EXPECT_FALSE(VisualDownloadQueue::isWorkerRunning());
    EXPECT_EQ(server.getRequestCount("/record.txt"), 0);
}

TEST_F(VisualDownloadQueueTest, DisposeBeforeTheWorkerStartedDropsTheWaitingDownloads) {
    server.route("/record.txt", body("2.1.6"));
    VisualString record;
    record.initWithContentsOfURL(server.url("/record.txt").c_str(), identity);
    // Queuing alone starts no worker; the download waits for the next call that processes the
    // queue.
    EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), 1u);
    VisualDownloadQueue::dispose();
    EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), 0u);
    // False shows that the waiting download was really dropped and not kept for a new queue, and
    // the server's count of 0 confirms it was never requested.
    EXPECT_FALSE(VisualDownloadQueue::processDownloads());
    EXPECT_EQ(server.getRequestCount("/record.txt"), 0);
}

TEST_F(VisualDownloadQueueTest, TheTeardownOfTheShowStartsNoWorkerForAWaitingDownload) {
    server.route("/record.txt", body("2.1.6"));
    VisualString record;
    record.initWithContentsOfURL(server.url("/record.txt").c_str(), identity);
    ASSERT_EQ(VisualDownloadQueue::getDownloadCount(), 1u);
    const size_t threads = VisualThreadingManager::getThreadCount();
    // The deactivation's teardown of the show, which comes before the queue is disposed.
    Vavavo::VisualMainAction::cleanupGraphics();
    EXPECT_FALSE(VisualDownloadQueue::isWorkerRunning());
    EXPECT_EQ(VisualThreadingManager::getThreadCount(), threads);
    VisualDownloadQueue::dispose();
    EXPECT_EQ(server.getRequestCount("/record.txt"), 0);
}

} // namespace
