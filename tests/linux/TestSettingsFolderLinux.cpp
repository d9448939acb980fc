// Gives the test program a settings folder of its own ($XDG_CONFIG_HOME), made fresh when the tests
// start and removed when they end. On Linux each test case runs as a program of its own, so cases
// that run at the same time (ctest -j) never read or replace each other's preferences file, and the
// user's own settings never reach a test. Child programs (the settings program, the host) inherit it.
#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

class TestSettingsFolder : public ::testing::Environment {
public:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-settings-home-");
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    std::filesystem::path folder;
};

// Registered before main runs, so that every program it is linked into gets it.
::testing::Environment* const theSettingsFolder = ::testing::AddGlobalTestEnvironment(new TestSettingsFolder);

} // namespace
