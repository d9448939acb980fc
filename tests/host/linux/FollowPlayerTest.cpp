// `dararizud-host follow` with the real plug-in and a real player from the distribution (mpv with
// its MPRIS script) on a private session bus: two tagged files with solid-colour covers, driven
// through mpv's JSON IPC. The title and the covers reach the saved frames, pause and seek reach the
// plug-in, and the player quitting and a new one coming are survived.
#include "ChildProcess.h"
#include "PngReader.h"
#include "PrivateBus.h"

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

// Where Debian's mpv-mpris puts the script, and where other builds do.
const char* const kMprisScripts[] = {"/usr/lib/mpv-mpris/mpris.so", "/etc/mpv/scripts/mpris.so",
                                     "/usr/lib/x86_64-linux-gnu/mpv/scripts/mpris.so"};

// Returns the first listed path that exists, so the array's order is the order of preference. An
// empty string means that no script was found, which SetUp turns into a skip.
std::string mprisScript() {
    for (const char* path : kMprisScripts) {
        if (fs::exists(path)) {
            return path;
        }
    }
    return std::string();
}

// Reads the whole file afresh on each call. A file that is not there yet gives an empty string, so
// polling may begin before a child process has written anything.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/// Waits (bounded) until the condition holds.
bool eventually(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

/// The mean colour of the middle of a frame, where the plug-in shows the cover.
struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Averages the middle quarter of the width and height. A 320x180 frame gives columns 120 to 199
// and rows 67 to 111, 3600 pixels in all. A frame that cannot be read or is empty returns false
// and leaves the colour as it was, so a polling caller can try it again.
bool middleColour(const fs::path& path, Colour& colour) {
    DararizudHost::HostFrame frame;
    std::string error;
    if (!PngReader::read(path.string(), frame, error) || frame.isEmpty()) {
        return false;
    }
    long sums[3] = {};
    long count = 0;
    for (uint32_t y = frame.height * 3 / 8; y < frame.height * 5 / 8; ++y) {
        for (uint32_t x = frame.width * 3 / 8; x < frame.width * 5 / 8; ++x) {
            const uint8_t* pixel = frame.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                sums[c] += pixel[c];
            }
            ++count;
        }
    }
    colour = {static_cast<int>(sums[0] / count), static_cast<int>(sums[1] / count),
              static_cast<int>(sums[2] / count)};
    return true;
}

// Keeps everything a test produces in one folder: the songs, the saved frames, the player's socket
// and the output files of both child processes. The test watches the host by reading those files
// again and again, not through pipes.
class FollowPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This check comes before the bus and the songs are needed, so a machine without the
        // player skips the test instead of failing it.
        if (std::system("command -v mpv >/dev/null 2>&1") != 0 || mprisScript().empty()) {
            GTEST_SKIP() << "mpv with mpv-mpris is not installed (apt-get install mpv mpv-mpris)";
        }
        ASSERT_TRUE(bus.isRunning()) << bus.failure();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("dararizud-follow-mpv-" + std::to_string(getpid()));
        fs::create_directories(folder / "red");
        fs::create_directories(folder / "blue");
        frames = folder / "frames";
        // Each file with its cover embedded, and beside it (mpv-mpris names the cover beside a file).
        makeSong("red", "Red Song", "0xff0000", 440);
        makeSong("blue", "Blue Song", "0x0000ff", 660);
    }

    void TearDown() override {
        // With an error code remove_all reports failure without throwing. After a skip the folder
        // is still an empty path, and nothing is removed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The first ffmpeg run joins a 40 second tone and one 64x64 picture marked as the attached
    // cover; the second writes the same colour as cover.png. The title stands in single quotes for
    // the shell, so it may hold spaces but no single quote, and the paths are not quoted at all.
    void makeSong(const std::string& name, const std::string& title, const std::string& colour, int hertz) {
        const fs::path dir = folder / name;
        std::ostringstream command;
        command << "ffmpeg -v error -y -f lavfi -i sine=frequency=" << hertz << ":duration=40"
                << " -f lavfi -i color=c=" << colour << ":s=64x64:d=1 -map 0:a -map 1:v -frames:v 1"
                << " -c:v mjpeg -disposition:v attached_pic -c:a libmp3lame -id3v2_version 3"
                << " -metadata title='" << title << "' -metadata artist=Tester -metadata album=Colours "
                << (dir / (name + ".mp3")).string() << " && ffmpeg -v error -y -f lavfi -i color=c=" << colour
                << ":s=64x64:d=1 -frames:v 1 " << (dir / "cover.png").string();
        // The && in the command makes this fail when either run fails. The assertion leaves just
        // this helper, but the fatal failure it records keeps the test body from running.
        ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
    }

    // No user configuration and null outputs make mpv independent of the machine's settings, sound
    // and screen. With --idle=no it exits at the end of its playlist instead of staying on the
    // bus.
    std::unique_ptr<ChildProcess> startPlayer(const std::vector<std::string>& files) {
        std::vector<std::string> arguments = {"mpv",
                                              "--no-config",
                                              "--ao=null",
                                              "--vo=null",
                                              "--idle=no",
                                              "--script=" + mprisScript(),
                                              "--input-ipc-server=" + socketPath().string()};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return std::make_unique<ChildProcess>(arguments, (folder / "mpv.out").string(),
                                              (folder / "mpv.err").string());
    }

    fs::path socketPath() const { return folder / "mpv.socket"; }

    /// One command over mpv's JSON IPC.
    bool tellPlayer(const std::string& json) {
        // Opens a new connection for each command, so nothing has to be kept when one player quits
        // and another takes over the socket path.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath().string();
        // copy() adds no terminator. The zeroed address and the limit of one less than the array's
        // size leave a zero byte at the end.
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        bool sent = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        // mpv's IPC takes one JSON command per line, so the newline is what completes it.
        const std::string line = json + "\n";
        sent = sent && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        char reply[256];
        if (sent) {
            // The answer tells that mpv took the command.
            sent = read(fd, reply, sizeof reply) > 0;
        }
        if (fd >= 0) {
            close(fd);
        }
        return sent;
    }

    std::string printed() const { return readText(folder / "host.out"); }
    std::string traced() const { return readText(folder / "host.err"); }

    /// Whether a frame saved from now on shows the colour in its middle.
    bool frameShows(const std::function<bool(const Colour&)>& wanted, size_t& seenFrames) {
        // Polls the frames folder, which must exist by then because directory_iterator throws
        // otherwise. Frames before seenFrames are passed over; later ones without a match are read
        // again on the next turn, which also covers a file that was still being written.
        return eventually([&] {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(frames)) {
                files.push_back(entry.path());
            }
            // The iterator's order is unspecified. seenFrames is an index into the sorted names,
            // so it stays valid as long as newer frames sort after older ones.
            std::sort(files.begin(), files.end());
            for (size_t i = seenFrames; i < files.size(); ++i) {
                Colour colour;
                if (middleColour(files[i], colour) && wanted(colour)) {
                    // Moves past the match, so the next call can be satisfied by a later frame
                    // alone.
                    seenFrames = i + 1;
                    return true;
                }
            }
            return false;
        });
    }

    PrivateBus bus;
    fs::path folder;
    fs::path frames;
};

} // namespace

TEST_F(FollowPlayerTest, ShowsWhatMpvPlaysThroughPauseSeekTrackChangeAndANewPlayer) {
    ChildProcess host({DARARIZUD_HOST_PROGRAM, "--plugin", DARARIZUD_PLUGIN_LIBRARY, "--headless", "--size",
                       "320x180", "-o", frames.string(), "--trace", "follow"},
                      (folder / "host.out").string(), (folder / "host.err").string());
    ASSERT_TRUE(host.isStarted());
    // The player is started after this line is printed, which makes the host go through its start
    // without a player first.
    ASSERT_TRUE(eventually([&] {
        return printed().find("no MPRIS player to follow; waiting for one") != std::string::npos;
    })) << printed();

    auto player =
        startPlayer({(folder / "red" / "red.mp3").string(), (folder / "blue" / "blue.mp3").string()});
    ASSERT_TRUE(eventually([&] {
        return printed().find("track: Red Song by Tester (Colours), 0:40") != std::string::npos;
    })) << printed();
    EXPECT_NE(printed().find("following mpv (org.mpris.MediaPlayer2.mpv)"), std::string::npos);
    size_t seenFrames = 0;
    // The bounds leave room for shading and compression: a mean of (80, 5, 5) passes as red, while
    // grey (80, 80, 80) and the blue cover do not.
    EXPECT_TRUE(
        frameShows([](const Colour& c) { return c.red > 60 && c.green < 30 && c.blue < 30; }, seenFrames))
        << "no frame shows the red cover";

    // Pause and play on: "vstp", then "Vply" of the same track and the player's position.
    ASSERT_TRUE(eventually([&] { return fs::exists(socketPath()); }));
    ASSERT_TRUE(tellPlayer(R"({"command":["set_property","pause",true]})"));
    // The newlines on both sides ask for a line of its own, so a track line that merely ends in
    // the player's status does not match.
    ASSERT_TRUE(eventually([&] { return printed().find("\npaused\n") != std::string::npos; })) << printed();
    ASSERT_TRUE(tellPlayer(R"({"command":["set_property","pause",false]})"));
    ASSERT_TRUE(eventually([&] { return printed().find("\nplaying\n") != std::string::npos; })) << printed();
    // The line comes before the message: wait for the message too.
    EXPECT_TRUE(eventually([&] { return countOf(traced(), "'Vply' -> 0") >= 2; })) << traced();
    EXPECT_NE(traced().find("'vstp' -> 0"), std::string::npos);

    // A seek reaches the plug-in as "setp".
    ASSERT_TRUE(tellPlayer(R"({"command":["seek",20,"absolute"]})"));
    ASSERT_TRUE(eventually([&] { return printed().find("seek to 0:20") != std::string::npos; })) << printed();

    // The next file: "Ctrk" and its cover.
    ASSERT_TRUE(tellPlayer(R"({"command":["playlist-next"]})"));
    ASSERT_TRUE(eventually([&] {
        return printed().find("track: Blue Song by Tester (Colours)") != std::string::npos;
    })) << printed();
    EXPECT_TRUE(eventually([&] { return traced().find("'Ctrk' -> 0") != std::string::npos; }));
    EXPECT_TRUE(
        frameShows([](const Colour& c) { return c.blue > 60 && c.red < 30 && c.green < 30; }, seenFrames))
        << "no frame shows the blue cover";

    // The player quits; the show waits; a new player comes and is followed.
    ASSERT_TRUE(tellPlayer(R"({"command":["quit"]})"));
    ASSERT_TRUE(eventually([&] {
        return printed().find("is gone; waiting for an MPRIS player") != std::string::npos;
    })) << printed();
    // startPlayer runs before the assignment destroys the old ChildProcess. Stopping it first
    // keeps two players from sharing the socket path and the bus name.
    player->stop(SIGTERM);
    player = startPlayer({(folder / "red" / "red.mp3").string()});
    // The output file still holds the first player's line, so the second player shows itself by a
    // count of two.
    ASSERT_TRUE(eventually([&] { return countOf(printed(), "track: Red Song by Tester") >= 2; }))
        << printed();
    EXPECT_EQ(countOf(printed(), "following mpv (org.mpris.MediaPlayer2.mpv)"), 2u);

    // Stopping by SIGINT has to end in exit code 0. The checks below come after it, so they see
    // the output of the whole run.
    EXPECT_EQ(host.stop(SIGINT), 0);
    EXPECT_NE(printed().find("followed headless; "), std::string::npos) << printed();
    EXPECT_EQ(traced().find("dararizud-host: "), std::string::npos) << traced();
}
