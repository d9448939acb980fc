// Following a player, against the fake plug-in with a scripted state source: the messages a media
// player sends for the player's status, seeks, tracks and comings and goings, bad fields said once
// and survived, and cover art from files and from a web server (capped, refused when no image).
#include "follow/FollowSession.h"

#include "FakePluginSession.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <thread>

using namespace DararizudHost;

namespace {

using Lines = std::vector<std::string>;
using Status = FollowedState::Status;

/// The player's states as a test script gives them, one per step.
class ScriptedSource : public FollowSource {
public:
    void push(const FollowedState& state) { states.push_back(state); }
    bool take(FollowedState& state) override {
        if (states.empty()) {
            return false;
        }
        state = states.front();
        states.pop_front();
        return true;
    }

private:
    std::deque<FollowedState> states;
};

// The steady clock of the tests' sessions.
constexpr int64_t kNow = 1000000;

FollowedState playing(const std::string& title, const std::string& trackId = "/track/1") {
    FollowedState state;
    state.positionReadAtMS = kNow;
    state.busName = "org.mpris.MediaPlayer2.fake";
    state.identity = "Fake Player";
    state.status = Status::Playing;
    state.trackId = trackId;
    state.title = title;
    state.artist = "Artist";
    state.album = "Album";
    state.lengthInUs = 200000000;
    return state;
}

Lines withoutPulses(const Lines& log) {
    Lines lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.rfind("Vpls", 0) != 0; });
    return lines;
}

const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FollowSessionTest : public ::testing::Test {
protected:
    static FollowSession::Settings settings(const FakePluginSession& plugin) {
        FollowSession::Settings result;
        result.session = plugin.showSettings();
        result.window = false;
        result.width = 32;
        result.height = 24;
        result.realTime = false;
        result.steadyClock = [] { return kNow; };
        result.art.timeoutMS = 1500;
        result.art.maxBytes = 4096;
        return result;
    }

    /// Applies each state in turn with a pulse after it, and returns the log without pulses.
    Lines follow(const std::vector<FollowedState>& states) {
        ScriptedSource source;
        FollowSession session(settings(plugin), source);
        std::string error;
        EXPECT_TRUE(session.open(error)) << error;
        for (const FollowedState& state : states) {
            source.push(state);
            EXPECT_TRUE(session.step());
        }
        session.close();
        return withoutPulses(plugin.log());
    }

    /// Steps (a bounded while, for the downloader's thread) until the plug-in got a cover.
    static Lines followUntilCover(FakePluginSession& plugin, const FollowedState& state) {
        ScriptedSource source;
        FollowSession session(settings(plugin), source);
        std::string error;
        EXPECT_TRUE(session.open(error)) << error;
        source.push(state);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto hasCover = [&plugin] {
            const Lines log = plugin.log();
            return std::any_of(log.begin(), log.end(),
                               [](const std::string& l) { return l.rfind("Vart", 0) == 0; });
        };
        while (!hasCover() && std::chrono::steady_clock::now() < deadline) {
            EXPECT_TRUE(session.step());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        session.close();
        return plugin.logLinesStartingWith({"Vart"});
    }

    FakePluginSession plugin;
};

} // namespace

TEST_F(FollowSessionTest, MapsThePlayersStatusSeeksAndTracksToAPlayersMessages) {
    FollowedState first = playing("One");
    first.positionInUs = 5000000;
    first.positionReadAtMS = kNow - 250; // read a quarter of a second ago: 5.25 s now
    FollowedState paused = first;
    paused.status = Status::Paused;
    paused.positionInUs = 6000000;
    paused.positionReadAtMS = kNow;
    FollowedState resumed = paused;
    resumed.status = Status::Playing;
    FollowedState seeked = resumed;
    seeked.positionInUs = 90000000;
    seeked.seekSerial = 1;
    FollowedState second = playing("Two", "/track/2");
    second.lengthInUs = -7; // a negative length: unknown
    FollowedState stopped = second;
    stopped.status = Status::Stopped;

    const Lines log = follow({first, paused, resumed, seeked, second, stopped});
    const Lines expected = {
        "main init",
        "regv -> 0",
        "init",
        "Dzhc canvas=set",
        "Vact options=0x0 window=none canvas=32x24 struct=ok frameProc=set clockProc=set now=0",
        "Vply name=\"One\" artist=\"Artist\" album=\"Album\" total=200000 stream=none",
        "rart -> 0",
        "setp 5250",
        "Vart data=none size=0 format=0 hash=00000000",
        "vstp",
        "Vply name=\"One\" artist=\"Artist\" album=\"Album\" total=200000 stream=none",
        "rart -> 0",
        "setp 6000",
        "Vart data=none size=0 format=0 hash=00000000",
        "setp 90000",
        "Ctrk name=\"Two\" artist=\"Artist\" album=\"Album\" total=0 stream=none",
        "setp 0",
        "vstp",
        "setp 0",
        "Vdct",
        "clr ",
        "main clr ",
    };
    EXPECT_EQ(log, expected);
    EXPECT_NE(plugin.printed().find("following Fake Player (org.mpris.MediaPlayer2.fake)"),
              std::string::npos);
    EXPECT_NE(plugin.printed().find("track: Two by Artist (Album), length unknown, playing"),
              std::string::npos);
    EXPECT_NE(plugin.printed().find("seek to 1:30"), std::string::npos);
}

TEST_F(FollowSessionTest, WaitsWithoutAPlayerAndGoesOnWhenPlayersLeaveAndCome) {
    FollowedState none;
    FollowedState back = playing("Back");
    FollowedState other = playing("Back"); // the same title from another player is a new track
    other.busName = "org.mpris.MediaPlayer2.other";
    other.identity = "Other";
    const Lines log = follow({none, back, none, other});
    const Lines tracks = [&] {
        Lines lines;
        std::copy_if(log.begin(), log.end(), std::back_inserter(lines), [](const std::string& l) {
            return l.rfind("Vply", 0) == 0 || l.rfind("Ctrk", 0) == 0 || l == "vstp";
        });
        return lines;
    }();
    const Lines expected = {
        "Vply name=\"waiting for an MPRIS player\" artist=\"\" album=\"\" total=0 stream=none",
        "vstp",
        "Ctrk name=\"Back\" artist=\"Artist\" album=\"Album\" total=200000 stream=none",
        "Ctrk name=\"waiting for an MPRIS player\" artist=\"\" album=\"\" total=0 stream=none",
        "vstp",
        "Ctrk name=\"Back\" artist=\"Artist\" album=\"Album\" total=200000 stream=none",
        "vstp", // the end of the show
    };
    EXPECT_EQ(tracks, expected);
    const std::string printed = plugin.printed();
    EXPECT_NE(printed.find("no MPRIS player to follow; waiting for one"), std::string::npos);
    EXPECT_NE(printed.find("the player org.mpris.MediaPlayer2.fake is gone; waiting for an MPRIS player"),
              std::string::npos);
    EXPECT_NE(printed.find("following Other (org.mpris.MediaPlayer2.other)"), std::string::npos);
}

TEST_F(FollowSessionTest, SaysWhatThePlayerGotWrongAndPlaysWhatItCan) {
    FollowedState odd = playing("");
    odd.trackId.clear();
    odd.url = "file:///music/Some%20Song.ogg"; // no title: the file's name
    odd.lengthInUs = 0;
    odd.problems = {"org.mpris.MediaPlayer2.fake: xesam:title is not a string (i); left out"};
    FollowedState empty = odd; // a player between two files publishes no track
    empty.url.clear();
    empty.problems.clear();
    const Lines log = follow({odd, empty});
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Vply name=\"Some Song\" artist=\"Artist\" album=\"Album\" total=0 stream=none"),
              log.end());
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Ctrk", 0) == 0; }),
        0);
    EXPECT_NE(plugin.warnings().find("xesam:title is not a string (i); left out"), std::string::npos);
}

TEST_F(FollowSessionTest, SendsTheCoverOfAFileAndRefusesWhatIsNoImage) {
    const std::string cover = plugin.path("cover.png");
    writeFile(cover, kPng);
    const std::string text = plugin.path("notes.png");
    writeFile(text, {'h', 'e', 'l', 'l', 'o'});
    const std::string big = plugin.path("big.png");
    std::vector<uint8_t> bigBytes = kPng;
    bigBytes.resize(8192);
    writeFile(big, bigBytes);
    const std::string fifo = plugin.path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string url;
        std::string vart;    // the start of the cover message
        std::string warning; // "" for none
    };
    const std::vector<Case> cases = {
        {"file://" + cover, "Vart data=set size=16 format=1347307366", ""},
        {"file://" + text, "Vart data=none", "is not a JPEG, PNG, BMP or GIF image; no cover"},
        {"file://" + big, "Vart data=none", "is larger than 4096 bytes"},
        {"file://" + fifo, "Vart data=none", "pipe.png is not a regular file"},
        {"file:///proc/self/mem", "Vart data=none", "/proc/self/mem is empty"},
        {"ftp://example.invalid/cover.png", "Vart data=none", "only file://, http:// and https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        FakePluginSession session;
        FollowedState state = playing("Covered");
        state.artUrl = c.url;
        const Lines covers = followUntilCover(session, state);
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_EQ(covers[0].rfind(c.vart, 0), 0u) << covers[0];
        if (c.warning.empty()) {
            EXPECT_EQ(session.warnings(), "");
        } else {
            EXPECT_NE(session.warnings().find(c.warning), std::string::npos) << session.warnings();
        }
    }
}

TEST_F(FollowSessionTest, DownloadsCoversCappedInSizeAndTimeWithoutHoldingTheShow) {
    DararizudTest::TestHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/cover.png", {200, std::string(kPng.begin(), kPng.end()), {}});
    server.route("/page.html", {200, "<html>not a picture</html>", {}});
    DararizudTest::TestHttpRoute endless;
    endless.endless = true;
    server.route("/endless", endless);
    DararizudTest::TestHttpRoute stalled;
    stalled.stallBeforeHeaders = true;
    server.route("/stalled", stalled);
    server.route("/missing", {404, "gone", {}});

    struct Case {
        std::string path;
        std::string vart;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"/cover.png", "Vart data=set size=16 format=1347307366", ""},
        {"/page.html", "Vart data=none", "is not a JPEG, PNG, BMP or GIF image; no cover"},
        {"/endless", "Vart data=none", "larger than 4096 bytes"},
        {"/stalled", "Vart data=none", "no answer within 1.5 s"},
        {"/missing", "Vart data=none", "no cover art from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakePluginSession session;
        FollowedState state = playing("Downloaded");
        state.artUrl = server.url(c.path);
        const Lines covers = followUntilCover(session, state);
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_EQ(covers[0].rfind(c.vart, 0), 0u) << covers[0];
        if (!c.warning.empty()) {
            EXPECT_NE(session.warnings().find(c.warning), std::string::npos) << session.warnings();
        }
        if (c.path == "/stalled") {
            // The show pulsed on while the download waited.
            EXPECT_GT(session.logLinesStartingWith({"Vpls"}).size(), 10u);
        }
    }
}

// With no player to follow, the waiting screen holds still: in real time it rests at a few frames
// a second instead of the plug-in's 30, and a player that turns up plays at the plug-in's rate
// again. Counted from the host's clock as the plug-in read it with each pulse.
TEST_F(FollowSessionTest, TheWaitingScreenRestsAtAFewFramesASecondUntilAPlayerPlays) {
    ScriptedSource source;
    FollowSession::Settings realTime = settings(plugin);
    realTime.realTime = true;
    FollowSession session(realTime, source);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const auto pulseTimes = [this] {
        std::vector<int64_t> times;
        for (const std::string& line : plugin.logLinesStartingWith({"Vpls"})) {
            times.push_back(std::stoll(line.substr(line.find(" now=") + 5)));
        }
        return times;
    };
    const auto pulsesBetween = [](const std::vector<int64_t>& times, int64_t from, int64_t to) {
        return std::count_if(times.begin(), times.end(),
                             [&](int64_t time) { return time >= from && time < to; });
    };
    source.push(FollowedState()); // nobody on the bus
    ASSERT_TRUE(session.step());
    const int64_t waitingFrom = pulseTimes().back();
    while (pulseTimes().back() < waitingFrom + 1300) {
        ASSERT_TRUE(session.step());
    }
    source.push(playing("One"));
    ASSERT_TRUE(session.step());
    const int64_t playingFrom = pulseTimes().back();
    while (pulseTimes().back() < playingFrom + 500) {
        ASSERT_TRUE(session.step());
    }
    session.close();
    const std::vector<int64_t> times = pulseTimes();
    // The picture holds still after its first few frames.
    const auto resting = pulsesBetween(times, waitingFrom + 300, waitingFrom + 1300);
    EXPECT_LE(resting, 2 * static_cast<long>(RestSchedule::kStillRateHz));
    EXPECT_GE(resting, 2);
    EXPECT_GE(pulsesBetween(times, playingFrom, playingFrom + 500), 12) << "30 Hz while playing";
}
