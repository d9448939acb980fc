// The Linux page opener with the system's opener replaced by a script of the test's own, found first
// on PATH as xdg-open would be: what it is handed, that the host's thread does not wait for it, that
// no session bus is started for it, and what a failed start writes to the log.
#include "Tools/VisualPageOpener.h"

#include "LogCapture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace Vavavo;
namespace fs = std::filesystem;

namespace {

class VisualPageOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-page-opener-");
        fs::create_directories(folder / "bin");
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        hadBus = bus != nullptr;
        savedBus = bus != nullptr ? bus : "";
        setenv("PATH", ((folder / "bin").string() + ":" + savedPath).c_str(), 1);
    }

    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        if (hadBus) {
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // An xdg-open that writes its arguments and the bus it was given, then waits for the test's "go"
    // (10 s at most) before it says it is done: an opener that waited for it would hold the test.
    void installOpener() const {
        const fs::path script = folder / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "cd '" << folder.string() << "'\n"
                              << "printf '%s\\n' \"$#\" \"$1\" > arguments\n"
                              << "printf '%s' \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > bus\n"
                              << "i=0; while [ ! -e go ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                              << "[ -e go ] && touch done\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    std::string read(const char* name) const {
        std::ifstream stream(folder / name);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    bool waitFor(const char* name) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(folder / name) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(folder / name);
    }

    fs::path folder;
    std::string savedPath;
    bool hadBus = false;
    std::string savedBus;
};

TEST_F(VisualPageOpenerTest, TheOpenerGetsTheAddressAloneAndTheHostDoesNotWaitForIt) {
    struct Case {
        const char* name;
        const char* bus; // nullptr: no session bus in the host's environment
        const char* given;
    };
    const Case cases[] = {
        {"no session bus", nullptr, "disabled:"},
        {"an empty bus address", "", "disabled:"},
        {"the host's bus", "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
    };
    const std::string address = "https://example.invalid/a?b=c&d=$(e)";
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (const char* name : {"arguments", "bus", "go", "done"}) {
            fs::remove(folder / name);
        }
        if (testCase.bus != nullptr) {
            setenv("DBUS_SESSION_BUS_ADDRESS", testCase.bus, 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        installOpener();
        // Returns while the opener still waits for "go".
        VisualPageOpener::open(address);
        std::ofstream(folder / "go").close();
        ASSERT_TRUE(waitFor("done")) << "the opener never ran to its end";
        EXPECT_EQ(read("arguments"), "1\n" + address + "\n");
        // Without a bus the desktop's tools must not start one.
        EXPECT_EQ(read("bus"), testCase.given);
    }
    // Nothing of ours is left to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(VisualPageOpenerTest, AFailedStartLogsTheAddressShortAndCleaned) {
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture";
    }
    // No opener anywhere.
    setenv("PATH", (folder / "bin").string().c_str(), 1);
    struct Case {
        const char* name;
        std::string address;
        const char* shown;
    };
    const Case cases[] = {
        {"200 KB", "https://example.invalid/" + std::string(200 * 1024, 'x'), "https://example.invalid/..."},
        {"C1 controls",
         "https://e.invalid/\xC2\x85\xC2\x9B"
         "31m",
         "https://e.invalid/????31..."},
        {"direction override",
         "http://e.invalid/\xE2\x80\xAE"
         "gpj.exe",
         "http://e.invalid/???gpj...."},
        {"escape", "http://e\x1b[2J.invalid/", "http://e?[2J.invalid/"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LogCapture capture;
        VisualPageOpener::open(testCase.address);
        const std::vector<std::string> lines = capture.texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(std::string("Err: Unable to open \"") + testCase.shown + "\": ", 0), 0u)
            << lines[0];
        EXPECT_LT(lines[0].size(), 300u);
    }
}

} // namespace
