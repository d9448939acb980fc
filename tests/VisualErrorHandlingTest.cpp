/*
 * Runs the plug-in's log writer against a recording of the system log and compares the lines that
 * arrive with what was asked for. A LogCapture is opened before the first captured write, holds
 * the lines in the order of the calls, and gives them back as plain texts or with their ident,
 * options, facility and raw datagram. The tests go from delivery and the host's own syslog
 * settings to formatting, long lines, error codes and null text. Where no capture is possible the
 * fixture skips them.
 */
#include "Tools/VisualErrorHandling.h"
#include "LogCapture.h"
#include "Tools/VisualSystemLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using Vavavo::VisualErrorHandling;

#if !defined(_WIN32)
#include <syslog.h>
#endif

namespace {
// A skip in SetUp keeps the test body from running, so the bodies may use the captured lines
// without asking for LogCapture::isAvailable again.
class VisualErrorHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LogCapture::isAvailable()) {
            GTEST_SKIP() << "the system log of this platform is checked end to end";
        }
    }
};
} // namespace

TEST_F(VisualErrorHandlingTest, SendsEachLineToTheLogSocketUnderTheEventSource) {
    LogCapture capture;
    VisualErrorHandling::writeLog("pluginHandle is NULL");
    VisualErrorHandling::writeLog("second line");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "pluginHandle is NULL");
    EXPECT_EQ(lines[1].text, "second line");
#if !defined(_WIN32)
    EXPECT_EQ(lines[0].ident, "Dararizud");
    EXPECT_EQ(lines[0].facility, LOG_USER);
    EXPECT_EQ(lines[0].priority, LOG_INFO);
    EXPECT_TRUE(lines[0].option & LOG_PID);
    // Priority (user, info), timestamp with the month in English and the day padded, tag, text.
    const std::string& datagram = lines[0].datagram;
    char month[4] = {0};
    int day = 0, hour = 0, minute = 0, second = 0, pid = 0, textAt = 0;
    // The 14 in front is user (1 * 8) plus info (6). %2d also skips a padding blank, and %n stores
    // where the text starts without counting as a conversion, so a full match gives 6.
    ASSERT_EQ(std::sscanf(datagram.c_str(), "<14>%3s %2d %2d:%2d:%2d Dararizud[%d]: %n", month, &day, &hour,
                          &minute, &second, &pid, &textAt),
              6)
        << datagram;
    const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    EXPECT_NE(std::find(months.begin(), months.end(), month), months.end()) << datagram;
    // Four characters of <14> and fifteen of a timestamp such as "Jan  5 12:34:56" put the tag at
    // 19. The scan above would accept an unpadded day; this comparison does not.
    EXPECT_EQ(datagram.compare(19, 11, " Dararizud["), 0) << "a timestamp of fixed width: " << datagram;
    EXPECT_EQ(datagram.substr(static_cast<size_t>(textAt)), "pluginHandle is NULL");
#endif
    EXPECT_TRUE(capture.leftSyslogSettingsAlone());
}

#if !defined(_WIN32)
// The plug-in is a guest in its host's process: the ident, options and facility the host chose with
// openlog stay its own after the plug-in has written.
TEST_F(VisualErrorHandlingTest, TheHostsOwnLogSettingsSurviveThePluginsLines) {
    // Option and facility differ from the LOG_PID and LOG_USER of the plug-in's lines, so a
    // setting left behind by the plug-in would show in the host's line.
    openlog("HostProgram", LOG_CONS, LOG_LOCAL3);
    {
        LogCapture capture;
        VisualErrorHandling::writeLog("a line of the plug-in");
        syslog(LOG_NOTICE, "%s", "a line of the host");
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].ident, "Dararizud");
        EXPECT_EQ(lines[1].text, "a line of the host");
        EXPECT_EQ(lines[1].ident, "HostProgram");
        EXPECT_EQ(lines[1].facility, LOG_LOCAL3);
        EXPECT_EQ(lines[1].option, LOG_CONS);
        EXPECT_TRUE(capture.leftSyslogSettingsAlone());
    }
    closelog();
}
#endif

TEST_F(VisualErrorHandlingTest, FormatsLocatedLinesWithTheCFormattingRules) {
    LogCapture capture;
    VisualErrorHandling::writeLogFormat("Err: Unhandled message %d in file: %s (line: %d) [%s])", 1234,
                                        "..\\..\\source\\VisualMain", 526,
                                        "Vavavo::VisualMain::VisualPluginHandler");
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0],
              "Err: Unhandled message 1234 in file: ..\\..\\source\\VisualMain (line: 526) "
              "[Vavavo::VisualMain::VisualPluginHandler])");
}

TEST_F(VisualErrorHandlingTest, KeepsLinesLongerThanTheFormattingBufferWhole) {
    LogCapture capture;
    // With the prefix, 3006 characters have to come back in one line.
    const std::string longText(3000, 'x');
    VisualErrorHandling::writeLogFormat("Warn: %s", longText.c_str());
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "Warn: " + longText);
}

TEST_F(VisualErrorHandlingTest, LastErrorLineNamesTheOperationTheCodeAndTheSystemText) {
    LogCapture capture;
    // Set after the capture is built, whose own calls could otherwise change errno before
    // writeLastError reads it.
    errno = ENOENT;
    VisualErrorHandling::writeLastError("CreateFile");
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "CreateFile failed with error " + std::to_string(ENOENT) + ": " +
                                      Vavavo::VisualSystemLog::errorText(ENOENT));
    // Backs up the comparison above, which would also hold if the system text were empty on both
    // sides.
    EXPECT_NE(Vavavo::VisualSystemLog::errorText(ENOENT), "");
}

TEST_F(VisualErrorHandlingTest, LastErrorOfZeroStillWritesALine) {
    LogCapture capture;
    errno = 0;
    VisualErrorHandling::writeLastError("Nothing");
    ASSERT_EQ(capture.texts().size(), 1u);
    // rfind limited to position 0 tests for a prefix; the system's wording for 0 is left open.
    EXPECT_EQ(capture.texts()[0].rfind("Nothing failed with error 0: ", 0), 0u) << capture.texts()[0];
}

TEST_F(VisualErrorHandlingTest, NullTextIsIgnored) {
    LogCapture capture;
    VisualErrorHandling::writeLog(nullptr);
    EXPECT_TRUE(capture.texts().empty());
}
