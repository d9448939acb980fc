// The shipped library, loaded and driven the way a host does it.
#include "LogCapture.h"
#include "protocol/HostSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if !defined(_WIN32)
#include <syslog.h>
#endif

using DararizudHost::HostSession;

namespace {

// Drives the built plug-in through HostSession and checks the statuses, log lines and registration
// data that come back. A test that runs makes its own session and brings it up with
// loadAndInitialise before sending anything else. The two logging tests start their LogCapture
// after that, so the single line they expect belongs to the one message they send.
constexpr const char* kPluginPath = DARARIZUD_PLUGIN_PATH;

// The order matters: the library is loaded, its main entry initialised, the registration
// confirmed, and then the visualizer gets its own init. A failed ASSERT leaves this helper, not
// the test that called it.
void loadAndInitialise(HostSession& session) {
    std::string error;
    ASSERT_TRUE(session.load(kPluginPath, error)) << error;
    ASSERT_EQ(session.initialise(), kVisualNoErr);
    ASSERT_TRUE(session.isRegistered());
    ASSERT_EQ(session.sendVisualInit(), kVisualNoErr);
}

} // namespace

TEST(PluginLibraryTest, UnhandledMessageReachesTheSystemLogAsItsExactLine) {
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "Windows: checked through Wine's event-log trace";
    }
    HostSession session;
    loadAndInitialise(session);
    LogCapture capture;
    // The log prints the code in decimal: 0x7A7A7A7A is 2054847098.
    EXPECT_EQ(session.send(0x7A7A7A7A, nullptr), kVisualUnimplementedErr);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text,
              "Err: Unhandled message 2054847098 in file: ..\\..\\source\\VisualMain (line: 526) "
              "[Vavavo::VisualMain::VisualPluginHandler])");
#if !defined(_WIN32)
    EXPECT_EQ(lines[0].ident, "Dararizud");
    EXPECT_EQ(lines[0].facility, LOG_USER);
    EXPECT_EQ(lines[0].priority, LOG_INFO);
#endif
    EXPECT_TRUE(capture.leftSyslogSettingsAlone());
}

TEST(PluginLibraryTest, NullRecordOfTheVisualizerInitIsRefusedWithoutTouchingMemory) {
    HostSession session;
    loadAndInitialise(session);
    LogCapture capture;
    EXPECT_EQ(session.send(kVisualPluginInitMessage, nullptr), kVisualParamErr);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        // 1768843636 is 0x696E6974, the characters "init". rfind from position 0 can match only at
        // the start, so this is a prefix check that leaves the source line number open.
        EXPECT_EQ(capture.texts()[0].rfind("Err: Message 1768843636 arrived without its record in file: "
                                           "..\\..\\source\\VisualMain (line: ",
                                           0),
                  0u)
            << capture.texts()[0];
    }
}

TEST(PluginLibraryTest, LoadsRegistersAndUnloadsManyTimesInOneProcess) {
    for (int cycle = 0; cycle < 100; ++cycle) {
        // The session lives inside the loop body, so it is destroyed before the next cycle loads
        // the library again.
        HostSession session;
        loadAndInitialise(session);
        ASSERT_EQ(session.send(kVisualPluginIdleMessage, nullptr), kVisualNoErr);
        const HostSession::ShutdownStatus status = session.shutdown();
        ASSERT_EQ(status.visualCleanup, kVisualNoErr) << "cycle " << cycle;
        ASSERT_EQ(status.mainCleanup, kVisualNoErr) << "cycle " << cycle;
    }
}

TEST(PluginLibraryTest, RegistrationHeaderCarriesTheRealRecordSize) {
    HostSession session;
    loadAndInitialise(session);
    EXPECT_EQ(session.registrationHeader().majorVersion, 10u);
    EXPECT_EQ(session.registrationHeader().minorVersion, 7u);
    EXPECT_EQ(session.registrationHeader().messageInfoSize, sizeof(HostMessageRecord));
    EXPECT_EQ(session.registration().refCon, nullptr) << "the visualizer init writes 0";
}
