// The lyrics of renders and headless shows, through the real program and the fake plug-in, which reads
// them the way the real plug-in does (the host's player on the session bus) and logs what it got:
// timed lyrics from each source reach it as they are, on the bus the host starts for itself whether
// or not there is a desktop bus, and no program on the desktop's bus sees the render.
#include "FakePlugin.h"
#include "GeneratedAudio.h"
#include "LitLyrics.h"
#include "PngReader.h"
#include "PrivateBus.h"
#include "TaggedAudio.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

using DararizudHost::GeneratedAudio;
using DararizudHost::HostFrame;
using DararizudHost::LitText;
using DararizudHost::TaggedAudio;

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// The fake plug-in's log line for lyrics it read.
std::string lyricsLine(const std::string& lyrics) {
    std::string line = "lyrics \"";
    for (char c : lyrics) {
        line += c == '\n'               ? std::string("\\n")
                : c == '"' || c == '\\' ? std::string("\\") + c
                                        : std::string(1, c);
    }
    return line + "\"";
}

/// What a run of the program left.
struct HostRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
    Lines pluginLog;
};

/// The name of each track the plug-in was told of ("Vply", "Ctrk"; a track played on after a pause
/// once) and the lyrics line it logged next.
std::vector<std::pair<std::string, std::string>> lyricsByTrack(const Lines& log) {
    std::vector<std::pair<std::string, std::string>> tracks;
    bool again = false;
    for (const std::string& line : log) {
        if (line.rfind("Vply name=\"", 0) == 0 || line.rfind("Ctrk name=\"", 0) == 0) {
            const size_t start = line.find('"') + 1;
            const std::string name = line.substr(start, line.find('"', start) - start);
            again = !tracks.empty() && tracks.back().first == name;
            if (!again) {
                tracks.emplace_back(name, "");
            }
        } else if (line.rfind("lyrics", 0) == 0 && !again && !tracks.empty() &&
                   tracks.back().second.empty()) {
            tracks.back().second = line;
        }
    }
    return tracks;
}

/// A folder of the test's own with the files it renders and the preferences of a listener.
class MediaRenderLyricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GeneratedAudio::available() || std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "needs the ffmpeg and dbus-daemon programs";
        }
        std::random_device random;
        folder = fs::temp_directory_path() / ("dararizud-render-lyrics-" + std::to_string(random()));
        fs::create_directories(folder / "config");
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string tone(const std::string& name, const TaggedAudio::Tags& tags = TaggedAudio::Tags()) const {
        const std::string path = (folder / name).string();
        std::string error;
        EXPECT_TRUE(GeneratedAudio::makeTone(path, 0.6, 440, error)) << error;
        EXPECT_TRUE(TaggedAudio::write(path, tags, error)) << error;
        return path;
    }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    /// Runs the program in the folder with the fake plug-in reading lyrics. environment: words for
    /// env(1) before it, such as "-u DBUS_SESSION_BUS_ADDRESS".
    HostRun host(const std::string& environment, const std::string& arguments) const {
        static int runs = 0;
        const std::string log = (folder / ("plugin-" + std::to_string(++runs) + ".log")).string();
        const std::string errors = (folder / ("stderr-" + std::to_string(runs) + ".txt")).string();
        const std::string command = "cd " + quoted(folder.string()) + " && env " + environment +
                                    " XDG_CONFIG_HOME=" + quoted((folder / "config").string()) + " " +
                                    FakePlugin::kReadLyricsVariable + "=1 " + FakePlugin::kLogVariable + "=" +
                                    quoted(log) + " " + quoted(DARARIZUD_HOST_PROGRAM) + " --plugin " +
                                    quoted(DARARIZUD_FAKE_PLUGIN_PATH) + " " + arguments + " 2>" +
                                    quoted(errors);
        HostRun run;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            run.errors = "cannot start the program";
            return run;
        }
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            run.output += buffer;
        }
        const int status = pclose(pipe);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.errors = fileText(errors);
        run.pluginLog = linesOf(fileText(log));
        return run;
    }

    /// No desktop bus at all: neither an address nor a runtime folder with a bus in it.
    std::string withoutBus() const {
        return "-u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" + quoted((folder / "no-runtime").string());
    }

    fs::path folder;
};

/// Collects the names that come and go on a bus while the test waits: the desktop's view of a render.
class NameWatch {
public:
    NameWatch() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        GError* error = nullptr;
        connection = g_dbus_connection_new_for_address_sync(
            address ? address : "",
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection == nullptr) {
            problem = error->message;
            g_error_free(error);
            return;
        }
        subscription = g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &NameWatch::noteName, this, nullptr);
    }

    ~NameWatch() {
        if (connection != nullptr) {
            g_dbus_connection_signal_unsubscribe(connection, subscription);
            drain();
            g_object_unref(connection);
        }
    }

    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    const std::string& failure() const { return problem; }

    /// The well-known names owned since the watch began, after a round trip to the bus that brings in
    /// every signal before it.
    Lines namesSeen() {
        if (connection != nullptr) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply != nullptr) {
                g_variant_unref(reply);
            }
            drain();
        }
        return names;
    }

private:
    static void noteName(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer self) {
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        if (name[0] != ':' && newOwner[0] != '\0') {
            static_cast<NameWatch*>(self)->names.emplace_back(name);
        }
    }

    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    GDBusConnection* connection = nullptr;
    guint subscription = 0;
    Lines names;
    std::string problem;
};

/// One file of a render and the lyrics the plug-in must read for it.
struct SourceCase {
    const char* name;
    std::string file;
    TaggedAudio::Tags tags;
    std::string sideFile; // the .lrc beside it, "" for none
    std::string expectedLyrics;
};

const char* const kLrc =
    "[ti:Tide]\n[00:00.10]Over the sea\n[00:00.30]<00:00.30>The tide <00:00.40>runs high\n"
    "[00:00.50][00:00.55]Away";

std::vector<SourceCase> sourceCases() {
    TaggedAudio::Tags inTags;
    inTags.lyrics = {kLrc};
    TaggedAudio::Tags untimed;
    untimed.lyrics = {"Over the sea without times"};
    TaggedAudio::Tags synchronised;
    synchronised.synchronisedLyrics = {{100, "Over "}, {200, "the sea"}, {300, "\nThe tide"}};
    return {
        {"SideLrc", "side.mp3", {}, kLrc, kLrc},
        {"Id3v2Unsynchronised", "uslt.mp3", inTags, "", kLrc},
        {"Id3v2Synchronised", "sylt.mp3", synchronised, "",
         "[00:00.100]Over <00:00.200>the sea\n[00:00.300]The tide"},
        {"VorbisComment", "vorbis.ogg", inTags, "", kLrc},
        {"Mp4Item", "item.m4a", inTags, "", kLrc},
        {"TimedSideFileOverUntimedTags", "both.mp3", untimed, kLrc, kLrc},
    };
}

} // namespace

TEST_F(MediaRenderLyricsTest, TimedLyricsOfEverySourceReachThePluginAsTheyAreWithoutADesktopBus) {
    std::string files;
    const std::vector<SourceCase> cases = sourceCases();
    for (const SourceCase& c : cases) {
        files += " " + quoted(tone(c.file, c.tags));
        if (!c.sideFile.empty()) {
            write(fs::path(c.file).stem().string() + ".lrc", c.sideFile);
        }
    }

    const HostRun run = host(withoutBus(), "render" + files + " -o frames/ --size 32x24 --fps 10");

    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors.find("dararizud-host: "), std::string::npos) << run.errors;
    const auto tracks = lyricsByTrack(run.pluginLog);
    ASSERT_EQ(tracks.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(tracks[i].first, fs::path(cases[i].file).stem().string()) << cases[i].name;
        EXPECT_EQ(tracks[i].second, lyricsLine(cases[i].expectedLyrics)) << cases[i].name;
    }
    EXPECT_FALSE(fs::is_empty(folder / "frames"));
}

TEST_F(MediaRenderLyricsTest, TwoRendersOfTheSameFileGiveThePluginTheSameMessagesAndFrames) {
    const std::string song = quoted(tone("song.mp3"));
    write("song.lrc", kLrc);

    const HostRun first = host(withoutBus(), "render " + song + " -o first/ --size 32x24 --fps 10");
    const HostRun second = host(withoutBus(), "render " + song + " -o second/ --size 32x24 --fps 10");

    ASSERT_EQ(first.exitStatus, 0) << first.errors;
    ASSERT_EQ(second.exitStatus, 0) << second.errors;
    EXPECT_EQ(first.pluginLog, second.pluginLog);
    size_t frames = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "first")) {
        const fs::path other = folder / "second" / entry.path().filename();
        EXPECT_EQ(fileText(entry.path()), fileText(other)) << entry.path().filename();
        ++frames;
    }
    // 0.6 s at 10 frames a second, and the encoder's priming.
    EXPECT_GE(frames, 6u);
    EXPECT_EQ(frames,
              size_t(std::distance(fs::directory_iterator(folder / "second"), fs::directory_iterator())));
}

TEST_F(MediaRenderLyricsTest, ARenderOnADesktopBusIsNoPlayerThereAndStillGivesThePluginItsLyrics) {
    const PrivateBus desktop;
    ASSERT_TRUE(desktop.isRunning()) << desktop.failure();
    const std::string song = quoted(tone("song.mp3"));
    write("song.lrc", kLrc);
    // A script's session is a player on the desktop's bus, as the watch sees.
    write("show.txt",
          "canvas headless 32x24\ninit\nactivate\ntrack name=\"Scripted\" total=1000\nplay\npulse 3\n");
    {
        NameWatch watch;
        ASSERT_EQ(watch.failure(), "");
        const HostRun scripted = host("", "run show.txt");
        ASSERT_EQ(scripted.exitStatus, 0) << scripted.errors;
        const Lines names = watch.namesSeen();
        EXPECT_NE(std::find(names.begin(), names.end(), "org.mpris.MediaPlayer2.dararizud"), names.end());
    }

    NameWatch watch;
    ASSERT_EQ(watch.failure(), "");
    const HostRun rendered = host("", "render " + song + " -o frames/ --size 32x24 --fps 10");

    ASSERT_EQ(rendered.exitStatus, 0) << rendered.errors;
    const Lines names = watch.namesSeen();
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) {
        return name.rfind("org.mpris.MediaPlayer2.", 0) == 0;
    })) << names.front();
    const auto tracks = lyricsByTrack(rendered.pluginLog);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].second, lyricsLine(kLrc));
}

TEST_F(MediaRenderLyricsTest, TheHeadlessDemoGivesThePluginItsLyricsWithoutADesktopBus) {
    const HostRun run = host(withoutBus(), "--headless -o demo-frames demo");

    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto tracks = lyricsByTrack(run.pluginLog);
    ASSERT_EQ(tracks.size(), 4u);
    for (const auto& [name, lyrics] : tracks) {
        EXPECT_EQ(lyrics.rfind("lyrics \"", 0), 0u) << name << ": " << lyrics;
    }
    EXPECT_EQ(tracks[2].second, lyricsLine("")) << "the instrumental";
    EXPECT_GT(tracks[0].second.size(), 100u);
    // The last song's words come with the times of its tune.
    EXPECT_NE(tracks[3].second.find("\\n[00:02.00]What shall we do with a drunken sailor,\\n"),
              std::string::npos)
        << tracks[3].second;
}

// The timed display of the real plug-in in a lyric video. A render of a tone with a side
// .lrc of three lines of very different lengths, read back as PNG frames at the middle of each
// line's time: exactly one line is lit at full strength, at one reading height whichever line it is
// (its rows within 4 pixels of each other's), its width follows the sung line's length (short, long,
// short), and dimmed lines (about 40 %) show beside it; after the last line (an empty line ends it)
// nothing is lit.
TEST_F(MediaRenderLyricsTest, TheRealPluginLightsTheSungLineOfASideLrcInTimeWithTheRender) {
    const fs::path settings = folder / "config" / "Vizizidud" / "Dararizud";
    fs::create_directories(settings);
    std::ofstream(settings / "Preferences.txt") << "kFadeInTimeOnPlayInMS = 500\n"
                                                   "kFadeOutTimeBeforeEndOfTrackInMS = 1000\n";
    const std::string path = (folder / "song.mp3").string();
    std::string error;
    ASSERT_TRUE(GeneratedAudio::makeTone(path, 10.0, 440, error)) << error;
    write("song.lrc", "[00:01.00]Go\n[00:03.00]Over the wide and rolling sea\n[00:05.00]I\n"
                      "[00:07.00]\n");
    const std::string command = "cd " + quoted(folder.string()) + " && env " + withoutBus() +
                                " XDG_CONFIG_HOME=" + quoted((folder / "config").string()) + " " +
                                quoted(DARARIZUD_HOST_PROGRAM) + " --plugin " +
                                quoted(DARARIZUD_PLUGIN_LIBRARY) +
                                " render song.mp3 -o frames/ --size 640x360 --fps 10 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Frame n (from 0) shows n * 100 ms and is frame-(n + 1).png; the title sits below row 312.
    const auto frameAt = [this](uint32_t ms) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", ms / 100 + 1);
        HostFrame frame;
        std::string readError;
        EXPECT_TRUE(PngReader::read((folder / "frames" / name).string(), frame, readError)) << readError;
        return DararizudHost::litText(frame, 312);
    };

    const LitText first = frameAt(2000);
    const LitText second = frameAt(4000);
    const LitText third = frameAt(6000);
    const LitText after = frameAt(7800);

    for (const LitText* sung : {&first, &second, &third}) {
        ASSERT_LE(sung->top, sung->bottom) << "no line lit";
        EXPECT_LE(sung->bottom - sung->top, 60u) << "more than one line lit";
        EXPECT_GT(sung->dimmedPixels, 50u) << "no dimmed lines beside the lit one";
    }
    EXPECT_NEAR(double(first.top), double(second.top), 4.0) << "the lit line moved off the reading height";
    EXPECT_NEAR(double(second.top), double(third.top), 4.0) << "the lit line moved off the reading height";
    EXPECT_GT(second.right - second.left, 3 * (first.right - first.left))
        << "the long line is not the lit one";
    EXPECT_GT(first.right - first.left, third.right - third.left) << "Go is lit where I should be";
    EXPECT_GT(after.top, after.bottom) << "a line is still lit after the empty line";
}
