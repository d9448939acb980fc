// `dararizud-host follow` started first, then a real player of the distribution (mpv with
// mpv-mpris, Audacious headless), each on a private session bus with no sound card (mpv's null
// output; Audacious into a null sink of a sound server of the test's): the host's own published
// Position runs with the player's, within kToleranceMS, and its PlaybackStatus follows the
// player's through pauses, stops, track changes and the player quitting and coming back.
#include "BusProbe.h"
#include "ChildProcess.h"
#include "PrivateBus.h"
#include "TestSoundServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kHost = "org.mpris.MediaPlayer2.dararizud";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The host reads the player's position when the track or the status changes and runs its own clock
// from there, pulse by pulse (60 Hz); reading the two over the bus takes a few milliseconds more.
constexpr int64_t kToleranceMS = 250;

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/// Waits (bounded: real players in other processes) until the condition holds.
bool eventually(const std::function<bool()>& condition, int seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class FollowPlayerClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << bus.failure();
        folder = fs::temp_directory_path() / ("dararizud-follow-clock-" + std::to_string(getpid()));
        fs::create_directories(folder / "home");
    }

    void TearDown() override {
        host.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void makeSong(const std::string& name, const std::string& title, int hertz) {
        std::ostringstream command;
        // With its cover embedded only: mpv names no cover for it, and the host takes the file's.
        command << "ffmpeg -v error -y -f lavfi -i sine=frequency=" << hertz << ":duration=60"
                << " -f lavfi -i color=c=0x00ff00:s=64x64:d=1 -map 0:a -map 1:v -frames:v 1 -c:v mjpeg"
                << " -disposition:v attached_pic -c:a libmp3lame -id3v2_version 3 -metadata title='" << title
                << "' -metadata artist=Tester " << (folder / (name + ".mp3")).string();
        ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
    }

    /// The host following, before any player is there.
    void startHost() {
        host = std::make_unique<ChildProcess>(
            std::vector<std::string>{DARARIZUD_HOST_PROGRAM, "--plugin", DARARIZUD_FAKE_PLUGIN_PATH,
                                     "--headless", "--size", "64x48", "-o", (folder / "frames").string(),
                                     "follow"},
            (folder / "host.out").string(), (folder / "host.err").string());
        ASSERT_TRUE(host->isStarted());
        ASSERT_TRUE(eventually([&] {
            return printed().find("no MPRIS player to follow") != std::string::npos;
        })) << printed();
    }

    std::string printed() const { return readText(folder / "host.out"); }
    /// The host's standard error: the fake plug-in's log, and the host's own lines if any.
    std::string warnings() const { return readText(folder / "host.err"); }

    std::string property(const std::string& busName, const std::string& name) {
        return probe.property(busName, kPlayerInterface, name);
    }

    /// A position property in milliseconds (GVariant text "int64 1234567"); -1 when unreadable.
    int64_t positionMS(const std::string& busName) {
        const std::string text = property(busName, "Position");
        const size_t space = text.rfind(' ');
        if (text.rfind("int64 ", 0) != 0 || space == std::string::npos) {
            return -1;
        }
        return std::stoll(text.substr(space + 1)) / 1000;
    }

    bool hostStatusIs(const std::string& status) {
        return eventually([&] { return property(kHost, "PlaybackStatus") == "'" + status + "'"; });
    }

    /// The host's published position stands within the tolerance of the player's, read between
    /// two readings of the host's (so that the time between readings does not count).
    ::testing::AssertionResult clockInStep(const std::string& player) {
        int64_t before = 0;
        int64_t theirs = 0;
        int64_t after = 0;
        const bool inStep = eventually([&] {
            before = positionMS(kHost);
            theirs = positionMS(player);
            after = positionMS(kHost);
            return theirs >= 0 && before >= 0 && theirs >= before - kToleranceMS &&
                   theirs <= after + kToleranceMS;
        });
        if (!inStep) {
            return ::testing::AssertionFailure() << "the host's position " << before << " ms and " << after
                                                 << " ms around the player's " << theirs << " ms";
        }
        return ::testing::AssertionSuccess();
    }

    /// The host's published position moves on while the player plays.
    ::testing::AssertionResult clockRuns() {
        const int64_t start = positionMS(kHost);
        const bool runs = eventually([&] { return positionMS(kHost) >= start + 300; }, 3);
        if (!runs) {
            return ::testing::AssertionFailure()
                   << "the host's position stands at " << positionMS(kHost) << " ms";
        }
        return ::testing::AssertionSuccess();
    }

    PrivateBus bus;
    BusProbe probe;
    fs::path folder;
    std::unique_ptr<ChildProcess> host;
};

// Where Debian's mpv-mpris puts the script.
const char* const kMprisScripts[] = {"/usr/lib/mpv-mpris/mpris.so", "/etc/mpv/scripts/mpris.so"};

std::string mprisScript() {
    for (const char* path : kMprisScripts) {
        if (fs::exists(path)) {
            return path;
        }
    }
    return std::string();
}

/// One command over mpv's JSON IPC; true when mpv answered.
bool tellMpv(const fs::path& socketPath, const std::string& json) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    bool sent = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    const std::string line = json + "\n";
    sent = sent && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    char reply[256];
    sent = sent && read(fd, reply, sizeof reply) > 0;
    if (fd >= 0) {
        close(fd);
    }
    return sent;
}

} // namespace

TEST_F(FollowPlayerClockTest, RunsWithMpvStartedAfterItThroughPausesTrackChangesAndARestart) {
    if (std::system("command -v mpv >/dev/null 2>&1") != 0 || mprisScript().empty()) {
        GTEST_SKIP() << "mpv with mpv-mpris is not installed (apt-get install mpv mpv-mpris)";
    }
    ASSERT_TRUE(probe.isConnected()) << probe.failure();
    makeSong("one", "First Song", 440);
    makeSong("two", "Second Song", 660);
    const fs::path socketPath = folder / "mpv.socket";
    auto startMpv = [&](const std::vector<std::string>& songs) {
        std::vector<std::string> arguments = {"mpv",
                                              "--no-config",
                                              "--ao=null",
                                              "--vo=null",
                                              "--idle=no",
                                              "--script=" + mprisScript(),
                                              "--input-ipc-server=" + socketPath.string()};
        for (const std::string& song : songs) {
            arguments.push_back((folder / song).string());
        }
        return std::make_unique<ChildProcess>(arguments);
    };
    const std::string mpv = "org.mpris.MediaPlayer2.mpv";

    startHost();
    auto player = startMpv({"one.mp3", "two.mp3"});
    ASSERT_TRUE(eventually([&] {
        return printed().find("track: First Song by Tester") != std::string::npos;
    })) << printed();
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(mpv));
    // The file's own cover reaches the plug-in (the fake plug-in logs what it gets).
    EXPECT_TRUE(eventually([&] { return warnings().find("Vart data=set") != std::string::npos; }))
        << warnings();

    ASSERT_TRUE(
        eventually([&] { return tellMpv(socketPath, R"({"command":["set_property","pause",true]})"); }));
    EXPECT_TRUE(hostStatusIs("Paused"));
    EXPECT_TRUE(clockInStep(mpv));
    ASSERT_TRUE(tellMpv(socketPath, R"({"command":["set_property","pause",false]})"));
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(mpv));

    ASSERT_TRUE(tellMpv(socketPath, R"({"command":["playlist-next"]})"));
    ASSERT_TRUE(eventually([&] {
        return printed().find("track: Second Song by Tester") != std::string::npos;
    })) << printed();
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(mpv));

    // The player quits and comes back: the clock runs again with it.
    ASSERT_TRUE(tellMpv(socketPath, R"({"command":["quit"]})"));
    ASSERT_TRUE(eventually([&] {
        return printed().find("is gone; waiting for an MPRIS player") != std::string::npos;
    })) << printed();
    player->stop(SIGTERM);
    EXPECT_TRUE(hostStatusIs("Stopped"));
    player = startMpv({"one.mp3"});
    ASSERT_TRUE(eventually([&] { return countOf(printed(), "track: First Song by Tester") >= 2; }))
        << printed();
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(mpv));

    EXPECT_EQ(host->stop(SIGINT), 0);
    EXPECT_EQ(warnings().find("dararizud-host: "), std::string::npos) << warnings();
}

TEST_F(FollowPlayerClockTest, RunsWithAudaciousStartedAfterItAndStopsWhenAudaciousStops) {
    if (std::system("command -v audacious >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Audacious is not installed (apt-get install audacious)";
    }
    ASSERT_TRUE(probe.isConnected()) << probe.failure();
    DararizudHost::TestSoundServer sound; // Audacious plays into its null sink
    ASSERT_TRUE(sound.isRunning()) << sound.problem();
    makeSong("one", "First Song", 440);
    makeSong("two", "Second Song", 660);
    // A home and settings of its own, so that no earlier playlist or output is taken up.
    auto startAudacious = [&](const std::vector<std::string>& songs) {
        std::vector<std::string> arguments = {"env", "HOME=" + (folder / "home").string(),
                                              "XDG_CONFIG_HOME=" + (folder / "home" / "config").string(),
                                              "audacious", "-H"};
        for (const std::string& song : songs) {
            arguments.push_back((folder / song).string());
        }
        return std::make_unique<ChildProcess>(arguments);
    };
    const std::string audacious = "org.mpris.MediaPlayer2.audacious";

    startHost();
    auto player = startAudacious({"one.mp3", "two.mp3"});
    ASSERT_TRUE(eventually([&] {
        return printed().find("track: First Song by Tester") != std::string::npos;
    })) << printed();
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(audacious));

    // A stop (Audacious announces it with an empty track) stops the show.
    EXPECT_EQ(probe.callError(audacious, kPlayerInterface, "Stop"), "");
    EXPECT_TRUE(eventually([&] { return printed().find("\nstopped\n") != std::string::npos; })) << printed();
    EXPECT_TRUE(hostStatusIs("Stopped"));
    EXPECT_EQ(positionMS(kHost), 0);
    EXPECT_EQ(probe.callError(audacious, kPlayerInterface, "Play"), "");
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(audacious));

    EXPECT_EQ(probe.callError(audacious, kPlayerInterface, "Next"), "");
    ASSERT_TRUE(eventually([&] {
        return printed().find("track: Second Song by Tester") != std::string::npos;
    })) << printed();
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(audacious));

    // Audacious quits and comes back.
    EXPECT_EQ(probe.callError(audacious, "org.mpris.MediaPlayer2", "Quit"), "");
    ASSERT_TRUE(eventually([&] {
        return printed().find("is gone; waiting for an MPRIS player") != std::string::npos;
    })) << printed();
    player->stop(SIGTERM);
    player = startAudacious({"one.mp3"});
    ASSERT_TRUE(eventually([&] { return countOf(printed(), "track: First Song by Tester") >= 2; }))
        << printed();
    EXPECT_TRUE(hostStatusIs("Playing"));
    EXPECT_TRUE(clockRuns());
    EXPECT_TRUE(clockInStep(audacious));

    EXPECT_EQ(host->stop(SIGINT), 0);
    EXPECT_EQ(warnings().find("dararizud-host: "), std::string::npos) << warnings();
}
