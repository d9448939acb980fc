// The update check through host sessions against a real HTTP server on 127.0.0.1: the plug-in is
// linked into the test and dararizud-host's script runner speaks the protocol to it. The version
// record's address and the check on a headless canvas come from the update manager's test seams;
// opened pages go to a recorder instead of a browser.
#include "TestHttpServer.h"
#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualPageOpener.h"
#include "VisualActor.h"
#include "VisualIdentifier.h"
#include "VisualMain.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualStageControl.h"
#include "VisualUpdateManager.h"
#include "canvas/HostFrame.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;
using DararizudHost::HostFrame;
using DararizudTest::TestHttpRoute;
using DararizudTest::TestHttpServer;

// Declared by hand because the test links the plug-in instead of loading it. SetUp gives this
// address to the script runner as its entry point. With C linkage the linker does not compare
// parameter types, so the signature has to be kept equal to the plug-in's own.
extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

constexpr uint32_t kWidth = 960;
constexpr uint32_t kHeight = 540;
// The .invalid domain is reserved and never resolves. One address is http and the other https, so
// both accepted schemes pass through the record.
const std::string kInfoPage = "http://example.invalid/dararizud/info";
const std::string kDownloadPage = "https://example.invalid/dararizud/download";

// recordPage is a free function with no fixture to write to, so the pages live at namespace scope
// and outlast a single test; the lock covers both adding and taking.
std::mutex openedLock;
std::vector<std::string> openedPages;

void recordPage(const std::string& url) {
    std::lock_guard<std::mutex> guard(openedLock);
    openedPages.push_back(url);
}

// The swap hands over the list and empties it under one lock, so a second call returns only what
// was opened since the first.
std::vector<std::string> takeOpenedPages() {
    std::lock_guard<std::mutex> guard(openedLock);
    std::vector<std::string> pages;
    pages.swap(openedPages);
    return pages;
}

/// Pixels of the notice's yellow text: red and green high, blue low.
size_t yellowPixels(const HostFrame& frame, uint32_t top, uint32_t bottom) {
    size_t count = 0;
    // The frame's own height also bounds the loop, so a frame shorter than expected gives fewer
    // rows and no read past its end.
    for (uint32_t y = top; y < bottom && y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* pixel = frame.pixel(x, y);
            // The conditional applies to the whole && chain. A pixel of 200, 200, 40 counts; white
            // text at 200, 200, 200 does not, because its blue is too high.
            count += pixel[0] > 150 && pixel[1] > 150 && pixel[2] < 90 ? 1 : 0;
        }
    }
    return count;
}

TestHttpRoute record(const std::string& text) {
    TestHttpRoute route;
    route.body = text;
    return route;
}

class VisualUpdateSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        folder = uniqueTestFolder("dararizud-update-session-");
        std::filesystem::remove_all(folder);
        // The folder, the record's address and the page recorder are redirected before the runner
        // exists, so no script command can run against the user's preferences or a browser.
        VisualPreferencesStorage::setFolderOverride(folder.string());
        VisualUpdateManager::setUpdateInfoURLForTesting(server.url("/current_version.txt").c_str());
        VisualPageOpener::setRecorder(&recordPage);
        // Drops pages an earlier test opened but did not take.
        takeOpenedPages();
        DararizudHost::ScriptRunner::Settings settings;
        settings.entryPoint = &iTunesPluginMain;
        settings.output = nullptr;
        settings.settledWork = true;
        runner = std::make_unique<DararizudHost::ScriptRunner>(settings);
    }

    void TearDown() override {
        // The runner ends first, while the overrides still stand, so whatever the plug-in does on
        // its way out still meets the test's folder, server and recorder. The folder is deleted
        // last, after the override no longer points to it.
        runner->finish();
        runner.reset();
        VisualUpdateManager::setChecksHeadlessCanvasForTesting(false);
        VisualUpdateManager::setUpdateInfoURLForTesting(nullptr);
        VisualPageOpener::setRecorder(nullptr);
        VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(folder);
    }

    // The text is parsed as a whole before its first command runs, so a syntax error runs nothing.
    // A failing ASSERT returns from this function only: the rest of the text is dropped and the
    // test is marked failed, but its caller goes on.
    void run(const std::string& text) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(text, commands, error)) << error.message;
        for (const DararizudHost::ScriptCommand& command : commands) {
            std::string reason;
            ASSERT_TRUE(runner->runCommand(command, reason)) << reason;
        }
    }

    /// Pulses for that much of the host's time.
    void play(int64_t milliseconds) {
        // Multiplies before dividing to keep short times exact: at 60 pulses a second, 100 ms
        // gives 6 pulses. 5 ms would round down to 0, which the minimum raises to 1.
        run("pulse " + std::to_string(std::max<int64_t>(1, milliseconds * runner->pulseRateHz() / 1000)));
    }

    /// A headless show of a playing track, checked for updates as a window would be.
    void startHeadlessShow(bool checkForUpdate = true) {
        VisualUpdateManager::setChecksHeadlessCanvasForTesting(true);
        run("canvas headless " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "\ninit\n");
        // Activation starts the check, so the preference has to be in place before the activate
        // command below.
        VisualPreferences::setValue(kCheckForUpdate, checkForUpdate);
        VisualPreferences::storeValues();
        run("activate\ntrack name=\"Shenandoah\" total=600000\nplay\n");
    }

    /// The record's download runs beside the show, at the network's pace: wait for it (bounded).
    static void waitForDownloads() {
        // The steady clock keeps the ten seconds independent of changes to the system time.
        // Running out of time ends the loop, and the expectation after it then reports the
        // failure.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (VisualDownloadQueue::getDownloadCount() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), 0u) << "the download ended";
    }

    HostFrame frame() {
        HostFrame captured;
        std::string error;
        // EXPECT, since gtest's ASSERT macros work only in functions that return void.
        EXPECT_TRUE(runner->canvas()->captureFrame(captured, error)) << error;
        return captured;
    }

    // Looks at the bottom quarter only: rows 405 to 539 of 540.
    size_t noticePixels() { return yellowPixels(frame(), kHeight * 3 / 4, kHeight); }

    // A missing actor and one that is present but not on both read as off.
    static bool noticeIsOn() {
        VisualActor* notice = VisualStageControl::getActorByName("UPDATESERVICE");
        return notice != nullptr && notice->getState() == kVisActOn;
    }

    TestHttpServer server;
    std::filesystem::path folder;
    std::unique_ptr<DararizudHost::ScriptRunner> runner;
};

struct RecordCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    TestHttpRoute route;
    bool announces;
};

// gtest finds this by argument-dependent lookup, so it has to stay in RecordCase's namespace;
// otherwise failures would print the struct's raw bytes.
void PrintTo(const RecordCase& recordCase, std::ostream* out) {
    *out << recordCase.name;
}

class VisualUpdateRecordSessionTest : public VisualUpdateSessionTest,
                                      public ::testing::WithParamInterface<RecordCase> {};

TEST_P(VisualUpdateRecordSessionTest, OnlyANewerVersionBringsTheNotice) {
    server.route("/current_version.txt", GetParam().route);
    startHeadlessShow();
    // A stalled server keeps the download open, so waiting here would use up the ten seconds and
    // fail.
    if (!GetParam().route.stallBeforeHeaders) {
        waitForDownloads();
    }
    play(3000);
    // One request even for errors and unreadable records: nothing is retried during the three
    // seconds.
    EXPECT_EQ(server.getRequestCount("/current_version.txt"), 1);
    EXPECT_EQ(noticeIsOn(), GetParam().announces);
    if (GetParam().announces) {
        EXPECT_GT(noticePixels(), 500u) << "the notice's yellow text at the bottom";
    } else {
        EXPECT_EQ(noticePixels(), 0u);
    }
    // Deactivation never waits on the server, whatever it does.
    run("deactivate\n");
    // This matters most for the stalled record, whose download has not been waited for:
    // deactivation has to remove it from the queue.
    EXPECT_EQ(VisualDownloadQueue::getDownloadCount(), 0u);
}

TestHttpRoute withStatus(int status) {
    // The body announces a newer version, so only the status can keep the notice away.
    TestHttpRoute route = record("2.1.6|" + kInfoPage + "|" + kDownloadPage);
    route.status = status;
    return route;
}

TestHttpRoute stalled() {
    TestHttpRoute route;
    route.stallBeforeHeaders = true;
    return route;
}

// Measured against the plug-in's 2.1.5. OutOfRange uses 261 because a plain comparison would find
// it greater than 5 and announce it, while the record must be refused as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Records, VisualUpdateRecordSessionTest,
    ::testing::Values(RecordCase{"Newer", record("2.1.6|" + kInfoPage + "|" + kDownloadPage + "\r\n"), true},
                      RecordCase{"NewerMajor", record("3|" + kInfoPage + "|" + kDownloadPage), true},
                      RecordCase{"Same", record("2.1.5|" + kInfoPage + "|" + kDownloadPage), false},
                      RecordCase{"Older", record("1.9.9|" + kInfoPage + "|" + kDownloadPage), false},
                      RecordCase{"Malformed", record("<html>not a record</html>"), false},
                      RecordCase{"OutOfRange", record("2.1.261|" + kInfoPage + "|" + kDownloadPage), false},
                      RecordCase{"NotFound", withStatus(404), false},
                      RecordCase{"ServerError", withStatus(500), false},
                      RecordCase{"Stalled", stalled(), false}),
    [](const ::testing::TestParamInfo<RecordCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(VisualUpdateSessionTest, TheNoticeFadesInStaysAndGoesWhileTheKeysOpenItsPages) {
    // The line breaks after each address must be trimmed, or the opened pages below would not
    // match.
    server.route("/current_version.txt", record("2.1.6|" + kInfoPage + "\r\n|" + kDownloadPage + "\r\n"));
    startHeadlessShow();
    waitForDownloads();
    play(100);
    ASSERT_TRUE(noticeIsOn());
    // After 100 ms the notice is on but still faint, so fewer pixels pass the yellow thresholds
    // than 2.5 seconds later.
    const size_t fadingIn = noticePixels();
    play(2500);
    const size_t shown = noticePixels();
    EXPECT_GT(shown, 500u);
    EXPECT_LT(fadingIn, shown);

    // The result tells whether the key was taken. The mixed case shows that a capital letter works
    // as well.
    EXPECT_TRUE(VisualMain::handleKeyPress('i'));
    EXPECT_TRUE(VisualMain::handleKeyPress('D'));
    EXPECT_EQ(takeOpenedPages(), (std::vector<std::string>{kInfoPage, kDownloadPage}));

    play(14000); // 16.6 s after it came: still there
    EXPECT_TRUE(noticeIsOn());
    EXPECT_GT(noticePixels(), 500u);
    play(3000); // past 19 s: faded out and off
    EXPECT_FALSE(noticeIsOn());
    EXPECT_EQ(noticePixels(), 0u);
    // With the notice gone its keys are no longer taken, and no page opens.
    EXPECT_FALSE(VisualMain::handleKeyPress('i'));
    EXPECT_FALSE(VisualMain::handleKeyPress('d'));
    EXPECT_TRUE(takeOpenedPages().empty());
}

TEST_F(VisualUpdateSessionTest, NoCheckWhenThePreferenceIsOffOrOnAPlainHeadlessCanvas) {
    // 9.9.9 is newer than the plug-in, so a check made by mistake would also bring the notice.
    server.route("/current_version.txt", record("9.9.9|" + kInfoPage + "|" + kDownloadPage));
    startHeadlessShow(false);
    play(3000);
    EXPECT_EQ(server.getRequestCount("/current_version.txt"), 0);
    run("deactivate\ncleanup\n");

    // Renders and headless sessions never touch the network.
    VisualUpdateManager::setChecksHeadlessCanvasForTesting(false);
    run("init\n");
    // The preference is on this time, so only the headless canvas, kept from the first half, holds
    // the check back.
    VisualPreferences::setValue(kCheckForUpdate, true);
    VisualPreferences::storeValues();
    run("activate\n");
    play(3000);
    EXPECT_EQ(server.getRequestCount("/current_version.txt"), 0);
    EXPECT_FALSE(noticeIsOn());
}

TEST_F(VisualUpdateSessionTest, EachActivationChecksAfresh) {
    server.route("/current_version.txt", record("2.1.6|" + kInfoPage + "|" + kDownloadPage));
    startHeadlessShow();
    waitForDownloads();
    play(500);
    EXPECT_TRUE(noticeIsOn());
    // Neither init nor a new track comes between, so the second request below is due to activation
    // alone; a remembered result would leave the count at 1.
    run("deactivate\nactivate\n");
    waitForDownloads();
    play(500);
    EXPECT_EQ(server.getRequestCount("/current_version.txt"), 2);
    EXPECT_TRUE(noticeIsOn());
}

// The real window and its key hook: the keys typed into the host's window reach the notice.
TEST_F(VisualUpdateSessionTest, KeysTypedIntoTheWindowOpenThePages) {
    server.route("/current_version.txt", record("2.1.6|" + kInfoPage + "|" + kDownloadPage));
    std::vector<DararizudHost::ScriptCommand> commands;
    DararizudHost::ScriptError error;
    ASSERT_TRUE(DararizudHost::ScriptParser::parse("canvas window 640x360\n", commands, error));
    std::string reason;
    // Run directly instead of through run(), which would fail the test where no window can be
    // opened; that case is skipped.
    if (!runner->runCommand(commands[0], reason)) {
        GTEST_SKIP() << "no window here: " << reason;
    }
    run("init\n");
    VisualPreferences::setValue(kCheckForUpdate, true);
    VisualPreferences::storeValues();
    run("activate\ntrack name=\"Shenandoah\" total=600000\nplay\n");
    // Real time here: draw until the record has come (bounded).
    for (int i = 0; i < 200 && !noticeIsOn(); ++i) {
        run("draw\nwait 25\n");
    }
    ASSERT_TRUE(noticeIsOn());
    // Each key gets its own wait and draw, so the pages are recorded in the order the last check
    // expects.
    run("key i\nwait 50\ndraw\nkey d\nwait 50\ndraw\n");
    EXPECT_EQ(takeOpenedPages(), (std::vector<std::string>{kInfoPage, kDownloadPage}));
}

} // namespace
