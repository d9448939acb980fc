/*
 * Checks where the preferences file lies and how it is read, replaced and identified, using real
 * files below the system's temporary folder. The fixture gives each test a folder of its own.
 * Tests either pass paths in it straight to the storage functions, or make it the settings folder
 * with setFolderOverride and ask getFilePath for the result. The override is shared by the tests
 * of a process, so TearDown lifts it; the tests of the default location depend on that.
 */
#include "VisualPreferencesStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using Vavavo::VisualPreferencesStorage;
namespace fs = std::filesystem;

namespace {

class VisualPreferencesStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = fs::temp_directory_path() / ("dararizud-storage-" + std::to_string(random()));
        fs::create_directories(folder);
    }

    void TearDown() override {
        // The override outlives the test object, so it is lifted before the folder it may name is
        // deleted.
        VisualPreferencesStorage::setFolderOverride("");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Replaces the file with contents, whatever it held.
    static VisualPreferencesStorage::Outcome write(const std::string& path, const std::string& contents) {
        int errorCode = -1;
        // The change ignores the old contents and the error code is dropped, so a test sees only
        // the outcome.
        return VisualPreferencesStorage::updateFile(
            path, 1024 * 1024,
            [&contents](const std::string&, std::string& replacement) {
                replacement = contents;
                return true;
            },
            errorCode);
    }

    static std::string contentsOf(const fs::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    fs::path folder;
};

#if !defined(_WIN32)
// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    // A null value removes the variable. The old value is copied into a string at once, because
    // the pointer from getenv may no longer hold after setenv.
    ScopedVariable(const char* name, const char* value) : variableName(name) {
        const char* old = std::getenv(name);
        // Unset and empty are different states, so a flag records which one to go back to.
        hadValue = old != nullptr;
        if (hadValue) {
            oldValue = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (hadValue) {
            setenv(variableName, oldValue.c_str(), 1);
        } else {
            unsetenv(variableName);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object; a string literal does.
    const char* variableName;
    bool hadValue = false;
    std::string oldValue;
};

TEST_F(VisualPreferencesStorageTest, TheFileLiesInTheXDGConfigurationFolderOrElseInDotConfigOfHome) {
    struct Case {
        const char* what;
        const char* configHome;
        const char* home;
        const char* path;
    };
    // A null stands for an unset variable. The paths are compared as text, so "/x/config/" must
    // not lead to a double slash, and unset, empty and relative values must all fall back to
    // .config under HOME.
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/x/config", "/home/u", "/x/config/Vizizidud/Dararizud/Preferences.txt"},
        {"a trailing slash", "/x/config/", "/home/u", "/x/config/Vizizidud/Dararizud/Preferences.txt"},
        {"unset", nullptr, "/home/u", "/home/u/.config/Vizizidud/Dararizud/Preferences.txt"},
        {"empty", "", "/home/u", "/home/u/.config/Vizizidud/Dararizud/Preferences.txt"},
        {"relative, which the XDG rules ignore", "config", "/home/u",
         "/home/u/.config/Vizizidud/Dararizud/Preferences.txt"},
    };
    for (const auto& c : cases) {
        // Both variables get their old values back at the end of each pass, so no case sees
        // another's.
        ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedVariable home("HOME", c.home);
        std::string path;
        ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path)) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
    }
}

TEST_F(VisualPreferencesStorageTest, ASymbolicLinkToTheFileStaysALinkAfterAWrite) {
    const fs::path target = folder / "dotfiles" / "Preferences.txt";
    const fs::path link = folder / "Preferences.txt";
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << "old\r\n";
    fs::create_symlink(target, link);
    EXPECT_EQ(write(link.string(), "new\r\n"), VisualPreferencesStorage::Outcome::kDone);
    // Renaming a new file onto the link's path would replace the link, so the write has to reach
    // the target instead.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contentsOf(target), "new\r\n");
}
#else
TEST_F(VisualPreferencesStorageTest, TheFileLiesInTheRoamingApplicationDataFolder) {
    std::string path;
    ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
    const std::string tail = "\\Vizizidud\\Dararizud\\Preferences.txt";
    // Guards the subtraction below: with a shorter path the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    EXPECT_EQ(path[1], ':');
}
#endif

TEST_F(VisualPreferencesStorageTest, TheOverrideTakesThePlaceOfTheSettingsFolder) {
    VisualPreferencesStorage::setFolderOverride(folder.string());
    std::string path;
    ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
    EXPECT_EQ(fs::path(path), folder / "Vizizidud" / "Dararizud" / "Preferences.txt");
}

TEST_F(VisualPreferencesStorageTest, CreatesEveryMissingFolderAboveTheFileButNotTheFile) {
    // Neither "not" nor "yet" exists, so with the two folders getFilePath adds, createFolders has
    // four levels to make.
    VisualPreferencesStorage::setFolderOverride((folder / "not" / "yet").string());
    std::string path;
    ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
    EXPECT_TRUE(VisualPreferencesStorage::createFolders(path));
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(VisualPreferencesStorage::createFolders(path)) << "existing folders are no failure";
}

TEST_F(VisualPreferencesStorageTest, AFileInThePlaceOfAFolderIsAFailure) {
    std::ofstream(folder / "blocker") << "x";
    VisualPreferencesStorage::setFolderOverride((folder / "blocker").string());
    std::string path;
    // Building the path does not trip over the file; only making folders beneath it does.
    ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
    EXPECT_FALSE(VisualPreferencesStorage::createFolders(path));
}

TEST_F(VisualPreferencesStorageTest, OnlyARegularFileHasAnIdentity) {
    VisualPreferencesStorage::FileIdentity identity;
    EXPECT_FALSE(VisualPreferencesStorage::getFileIdentity((folder / "missing").string(), identity));
    // The folder exists, so it is turned down for its kind and not for being missing.
    EXPECT_FALSE(VisualPreferencesStorage::getFileIdentity(folder.string(), identity));
    std::ofstream(folder / "file", std::ios::binary) << "12345";
    ASSERT_TRUE(VisualPreferencesStorage::getFileIdentity((folder / "file").string(), identity));
    EXPECT_EQ(identity.size, 5u);
}

TEST_F(VisualPreferencesStorageTest, AWriteReplacesTheFileWholeAndItsIdentity) {
    const std::string path = (folder / "Preferences.txt").string();
    ASSERT_EQ(write(path, "a = 1\r\n"), VisualPreferencesStorage::Outcome::kDone);
    VisualPreferencesStorage::FileIdentity first;
    ASSERT_TRUE(VisualPreferencesStorage::getFileIdentity(path, first));
    ASSERT_EQ(write(path, "b = 2\r\n"), VisualPreferencesStorage::Outcome::kDone);
    // Both writes make 7 bytes, so the size cannot tell the files apart and another part of the
    // identity has to.
    VisualPreferencesStorage::FileIdentity second;
    ASSERT_TRUE(VisualPreferencesStorage::getFileIdentity(path, second));
    EXPECT_EQ(contentsOf(path), "b = 2\r\n");
    EXPECT_NE(first, second) << "a new file of the same size is another file";
}

TEST_F(VisualPreferencesStorageTest, ReadsAtMostTheLimitAndTellsWhetherTheFileWasCut) {
    const std::string path = (folder / "Preferences.txt").string();
    const std::string contents(10000, 'x');
    std::ofstream(path, std::ios::binary) << contents;
    struct Case {
        size_t limit;
        size_t read;
        bool cut;
    };
    // A limit of 9999 is one byte short and 10000 fits exactly, so readFile has to tell a file
    // that ends at the limit from one that goes on past it.
    const Case cases[] = {{100, 100, true}, {9999, 9999, true}, {10000, 10000, false}, {20000, 10000, false}};
    for (const auto& c : cases) {
        std::string read;
        int errorCode = -1;
        // The count runs on from earlier opens, so only the difference shows that one readFile
        // opens the file once.
        const uint32_t opens = VisualPreferencesStorage::getOpenCount();
        const auto outcome = VisualPreferencesStorage::readFile(path, c.limit, read, errorCode);
        EXPECT_EQ(outcome, c.cut ? VisualPreferencesStorage::Outcome::kTooLong
                                 : VisualPreferencesStorage::Outcome::kDone)
            << c.limit;
        EXPECT_EQ(VisualPreferencesStorage::getOpenCount() - opens, 1u);
        EXPECT_EQ(read.size(), c.read) << c.limit;
        // A cut file is no system error: the code goes from -1 to 0 even with kTooLong.
        EXPECT_EQ(errorCode, 0);
    }
}

TEST_F(VisualPreferencesStorageTest, AMissingFileIsToldApartFromOneThatCannotBeRead) {
    std::string read = "stale";
    int errorCode = 0;
    EXPECT_EQ(VisualPreferencesStorage::readFile((folder / "missing").string(), 100, read, errorCode),
              VisualPreferencesStorage::Outcome::kMissing);
    // Unlike a cut file, a missing one brings an error code, and the stale text must be gone.
    EXPECT_NE(errorCode, 0);
    EXPECT_TRUE(read.empty());
}

} // namespace
