#include "Tools/VisualErrorHandling.h"
#include "LogCapture.h"
#include "Tools/VisualSystemLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using Vavavo::VisualErrorHandling;

#if !defined(_WIN32)
#include <syslog.h>
#endif

namespace {
class VisualErrorHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LogCapture::isAvailable()) {
            GTEST_SKIP() << "the system log of this platform is checked end to end";
        }
    }
};
} // namespace

TEST_F(VisualErrorHandlingTest, WritesEachLineUnderTheEventSourceOpenedAndClosedPerLine) {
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
#endif
    EXPECT_TRUE(capture.openedAndClosedPerLine());
}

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
    const std::string longText(3000, 'x');
    VisualErrorHandling::writeLogFormat("Warn: %s", longText.c_str());
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "Warn: " + longText);
}

TEST_F(VisualErrorHandlingTest, LastErrorLineNamesTheOperationTheCodeAndTheSystemText) {
    LogCapture capture;
    errno = ENOENT;
    VisualErrorHandling::writeLastError("CreateFile");
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "CreateFile failed with error " + std::to_string(ENOENT) + ": " +
                                      Vavavo::VisualSystemLog::errorText(ENOENT));
    EXPECT_NE(Vavavo::VisualSystemLog::errorText(ENOENT), "");
}

TEST_F(VisualErrorHandlingTest, LastErrorOfZeroStillWritesALine) {
    LogCapture capture;
    errno = 0;
    VisualErrorHandling::writeLastError("Nothing");
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0].rfind("Nothing failed with error 0: ", 0), 0u) << capture.texts()[0];
}

TEST_F(VisualErrorHandlingTest, NullTextIsIgnored) {
    LogCapture capture;
    VisualErrorHandling::writeLog(nullptr);
    EXPECT_TRUE(capture.texts().empty());
}
