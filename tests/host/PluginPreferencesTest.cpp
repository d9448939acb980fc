// The host sets the visualizer's preferences as its settings would: one line replaced or added,
// everything else kept as it was.
#include "protocol/PluginPreferences.h"

#include <gtest/gtest.h>

using DararizudHost::PluginPreferences;

namespace {

// A whole preferences text before and after the effect is set to Flag.
struct TextCase {
    const char* before;
    const char* after;
};

class PluginPreferencesTextTest : public ::testing::TestWithParam<TextCase> {};

} // namespace

TEST_P(PluginPreferencesTextTest, TheEffectLineIsReplacedOrAddedAndTheRestKept) {
    // The value is passed bare and the quotes are added by withText, as is the "\r\n" at the end
    // of the line.
    EXPECT_EQ(PluginPreferences::withText(GetParam().before, "kCoverArtEffectPref", "Flag"),
              GetParam().after);
}

// The replaced line is written anew in one fixed form, so the indent, the tab and the bare "\n" of
// the third text disappear with the old value, while the line keeps its place between its
// neighbours. A name that is not there yet is added at the end, after comments and blank lines.
INSTANTIATE_TEST_SUITE_P(
    Texts, PluginPreferencesTextTest,
    ::testing::Values(
        TextCase{"", "kCoverArtEffectPref = \"Flag\"\r\n"},
        TextCase{"kCoverArtEffectPref = \"Slide\"\r\n", "kCoverArtEffectPref = \"Flag\"\r\n"},
        // Other preferences, their order and their line ends stay; a last line without an end gets one.
        TextCase{
            "kFadeInTimeOnPlayInMS = 100\r\n  kCoverArtEffectPref\t=\"None\"\nkHideLyricsPref = true",
            "kFadeInTimeOnPlayInMS = 100\r\nkCoverArtEffectPref = \"Flag\"\r\nkHideLyricsPref = true\r\n"},
        // A name that only begins like it is another preference; a second line of it goes.
        TextCase{"kCoverArtEffectPrefOld = \"x\"\r\nkCoverArtEffectPref = \"A\"\r\nkCoverArtEffectPref = "
                 "\"B\"\r\n",
                 "kCoverArtEffectPrefOld = \"x\"\r\nkCoverArtEffectPref = \"Flag\"\r\n"},
        TextCase{"# not a preference\r\n\r\n",
                 "# not a preference\r\n\r\nkCoverArtEffectPref = \"Flag\"\r\n"}));

TEST(PluginPreferencesTest, KnowsTheSevenEffectNamesExactly) {
    for (const char* name : PluginPreferences::kEffectNames) {
        EXPECT_TRUE(PluginPreferences::isEffectName(name)) << name;
    }
    // Names must match to the letter: another case, an empty name or a trailing space is refused.
    EXPECT_FALSE(PluginPreferences::isEffectName("flag"));
    EXPECT_FALSE(PluginPreferences::isEffectName(""));
    EXPECT_FALSE(PluginPreferences::isEffectName("Flag "));
}

#if !defined(_WIN32)
// The real program, `dararizud-host --effect NAME info`, on preferences files of every odd kind that
// a user's settings folder can hold, and several of them at once.
#include "../TestFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A started host and the read end of the pipe that carries its output. Both stay -1 when no pipe
// could be made. finishHost closes the pipe and collects the process, so each run is to be
// finished once.
struct HostRun {
    pid_t process = -1;
    int output = -1;
};

// Starts the host with its settings folder at configHome; its standard output and error go to a pipe.
HostRun startHost(const fs::path& configHome, const std::string& effect) {
    int ends[2];
    HostRun run;
    // With O_CLOEXEC the pipe's own descriptors close when the host program starts, while the
    // copies made by dup2 stay open as its output. Hosts started side by side thus don't hold on
    // to each other's pipes.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return run;
    }
    run.process = fork();
    if (run.process == 0) {
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        execl(DARARIZUD_HOST_PROGRAM, DARARIZUD_HOST_PROGRAM, "--effect", effect.c_str(), "info",
              static_cast<char*>(nullptr));
        // Reached only when the program could not be started. _exit leaves without running the
        // exit handlers or flushing the buffers that the child copied from the test process.
        _exit(127);
    }
    // The parent has to give up its own write end, or the pipe would never report its end and
    // finishHost would read until the deadline.
    close(ends[1]);
    run.output = ends[0];
    return run;
}

struct HostResult {
    int status = -1; ///< exit status; -1 when it had to be killed
    std::string output;
};

// Waits at most 10 s for the host to end; one that hangs is killed.
HostResult finishHost(HostRun run) {
    HostResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    for (;;) {
        // The time left is worked out anew for each read, so the 10 s hold for the whole run and
        // not for each piece of output.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait = {run.output, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t count = read(run.output, buffer, sizeof(buffer));
        if (count <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(run.output);
    int status = 0;
    pid_t ended = 0;
    // The end of the output can come shortly before the end of the process, so this asks without
    // blocking and sleeps 1 ms between tries, up to the same deadline.
    while ((ended = waitpid(run.process, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        poll(nullptr, 0, 1);
    }
    if (ended == 0) {
        kill(run.process, SIGKILL);
        waitpid(run.process, &status, 0);
        // The status is still -1 here, which no case expects, and the output read so far goes into
        // the failure message.
        return result;
    }
    // A death by signal is told apart from ordinary exit codes as shells do it: signal 11 gives
    // 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Describes what is at the path itself, as lstat doesn't follow links. The inode number shows when
// a thing was replaced by another of the same kind. The mode is printed in decimal, so 0600 reads
// "mode 384".
std::string kindAt(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return "nothing";
    }
    const char* kind = S_ISREG(status.st_mode)    ? "file"
                       : S_ISDIR(status.st_mode)  ? "folder"
                       : S_ISFIFO(status.st_mode) ? "pipe"
                       : S_ISLNK(status.st_mode)  ? "link"
                                                  : "other";
    return std::string(kind) + " " + std::to_string(status.st_ino) + " mode " +
           std::to_string(status.st_mode & 07777);
}

// Widens each character to one 16-bit unit behind the byte order mark, which is right for ASCII
// only: "k" becomes 6B 00 in little-endian and 00 6B in big-endian order. The braces build a
// two-character string, so the NUL is kept.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return bytes;
}

// Gives each test a settings folder of its own, which startHost hands to the program through
// XDG_CONFIG_HOME. The target for links lies outside the folder of the preferences file, so that
// it doesn't disturb the count of what is left beside that file.
class PluginPreferencesFileTest : public ::testing::Test {
public:
    void SetUp() override {
        home = uniqueTestFolder("dararizud-host-prefs-");
        file = home / "Vizizidud" / "Dararizud" / "Preferences.txt";
        elsewhere = home / "elsewhere";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    // Called before every case or round, since they share one home: the file, the link and its
    // target from the last one must all be gone.
    void fresh() {
        fs::remove_all(home);
        fs::create_directories(file.parent_path());
    }
    static void writeTo(const fs::path& path, const std::string& contents, fs::perms mode) {
        // The temporary stream is closed at the end of this statement, before the mode is set. The
        // mode comes last so that a read-only file can still be filled, and so that the umask has
        // no say in it.
        std::ofstream(path, std::ios::binary) << contents;
        fs::permissions(path, mode);
    }

    fs::path home;
    fs::path file;
    fs::path elsewhere;
};

constexpr const char* kOtherKeys = "kTrackInfoFontSize = 40\r\nkHideLyricsPref = true\r\n";

} // namespace

TEST_F(PluginPreferencesFileTest, TheProgramWritesOnlyRegularFilesWholeAndLeavesEverythingElseAsItIs) {
    using fs::perms;
    const std::string effectLine = "kCoverArtEffectPref = \"Flag\"\r\n";
    // The long line alone takes the file past 1048576 bytes. The key behind it would be lost if
    // the program read only up to its limit and wrote that back.
    const std::string megabyteLine =
        "kTrackInfoFontSize = 40\r\n#" + std::string(1024 * 1024, 'x') + "\r\nkHideLyricsPref = true\r\n";
    // One thing found at the preferences path, with the exit status, the message and the contents
    // expected after the program has run.
    struct Case {
        const char* what;
        std::function<void(PluginPreferencesFileTest&)> make;
        int status;
        const char* error; ///< the end of the one line on standard error; "" for none
        std::string after; ///< the file's (or the link's target's) contents afterwards
        bool throughLink;  ///< the contents are the link's target's
    };
    const Case cases[] = {
        {"a file of mode 0600",
         [](auto& t) { writeTo(t.file, kOtherKeys, perms::owner_read | perms::owner_write); }, 0, "",
         std::string(kOtherKeys) + effectLine, false},
        {"a read-only file (0444)",
         [](auto& t) {
             // In a folder that can be written to, a new file could still be renamed over this
             // one, so the refusal has to come from looking at the file's mode.
             writeTo(t.file, kOtherKeys, perms::owner_read | perms::group_read | perms::others_read);
         },
         1, "is read-only; it is left as it is", kOtherKeys, false},
        {"a link to a file of mode 0640",
         [](auto& t) {
             writeTo(t.elsewhere, kOtherKeys, perms::owner_read | perms::owner_write | perms::group_read);
             fs::create_symlink(t.elsewhere, t.file);
         },
         0, "", std::string(kOtherKeys) + effectLine, true},
        {"a folder", [](auto& t) { fs::create_directory(t.file); }, 1,
         "is not a regular file; it is left as it is", "", false},
        {"a pipe", [](auto& t) { ASSERT_EQ(mkfifo(t.file.c_str(), 0644), 0); }, 1,
         "is not a regular file; it is left as it is", "", false},
        {"a link to a pipe, as to a device",
         [](auto& t) {
             // Opening a pipe that nobody writes to blocks an ordinary reader. A host that did so
             // would be killed at the deadline and show up with status -1.
             ASSERT_EQ(mkfifo(t.elsewhere.c_str(), 0644), 0);
             fs::create_symlink(t.elsewhere, t.file);
         },
         1, "is not a regular file; it is left as it is", "", false},
        {"UTF-16, little-endian",
         [](auto& t) { writeTo(t.file, utf16(kOtherKeys, false), perms::owner_all); }, 0, "",
         std::string(kOtherKeys) + effectLine, false},
        {"UTF-16, big-endian", [](auto& t) { writeTo(t.file, utf16(kOtherKeys, true), perms::owner_all); }, 0,
         "", std::string(kOtherKeys) + effectLine, false},
        {"a megabyte line with keys after it",
         [&](auto& t) { writeTo(t.file, megabyteLine, perms::owner_all); }, 1,
         "is longer than 1048576 bytes; it is left as it is", megabyteLine, false},
    };
    for (const Case& c : cases) {
        fresh();
        c.make(*this);
        // Both are noted before the host starts; the checks below compare against them.
        const std::string fileBefore = kindAt(file);
        const std::string elsewhereBefore = kindAt(elsewhere);
        const HostResult result = finishHost(startHost(home, "Flag"));
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.output;
        // Standard output and error share the pipe, so the exact match also shows that a refusing
        // host prints this one line and nothing else.
        if (c.error[0] != '\0') {
            EXPECT_EQ(result.output,
                      "dararizud-host: the preferences file '" + file.string() + "' " + c.error + "\n")
                << c.what;
        }
        if (c.status != 0) {
            // The whole description is compared, inode included: after a refusal the very same
            // file, folder, pipe or link must still be there.
            EXPECT_EQ(kindAt(file), fileBefore) << c.what << ": left as it is";
        } else if (!c.throughLink) {
            // The mode is the old file's (the inode is a new one).
            EXPECT_EQ(kindAt(file).substr(kindAt(file).find(" mode")),
                      fileBefore.substr(fileBefore.find(" mode")))
                << c.what;
        }
        // A regular link target may be a new inode after a write, so only its mode is compared.
        // Anything else is compared whole; "nothing" has no mode part, and cutting at a position
        // that wasn't found would throw.
        EXPECT_EQ(kindAt(elsewhere).substr(0, 4) == "file"
                      ? kindAt(elsewhere).substr(kindAt(elsewhere).find(" mode"))
                      : kindAt(elsewhere),
                  elsewhereBefore.substr(0, 4) == "file"
                      ? elsewhereBefore.substr(elsewhereBefore.find(" mode"))
                      : elsewhereBefore)
            << c.what;
        // Empty contents stand for a folder or a pipe, which are not read: opening the pipe here
        // would block the test. Comparing inside EXPECT_TRUE keeps a megabyte of text out of a
        // failure message.
        if (!c.after.empty()) {
            EXPECT_TRUE(contentsOf(c.throughLink ? elsewhere : file) == c.after) << c.what;
        }
        if (c.throughLink) {
            // Writing through a link must change its target and not put a plain file in the link's
            // place.
            EXPECT_TRUE(fs::is_symlink(file)) << c.what;
        }
        // One entry means the file alone, so any helper file the program made there must be gone
        // again.
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
            << c.what << ": nothing left beside the file";
    }
}

TEST_F(PluginPreferencesFileTest, HostsStartedAtOnceEachWriteAWholeFileAndLoseNoKey) {
    // Indexed by host number, so there must be at least as many names as the largest group of 8.
    const std::vector<std::string> effects = {"None",    "Flag",  "Cuboid", "Kaleidoscope",
                                              "Vertigo", "Slide", "Plasma", "Flag"};
    for (size_t hosts : {2u, 4u, 8u}) {
        for (int round = 0; round < 5; ++round) {
            fresh();
            writeTo(file, kOtherKeys, fs::perms::owner_read | fs::perms::owner_write);
            // All hosts of a round are started before the first is waited for, so that their reads
            // and writes can overlap.
            std::vector<HostRun> runs;
            for (size_t host = 0; host < hosts; ++host) {
                runs.push_back(startHost(home, effects[host]));
            }
            std::set<std::string> lines;
            for (const HostRun& run : runs) {
                const HostResult result = finishHost(run);
                EXPECT_EQ(result.status, 0) << hosts << " hosts: " << result.output;
            }
            const std::string after = contentsOf(file);
            bool oneOfThem = false;
            for (size_t host = 0; host < hosts; ++host) {
                // Any host may be the last to write, so each one's effect is accepted, but only as
                // a single line after both other keys. A mixed or cut file, or one with two effect
                // lines, matches none of them.
                oneOfThem = oneOfThem || after == std::string(kOtherKeys) + "kCoverArtEffectPref = \"" +
                                                      effects[host] + "\"\r\n";
            }
            EXPECT_TRUE(oneOfThem) << hosts << " hosts, round " << round << ": " << after;
            // The mode of 0600 must survive however many times the file was replaced in the round.
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
        }
    }
}
#endif
