// The update check end to end: the version record served by a real HTTP server on 127.0.0.1, fetched
// by the download queue, read by the render pass, and the keys [i] and [d] opening its pages (caught by
// the page opener's recorder) only while the notice is on. The show's clock is driven by hand; the
// tests wait for the server and the worker with bounded polls of real time. The canvas is headless,
// so every test that wants a download lets the check run on a headless canvas through its test seam.
#include "VisualUpdateManager.h"
#include "Actors/UpdateServiceActor.h"
#include "HeadlessGraphicsFixture.h"
#include "TestHttpServer.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualPageOpener.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualActor.h"
#include "VisualIdentifier.h"
#include "VisualMain.h"
#include "VisualMainAction.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualStageControl.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using DararizudTest::TestHttpRoute;
using DararizudTest::TestHttpServer;
using namespace Vavavo;

namespace {

constexpr const char* kRecordPath = "/dararizud/download/current_version.txt";
constexpr const char* kInfoPage = "https://info.example/dararizud/";
constexpr const char* kDownloadPage = "https://download.example/dararizud/setup";

// At namespace scope because the recorder is a free function that knows no fixture. SetUp empties
// it, so no test sees the pages of an earlier one.
std::vector<std::string> openedPages;

void recordPage(const std::string& url) {
    openedPages.push_back(url);
}

} // namespace

// Runs the whole chain on one thread plus the download's worker: checkForUpdate queues the
// download, render passes move it on and read its result, and the notice actor then answers the
// keys. The state of all these classes is static, so SetUp and TearDown must reset each of them.
class VisualUpdateManagerTest : public HeadlessGraphicsFixture {
protected:
    void SetUp() override {
        HeadlessGraphicsFixture::SetUp();
        ASSERT_TRUE(server.isListening());
        preferencesFolder = uniqueTestFolder("dararizud-update-");
        std::filesystem::remove_all(preferencesFolder);
        // Set before the preferences are touched, so that the test stores its values in its own
        // folder. Dropping the held values and setting the defaults then gives each test the same
        // start.
        VisualPreferencesStorage::setFolderOverride(preferencesFolder.string());
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
        VisualTiming::dispose();
        VisualTiming::setManualClock(true);
        setClock(0);
        VisualPlayerState::dispose();
        // Keys are answered only while the show is on screen, so without this every key press
        // would be refused.
        VisualPlayerState::getInstance()->setShowMode(kIsShowingInWindow);
        openedPages.clear();
        VisualPageOpener::setRecorder(&recordPage);
        VisualUpdateManager::setUpdateInfoURLForTesting(server.url(kRecordPath).c_str());
        VisualUpdateManager::setChecksHeadlessCanvasForTesting(true);
    }

    void TearDown() override {
        // The order of a deactivation: no download may outlive the string it fills.
        VisualDownloadQueue::dispose();
        // The workers go after the queue and before the manager, whose record a download writes
        // to.
        VisualThreadingManager::dispose();
        VisualUpdateManager::dispose();
        // These overrides are static and would carry over into other tests of the same process.
        // Null takes the test's address away; an empty string, as the first test uses it, stands
        // for having no address.
        VisualUpdateManager::setUpdateInfoURLForTesting(nullptr);
        VisualUpdateManager::setChecksHeadlessCanvasForTesting(false);
        VisualPageOpener::setRecorder(nullptr);
        VisualStageControl::dispose();
        VisualNotificationQueue::dispose();
        VisualAnimationRegistry::dispose();
        VisualTiming::dispose();
        VisualTiming::setManualClock(false);
        VisualPlayerState::dispose();
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(preferencesFolder);
        HeadlessGraphicsFixture::TearDown();
    }

    static void setClock(int64_t ms) {
        // The sample is only the time to be taken over; the update makes it the present time that
        // the render passes see.
        VisualTiming::setManualSampleInMS(ms);
        VisualTiming::update();
    }

    static void setCheckForUpdate(bool check) {
        VisualPreferences::setValue(kCheckForUpdate, check);
        VisualPreferences::storeValues();
    }

    void serve(const std::string& record) {
        TestHttpRoute route;
        route.body = record;
        server.route(kRecordPath, route);
    }

    // Render passes at the present time until the condition holds, or ten seconds of real time.
    static bool passUntil(const std::function<bool()>& condition) {
        // Measured in real time, because the show's clock stands still here while the server and
        // the worker take their time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // The pass comes before the first look at the condition, since passes are what move a
            // queued download on. The condition is also tried before the deadline, so a result
            // that arrives late in the last round still counts.
            VisualMainAction::renderAction();
            if (condition()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The download has ended and its announcement, if any, has been handled by a render pass.
    static bool downloadSettles() {
        const bool ended = passUntil([] { return VisualDownloadQueue::getDownloadCount() == 0; });
        VisualThreadingManager::waitForRunningThreads(5000);
        VisualMainAction::renderAction();
        return ended;
    }

    // Render passes every 100 ms of the show's clock from..to.
    static void runClock(int64_t from, int64_t to) {
        // Both ends are included: 0 to 1000 makes 11 passes. Small steps let fades and waiting
        // times go through their stages instead of leaping over them.
        for (int64_t t = from; t <= to; t += 100) {
            setClock(t);
            VisualMainAction::renderAction();
        }
    }

    static VisualActor* notice() { return VisualStageControl::getActorByName("UPDATESERVICE"); }
    // Also false while the actor is not on the stage yet, so it can be polled from the first pass
    // on.
    static bool noticeIsOn() { return notice() != nullptr && notice()->getState() == kVisActOn; }

    // Presses every key the notice knows and a few it does not; what each press answered.
    static std::vector<bool> pressKeys() {
        std::vector<bool> consumed;
        for (const uint32_t key :
             {uint32_t('i'), uint32_t('I'), uint32_t('d'), uint32_t('D'), uint32_t('x'), uint32_t(' ')}) {
            consumed.push_back(VisualMain::handleKeyPress(key));
        }
        return consumed;
    }

    TestHttpServer server;
    std::filesystem::path preferencesFolder;
};

TEST_F(VisualUpdateManagerTest, TheCheckDownloadsOnlyWhenAllowedAndNotOnAHeadlessCanvasOfItsOwnAccord) {
    struct Case {
        const char* name;
        bool preference;
        bool checksHeadless;
        bool url;
        uint32_t downloads;
    };
    // Each of the first three rows lacks exactly one condition, and the last has them all, so a
    // download that is queued wrongly points to the condition that was ignored.
    const Case cases[] = {
        {"preference off", false, true, true, 0},
        {"headless canvas", true, false, true, 0},
        {"no address", true, true, false, 0},
        {"allowed", true, true, true, 1},
    };
    for (const Case& c : cases) {
        setCheckForUpdate(c.preference);
        VisualUpdateManager::setChecksHeadlessCanvasForTesting(c.checksHeadless);
        VisualUpdateManager::setUpdateInfoURLForTesting(c.url ? server.url(kRecordPath).c_str() : "");
        VisualUpdateManager::checkForUpdate();
        EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), c.downloads) << c.name;
        // The second call must leave the count as it was: in the allowed case it stays at 1
        // instead of rising to 2.
        VisualUpdateManager::checkForUpdate();
        EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), c.downloads)
            << c.name << ": one check per activation";
        // Ends this activation. Otherwise the next case would still count as checked and queue
        // nothing.
        VisualDownloadQueue::dispose();
        VisualThreadingManager::dispose();
        VisualUpdateManager::dispose();
    }
    EXPECT_EQ(server.getRequestCount(kRecordPath), 0) << "no pass ran: nothing reached the network";
}

TEST_F(VisualUpdateManagerTest, ANewerVersionShowsTheNoticeAndItsKeysOpenThePagesOnlyWhileItIsOn) {
    // Version, information page and download page, divided by bars. 2.1.6 is one step above 2.1.5,
    // which the next test treats as the same version; the line break at the end must not become
    // part of the address.
    serve(std::string("2.1.6|") + kInfoPage + "|" + kDownloadPage + "\r\n");
    EXPECT_EQ(pressKeys(), std::vector<bool>(6, false)) << "no notice yet";

    VisualUpdateManager::checkForUpdate();
    ASSERT_TRUE(passUntil(&noticeIsOn));
    EXPECT_EQ(server.getRequestCount(kRecordPath), 1);
    EXPECT_EQ(openedPages, std::vector<std::string>()) << "nothing opens by itself";

    runClock(0, 1000);
    // Capital and small letters work alike. The last two keys are not the notice's and are passed
    // on as not handled.
    EXPECT_EQ(pressKeys(), (std::vector<bool>{true, true, true, true, false, false}));
    // Four presses, four openings: a repeated key opens its page again.
    EXPECT_EQ(openedPages, (std::vector<std::string>{kInfoPage, kInfoPage, kDownloadPage, kDownloadPage}));

    // Fade-in, 15 s, fade-out: the keys go with the notice.
    openedPages.clear();
    // The 15 s and the two fades together end between 18 s and 20 s, so the notice is still on
    // after this run and gone after the next.
    runClock(1100, 18000);
    ASSERT_TRUE(noticeIsOn());
    EXPECT_TRUE(VisualMain::handleKeyPress('d'));
    runClock(18100, 20000);
    EXPECT_EQ(notice()->getState(), kVisActNoShow);
    EXPECT_EQ(pressKeys(), std::vector<bool>(6, false));
    EXPECT_EQ(openedPages, std::vector<std::string>{kDownloadPage});

    // Not while the show is not on screen either.
    notice()->setState(kVisActOn);
    VisualPlayerState::getInstance()->setShowMode(kIsNotShowing);
    EXPECT_EQ(pressKeys(), std::vector<bool>(6, false));
    EXPECT_EQ(openedPages.size(), 1u);
}

TEST_F(VisualUpdateManagerTest, RecordsThatNameNoNewerVersionLeaveTheNoticeOff) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const std::string pages = std::string("|") + kInfoPage + "|" + kDownloadPage;
    // From the unreadable bytes on, the records name a version starting with 3, which would be
    // newer, so only the flaw named in the row can keep the notice off. The last address is 18 +
    // 2031 = 2049 bytes long.
    const Case cases[] = {
        {"the same version", 200, "2.1.5" + pages},
        {"an older version", 200, "1.9.9" + pages},
        {"a number out of range", 200, "258.0.0" + pages},
        {"no version", 200, pages},
        {"not a record", 200, "<html><body>Moved</body></html>"},
        {"bytes that are not UTF-8", 200, "3\xFF.0.0" + pages},
        {"no record on the server", 404, "3.0.0" + pages},
        // An address that is no one address makes the record unreadable.
        {"an address with a blank inside", 200,
         std::string("3.0.0|https://info.example/a b|") + kDownloadPage},
        {"an address with a quote", 200, std::string("3.0.0|") + kInfoPage + "|https://d.example/\"x"},
        {"an address of 2049 bytes", 200,
         std::string("3.0.0|") + kInfoPage + "|https://d.example/" + std::string(2031, 'a')},
    };
    for (const Case& c : cases) {
        TestHttpRoute route;
        route.status = c.status;
        route.body = c.body;
        server.route(kRecordPath, route);
        VisualUpdateManager::checkForUpdate();
        // Waiting for the notice would be no use here, as it must never come on; the download has
        // to be over before its absence means anything.
        ASSERT_TRUE(downloadSettles()) << c.name;
        EXPECT_FALSE(VisualUpdateManager::isNewerVersionAvailable()) << c.name;
        EXPECT_EQ(notice()->getState(), kVisActNoShow) << c.name;
        EXPECT_EQ(pressKeys(), std::vector<bool>(6, false)) << c.name;
        VisualDownloadQueue::dispose();
        VisualThreadingManager::dispose();
        VisualUpdateManager::dispose();
    }
    EXPECT_EQ(openedPages, std::vector<std::string>());
}

TEST_F(VisualUpdateManagerTest, AddressesAreTrimmedAndUnfitOnesAreNeverOpened) {
    struct Case {
        const char* name;
        std::string record;
        std::vector<std::string> opened; // by [i], then [d]
    };
    // Blanks and line breaks around an address are cut off, while the previous test shows that one
    // inside spoils the record. An address that is empty or of another scheme leaves the notice
    // on, but its key opens nothing.
    const Case cases[] = {
        {"line breaks and blanks",
         std::string("3.0.0|  ") + kInfoPage + " \r\n|\t" + kDownloadPage + "\r\n",
         {kInfoPage, kDownloadPage}},
        {"other schemes", "3.0.0|file:///etc/passwd|javascript:alert(1)", {}},
        {"an empty second field", std::string("3.0.0||") + kDownloadPage + "\r\n", {kDownloadPage}},
    };
    for (const Case& c : cases) {
        openedPages.clear();
        serve(c.record);
        VisualUpdateManager::checkForUpdate();
        ASSERT_TRUE(passUntil(&noticeIsOn)) << c.name;
        // The key counts as handled even when there is no page to open, so it does not fall
        // through to other uses.
        EXPECT_TRUE(VisualMain::handleKeyPress('i')) << c.name << ": the notice takes its keys";
        EXPECT_TRUE(VisualMain::handleKeyPress('d')) << c.name;
        EXPECT_EQ(openedPages, c.opened) << c.name;
        VisualDownloadQueue::dispose();
        VisualThreadingManager::dispose();
        VisualUpdateManager::dispose();
        // The stage goes too, unlike in the test before: a notice still on from this case would
        // satisfy the next wait before its record had been read.
        VisualStageControl::dispose();
    }
}

TEST_F(VisualUpdateManagerTest, EveryActivationChecksAfreshAfterDisposeForgotTheRecord) {
    serve(std::string("2.2.0|") + kInfoPage + "|" + kDownloadPage);
    VisualUpdateManager::checkForUpdate();
    ASSERT_TRUE(passUntil(&noticeIsOn));
    ASSERT_TRUE(VisualUpdateManager::isNewerVersionAvailable());

    VisualDownloadQueue::dispose();
    VisualUpdateManager::dispose();
    EXPECT_FALSE(VisualUpdateManager::isNewerVersionAvailable());
    // Called directly, past the notice and its keys, to show that the manager itself holds no
    // address any more.
    VisualUpdateManager::openInfoPage();
    VisualUpdateManager::openDownloadPage();
    EXPECT_EQ(openedPages, std::vector<std::string>());

    // Removes the notice that is still on, so that the wait below can end only through the second
    // check.
    VisualStageControl::dispose();
    VisualUpdateManager::checkForUpdate();
    ASSERT_TRUE(passUntil(&noticeIsOn));
    // One request for each activation: the second check asked the server again and did not reuse
    // the first answer.
    EXPECT_EQ(server.getRequestCount(kRecordPath), 2);
}

TEST_F(VisualUpdateManagerTest, DisposeWhileTheDownloadStallsLeavesNothingBehind) {
    TestHttpRoute stalled;
    // The server stops after three bytes of the record, so the download stays under way until it
    // is disposed of.
    stalled.stallAfterBytes = 3;
    stalled.body = std::string("3.0.0|") + kInfoPage;
    server.route(kRecordPath, stalled);
    VisualUpdateManager::checkForUpdate();
    VisualMainAction::renderAction();
    // Waits until the request has arrived, so that the dispose meets a download in progress and
    // not one that is merely queued.
    ASSERT_TRUE(passUntil([this] { return server.getRequestCount(kRecordPath) == 1; }));
    VisualDownloadQueue::dispose();
    VisualUpdateManager::dispose();
    // A message left over from the broken download would be handled in this pass and could switch
    // the notice on.
    VisualMainAction::renderAction();
    EXPECT_FALSE(VisualUpdateManager::isNewerVersionAvailable());
    EXPECT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->getState(), kVisActNoShow);
}
