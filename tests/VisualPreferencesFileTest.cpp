// The preferences file's bytes on disk, on both platforms: what is read and what is replaced, by what
// lies at the path, and writers at once.
#include "VisualPreferencesFile.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

using Vavavo::VisualPreferencesFile;
using Outcome = VisualPreferencesFile::Outcome;
namespace fs = std::filesystem;

namespace {

// Everything is public because the lambdas of the case table reach file and folder through a
// reference to this base class, which protected access would refuse.
class VisualPreferencesFileTest : public ::testing::Test {
public:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-prefs-file-");
        fs::create_directories(folder);
        file = folder / "Preferences.txt";
    }
    void TearDown() override {
        std::error_code ignored;
        // A test may leave the file read-only, which Windows refuses to delete, so the write
        // permission comes back first. Nothing at the path is no failure here.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    static std::string contentsOf(const fs::path& path) {
        // Binary mode keeps each \r\n as two bytes on Windows too. A path that cannot be opened
        // gives an empty string.
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    static void writeTo(const fs::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }
    // Counts what lies directly in the folder, links and subfolders included, so a temporary or
    // lock file left behind shows as one too many.
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path folder;
    fs::path file;
};

// A change that adds a line to whatever the file held.
Outcome addLine(const fs::path& path, const std::string& line, size_t maxBytes = 1024) {
    int errorCode = 0;
    return VisualPreferencesFile::update(
        path.string(), maxBytes,
        [&line](const std::string& contents, std::string& replacement) {
            // The old contents come from update itself and not from a read beforehand, which lets
            // writers at once build on each other's lines.
            replacement = contents + line;
            return true;
        },
        errorCode);
}

} // namespace

TEST_F(VisualPreferencesFileTest, ReadsAndReplacesARegularFileOnlyAndLeavesEverythingElseAsItIs) {
    struct Case {
        const char* what;
        std::function<void(VisualPreferencesFileTest&)> make;
        Outcome read;
        std::string readContents;
        Outcome update;
        std::string after; ///< the file's contents afterwards; "-" for no file
    };
    // The lines are 7 and 9 bytes, 16 together. With the 32-byte limit used below, 16 more # signs
    // reach the limit exactly and 17 pass it by one byte.
    const std::string sixteen = "a = 1\r\nb = 333\r\n";
    // At 32 bytes the update still succeeds though it makes 39, so the limit holds for what is
    // read and not for what is written. At 33 a read still hands over the first 32 bytes, while
    // the update leaves the file untouched.
    const std::vector<Case> cases = {
        {"no file", [](auto&) {}, Outcome::kMissing, "", Outcome::kDone, "c = 3\r\n"},
        {"a file", [&](auto& t) { writeTo(t.file, sixteen); }, Outcome::kDone, sixteen, Outcome::kDone,
         sixteen + "c = 3\r\n"},
        {"an empty file", [](auto& t) { writeTo(t.file, ""); }, Outcome::kDone, "", Outcome::kDone,
         "c = 3\r\n"},
        {"a file of the limit's length", [&](auto& t) { writeTo(t.file, sixteen + std::string(16, '#')); },
         Outcome::kDone, sixteen + std::string(16, '#'), Outcome::kDone,
         sixteen + std::string(16, '#') + "c = 3\r\n"},
        {"a file longer than the limit", [&](auto& t) { writeTo(t.file, sixteen + std::string(17, '#')); },
         Outcome::kTooLong, sixteen + std::string(16, '#'), Outcome::kTooLong,
         sixteen + std::string(17, '#')},
        {"a read-only file",
         [&](auto& t) {
             writeTo(t.file, sixteen);
             fs::permissions(t.file,
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         Outcome::kDone, sixteen, Outcome::kReadOnly, sixteen},
        {"a folder", [](auto& t) { fs::create_directory(t.file); }, Outcome::kNotRegular, "",
         Outcome::kNotRegular, "-"},
#if !defined(_WIN32)
        {"a pipe", [](auto& t) { ASSERT_EQ(mkfifo(t.file.c_str(), 0600), 0); }, Outcome::kNotRegular, "",
         Outcome::kNotRegular, "-"},
        {"a link to nothing", [](auto& t) { fs::create_symlink(t.folder / "gone", t.file); },
         Outcome::kNotRegular, "", Outcome::kNotRegular, "-"},
#endif
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // The case before may have left a read-only file, which would keep remove_all from
        // clearing the folder on Windows.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make(*this);
        // Counted after make has run: 0 for the missing file, otherwise 1. Only the missing file
        // may raise it, from 0 to 1.
        const size_t before = entries();
        // The stale text shows that read clears the string even when there is nothing to read.
        std::string contents = "stale";
        int errorCode = -1;
        // Limits of 32 bytes: the cases are small.
        EXPECT_EQ(VisualPreferencesFile::read(file.string(), 32, contents, errorCode), c.read) << c.what;
        EXPECT_TRUE(contents == c.readContents) << c.what;
        EXPECT_EQ(addLine(file, "c = 3\r\n", 32), c.update) << c.what;
        if (c.after != "-") {
            EXPECT_TRUE(contentsOf(file) == c.after) << c.what;
        } else {
            // symlink_status looks at the link itself, so a link to nothing that was replaced by a
            // regular file would fail here.
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(file))) << c.what;
        }
        EXPECT_EQ(entries(), c.read == Outcome::kMissing ? before + 1 : before)
            << c.what << ": nothing beside it";
    }
}

TEST_F(VisualPreferencesFileTest, AChangeThatMakesNothingLeavesTheFileAsItIs) {
    writeTo(file, "a = 1\r\n");
    int errorCode = 0;
    // A change that returns false calls the write off, which is an outcome of its own.
    EXPECT_EQ(VisualPreferencesFile::update(
                  file.string(), 1024, [](const std::string&, std::string&) { return false; }, errorCode),
              Outcome::kDeclined);
    EXPECT_EQ(contentsOf(file), "a = 1\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(VisualPreferencesFileTest, WritersAtOnceTakeTurnsSoThatNoneLosesWhatAnotherWrote) {
    for (int writers : {2, 4, 8}) {
        // Opening for output truncates, so lines of the round before cannot satisfy the search
        // below.
        writeTo(file, "first = 1\r\n");
        std::vector<std::thread> threads;
        // Preset to a failure, so that a thread which stored nothing is noticed. The vector has
        // its full size before the threads start and each writes only its own element, so no lock
        // is needed.
        std::vector<Outcome> outcomes(static_cast<size_t>(writers), Outcome::kOpenFailed);
        for (int writer = 0; writer < writers; ++writer) {
            threads.emplace_back([&, writer] {
                outcomes[static_cast<size_t>(writer)] =
                    addLine(file, "writer" + std::to_string(writer) + " = 1\r\n");
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        const std::string after = contentsOf(file);
        EXPECT_EQ(after.rfind("first = 1\r\n", 0), 0u) << after;
        for (int writer = 0; writer < writers; ++writer) {
            EXPECT_EQ(outcomes[static_cast<size_t>(writer)], Outcome::kDone) << writer;
            // The writers may take their turns in any order, so each line is searched for
            // anywhere. With 8 writers the file reaches 11 + 8 * 13 = 115 bytes, well under
            // addLine's default limit.
            EXPECT_NE(after.find("writer" + std::to_string(writer) + " = 1\r\n"), std::string::npos)
                << writers << " writers: " << after;
        }
        EXPECT_EQ(entries(), 1u);
    }
}

TEST_F(VisualPreferencesFileTest, TellsTheSystemsWordsForAnError) {
    int errorCode = 0;
    std::string contents;
    ASSERT_EQ(VisualPreferencesFile::read((folder / "missing").string(), 32, contents, errorCode),
              Outcome::kMissing);
    const std::string words = VisualPreferencesFile::describeError(errorCode);
    EXPECT_FALSE(words.empty());
    EXPECT_NE(words.back(), '\n');
}

TEST_F(VisualPreferencesFileTest, ALinkIsFollowedToItsFileWhichIsReplacedBesideItself) {
    const fs::path dotfiles = folder / "dotfiles";
    fs::create_directories(dotfiles);
    const fs::path target = dotfiles / "Preferences.txt";
    writeTo(target, "a = 1\r\n");
    std::error_code failure;
    // Windows may refuse links to an ordinary account, hence the error code and a skip instead of
    // a failure.
    fs::create_symlink(target, file, failure);
    if (failure) {
        GTEST_SKIP() << "no symbolic links here: " << failure.message();
    }
    EXPECT_EQ(addLine(file, "b = 2\r\n"), Outcome::kDone);
    // Renaming a new file over the link's own path would turn it into a regular file; the link has
    // to stay and its target take the new contents.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(contentsOf(target), "a = 1\r\nb = 2\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    EXPECT_EQ(entries(), 2u) << "the link and the dotfiles folder";
}
