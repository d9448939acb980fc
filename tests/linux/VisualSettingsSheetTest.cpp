// The plug-in's side of the Linux settings window: a program of ours (here small scripts that play
// its part) receives the state and sends changes, which the plug-in applies at its next poll.
#include "VisualSettingsSheet.h"

#include "LogCapture.h"
#include "TestFolder.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSettingsController.h"
#include "linux/ChildProcessRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;
namespace fs = std::filesystem;

namespace {

// Runs the settings sheet against a real child process. useProgram writes a shell script into the
// test's folder and names it as the settings program, open starts it and hands it the state as
// text, and pollUntil calls poll until the effect of the script's lines shows. What the program
// got is read back from the file "received"; what the plug-in did is read from the preferences,
// the saved file and the drained queue. Preferences and queue are shared by the process, so SetUp
// and TearDown reset both. A test names its program before it calls open.
class VisualSettingsSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-settings-sheet-");
        fs::create_directories(folder);
        // Values held from an earlier test are dropped before the folder changes, and the defaults
        // are set after it, so that what is read from here on comes from this test's folder.
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride((folder / "settings").string());
        VisualPreferences::setDefaultValues();
        drain();
    }

    // The sheet goes first: dispose returns once the program has ended, so no script is still
    // writing to "received" while the folder is removed.
    void TearDown() override {
        VisualSettingsSheet::dispose();
        VisualSettingsSheet::setProgramForTesting("");
        drain();
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride("");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A settings program that keeps what it receives in "received" and runs body after the state.
    void useProgram(const std::string& body) {
        const fs::path program = folder / "settings-program";
        std::ofstream script(program);
        // The loop stores the line "end" before it stops at it, so "received" can equal the
        // state's text exactly. The input stays open after that, and the body can go on reading
        // later lines such as "raise".
        script << "#!/bin/sh\n"
               << "received='" << (folder / "received").string() << "'\n"
               << "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$received\"; "
               << "[ \"$line\" = end ] && break; done\n"
               << body << "\n";
        // Closed before it is run: Linux refuses to start a file that is still open for writing,
        // and the text may sit in the stream's buffer until then.
        script.close();
        fs::permissions(program, fs::perms::owner_all);
        VisualSettingsSheet::setProgramForTesting(program.string());
    }

    // A file not yet written reads as an empty string, so this can be asked before the program has
    // got anything.
    std::string received() const {
        std::ifstream stream(folder / "received");
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    // Polls as the host's messages would, until done or 10 s have passed (a real process answers).
    static bool pollUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            VisualSettingsSheet::poll();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Returns the keys in the order they were popped and leaves the queue empty. A comparison
    // therefore checks the order too, and covers just what was posted since the last call.
    static std::vector<VisualNotificationKey> drain() {
        VisualNotificationQueue::moveIncoming();
        std::vector<VisualNotificationKey> keys;
        while (VisualNotificationQueue::size() > 0) {
            keys.push_back(VisualNotificationQueue::pop().getKey());
        }
        return keys;
    }

    static std::string effect() {
        char value[VisualPreferences::kMaxCharValueLength + 1];
        VisualPreferences::getValue(kCoverArtEffectPref, value);
        return value;
    }

    VisualSettingsState state() const { return VisualSettingsController::readState({"DejaVu Sans"}); }

    fs::path folder;
};

TEST_F(VisualSettingsSheetTest, ChangesSentByTheWindowAreAppliedAtTheNextPoll) {
    // The script writes "closed" after its read loop, which stops at the end of the input. A
    // program that was killed instead would leave no such line.
    useProgram("printf 'effect Cuboid\\ntrack 0\\n'\n"
               "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$received\"; done\n"
               "echo closed >> \"$received\"");
    const VisualSettingsState opened = state();
    ASSERT_TRUE(VisualSettingsSheet::open(opened, nullptr));
    EXPECT_TRUE(VisualSettingsSheet::isOpen());
    // Waiting for the second line is enough for both, as the lines are applied in the order sent.
    // "track 0" means not shown, so it sets the hide preference to true.
    ASSERT_TRUE(pollUntil([] { return VisualPreferences::getValue(kHideTrackInfoPref); }));
    EXPECT_EQ(effect(), "Cuboid");
    EXPECT_EQ(drain(), (std::vector<VisualNotificationKey>{kCoverArtEffectMsg, kNoShowTrackInfoMsg}));
    EXPECT_EQ(received(), opened.toText());

    // Opened again: the same window comes to the front.
    ASSERT_TRUE(VisualSettingsSheet::open(opened, nullptr));
    ASSERT_TRUE(pollUntil([&] { return received() == opened.toText() + "raise\n"; })) << received();

    // Clean-up: the end of its input closes the window, and the program has ended when dispose returns.
    VisualSettingsSheet::dispose();
    EXPECT_FALSE(VisualSettingsSheet::isOpen());
    EXPECT_EQ(received(), opened.toText() + "raise\nclosed\n");
}

TEST_F(VisualSettingsSheetTest, AWindowKilledMidChangeLosesNothingItCompleted) {
    // The first line ends with a line break, the second does not, and then the script kills
    // itself. "reflection 0" is applied, while "effect Cub" is never completed, so the effect
    // stays "None".
    useProgram("printf 'reflection 0\\neffect Cub'\nkill -9 $$");
    ASSERT_TRUE(VisualSettingsSheet::open(state(), nullptr));
    ASSERT_TRUE(pollUntil([] { return !VisualSettingsSheet::isOpen(); }));
    EXPECT_FALSE(VisualPreferences::getValue(kShowReflectionCoverArtPref));
    EXPECT_EQ(effect(), "None");
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kNoReflectCoverArtMsg});
    // The saved file reads back whole.
    VisualPreferences::dispose();
    VisualPreferences::setDefaultValues();
    EXPECT_FALSE(VisualPreferences::getValue(kShowReflectionCoverArtPref));
    // And the settings open again.
    useProgram("exit 0");
    EXPECT_TRUE(VisualSettingsSheet::open(state(), nullptr));
}

TEST_F(VisualSettingsSheetTest, LinesThatAreNoSettingAreLoggedAndChangeNothing) {
    // Three lines with an unknown effect, a page that does not exist and an unknown word, then one
    // line of 5000 bytes. The valid "update 0" comes last as a marker: once it has taken effect,
    // the four before it have been dealt with, and it shows that reading resumes after the long
    // line. Four refused lines give four log lines, the long one last.
    useProgram("printf 'effect Plasma\\npage 9\\nnonsense\\n'\n"
               "head -c 5000 /dev/zero | tr '\\\\0' x\nprintf '\\nupdate 0\\n'\n"
               "while IFS= read -r line; do :; done");
    LogCapture log;
    ASSERT_TRUE(VisualSettingsSheet::open(state(), nullptr));
    ASSERT_TRUE(pollUntil([] { return !VisualPreferences::getValue(kCheckForUpdate); }));
    EXPECT_EQ(effect(), "None");
    EXPECT_EQ(VisualPreferences::getValue(kPreferencePane), 0);
    if (LogCapture::isAvailable()) {
        const std::vector<std::string> lines = log.texts();
        ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
        EXPECT_NE(lines[3].find("longer than 1024 bytes"), std::string::npos) << lines[3];
    }
}

TEST_F(VisualSettingsSheetTest, AProgramThatIgnoresTheEndOfItsInputIsEndedAtCleanUp) {
    // The script writes down its process id, ignores TERM and HUP and never reads its input, so
    // neither the closed input nor a polite signal ends it.
    useProgram("echo $$ > \"$received.pid\"\ntrap '' TERM HUP\nwhile :; do sleep 1; done");
    ASSERT_TRUE(VisualSettingsSheet::open(state(), nullptr));
    const fs::path pidFile = folder / "received.pid";
    // The shell creates the file before echo fills it, so its size is checked as well: an empty
    // file would give no number to read.
    ASSERT_TRUE(pollUntil([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }));
    std::ifstream stream(pidFile);
    pid_t process = 0;
    stream >> process;
    ASSERT_GT(process, 0);
    VisualSettingsSheet::dispose();
    // Ended and reaped: no such process any more.
    EXPECT_NE(kill(process, 0), 0);
}

TEST_F(VisualSettingsSheetTest, AChangeThatCannotBeSavedTakesEffectAndTheWindowIsToldWhyInOneLine) {
    // The file made read-only by the user; the program waits on a pipe of the test's between its two
    // changes, so that the test can make the file writable in between.
    std::string path;
    ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
    VisualPreferencesStorage::createFolders(path);
    std::ofstream(path, std::ios::binary) << "kTrackInfoFontSize = 40\r\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path go = folder / "go";
    // Opening a named pipe for reading waits for a writer, so the script stops at "read -r step"
    // after its first change until the test opens "go" for writing. That fixes the order: failed
    // save, file made writable, second change.
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    useProgram("printf 'cover 0\\n'\n"
               "IFS= read -r line; printf '%s\\n' \"$line\" >> \"$received\"\n"
               "read -r step < '" +
               go.string() +
               "'\n"
               "printf 'reflection 1\\n'\n"
               "IFS= read -r line; printf '%s\\n' \"$line\" >> \"$received\"\n"
               "while IFS= read -r line; do :; done");
    const VisualSettingsState opened = state();
    ASSERT_TRUE(VisualSettingsSheet::open(opened, nullptr));
    const std::string line =
        "status The preferences could not be saved: " + path + " is read-only. Changes still apply.\n";
    ASSERT_TRUE(pollUntil([&] { return received() == opened.toText() + line; })) << received();
    // The show has the change; the file is as the user left it.
    EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref));
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kNoShowCoverArtMsg});
    std::ifstream unchanged(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unchanged), std::istreambuf_iterator<char>()),
              "kTrackInfoFontSize = 40\r\n");

    // Writable again: the next change saves both, and the line is cleared.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(go) << "go\n";
    // An empty message after "status " is how the window is told to clear its line. "cover 0"
    // failed to save earlier, yet it is in the file now, because the second save writes both.
    ASSERT_TRUE(pollUntil([&] { return received() == opened.toText() + line + "status \n"; })) << received();
    VisualPreferences::dispose();
    VisualPreferences::setDefaultValues();
    EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref));
    EXPECT_TRUE(VisualPreferences::getValue(kShowReflectionCoverArtPref));
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40);
}

TEST_F(VisualSettingsSheetTest, AFullDiskOrAReadOnlyFolderIsToldInTheWindowAndTheShowKeepsTheChange) {
    struct Case {
        const char* what;
        bool full;
        // A part of the expected message: it follows the path for the full disk and comes before
        // it for the read-only folder, as the line that builds reason shows.
        const char* reason;
    };
    for (const Case& c : {Case{"a full disk", true, " could not be written (No space left on device)"},
                          Case{"a read-only folder", false, "no new file could be made beside "}}) {
        const fs::path settings = folder / "settings";
        fs::create_directories(settings);
        std::string path;
        ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
        useProgram("printf 'cover 0\\n'\n"
                   "IFS= read -r line; printf '%s\\n' \"$line\" >> \"$received\"\n"
                   "while IFS= read -r line; do :; done");
        // The mount and the changed preferences stay in the child process, which hands its
        // findings back as one string. A text starting with "skip " means that the folder could
        // not be set up here, and the test is then skipped.
        const ChildRun run = runInChild([&]() -> std::string {
            const std::string why = mountPrivateFolder(settings.string(), 64);
            if (!why.empty()) {
                return "skip " + why;
            }
            // After the mount, because mounting hides whatever the folder held before.
            VisualPreferencesStorage::createFolders(path);
            std::ofstream(path, std::ios::binary) << "kTrackInfoFontSize = 40\r\n";
            VisualPreferences::dispose();
            VisualPreferences::setDefaultValues();
            if (c.full) {
                std::ofstream filler(settings / "filler", std::ios::binary);
                const std::string block(4096, 'x');
                // Writes blocks until the stream turns false, which happens when nothing more
                // fits.
                while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                }
            } else if (!remountPrivateFolder(settings.string(), true)) {
                return "skip no read-only remount";
            }
            const VisualSettingsState opened = state();
            // "received" lies outside the mounted folder, so the script can still write to it when
            // that folder is full or read-only. Anything beyond the length of the state is the
            // status line.
            if (!VisualSettingsSheet::open(opened, nullptr) ||
                !pollUntil([&] { return received().size() > opened.toText().size(); })) {
                return "no status line: " + received();
            }
            std::ifstream file(path, std::ios::binary);
            const std::string report =
                received().substr(opened.toText().size()) + "show " +
                (VisualPreferences::getValue(kHideCoverArtPref) ? "off" : "on") + "\nfile " +
                std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            VisualSettingsSheet::dispose();
            return report;
        });
        ASSERT_TRUE(run.ended) << c.what;
        if (run.output.rfind("skip ", 0) == 0) {
            GTEST_SKIP() << run.output;
        }
        const std::string reason = c.full ? path + c.reason : c.reason + path + " (Read-only file system)";
        EXPECT_EQ(run.output, "status The preferences could not be saved: " + reason +
                                  ". Changes still apply.\nshow off\nfile kTrackInfoFontSize = 40\r\n")
            << c.what;
        std::error_code ignored;
        fs::remove_all(settings, ignored);
        // The script appends to this file, so text left from the first case would spoil the length
        // comparison in the second.
        fs::remove(folder / "received", ignored);
    }
}

TEST_F(VisualSettingsSheetTest, AMissingProgramIsLoggedByName) {
    VisualSettingsSheet::setProgramForTesting((folder / "no-such-program").string());
    LogCapture log;
    // A program that cannot be started is reported by open itself, without waiting for a poll.
    EXPECT_FALSE(VisualSettingsSheet::open(state(), nullptr));
    EXPECT_FALSE(VisualSettingsSheet::isOpen());
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_NE(log.texts()[0].find("no-such-program"), std::string::npos);
    }
}

} // namespace
