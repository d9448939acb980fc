// Following a player, against the fake plug-in with a scripted state source: the messages a media
// player sends for the player's status, seeks, tracks and comings and goings, bad fields said once
// and survived, cover art from files and from a web server (capped, refused when no image), and
// what the player leaves out taken from the file it plays.
#include "follow/FollowSession.h"

#include "FakePlugin.h"
#include "FakePluginSession.h"
#include "GeneratedAudio.h"
#include "PrivateBus.h"
#include "TaggedAudio.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
    // States queue up in the order pushed, and a push made after the session was opened is still
    // seen, because the session reads from this same object on its steps.
    void push(const FollowedState& state) { states.push_back(state); }
    // Gives the oldest state and removes it. When the script has run out it returns false and
    // leaves the caller's state as it was, which tells the session that nothing changed; the
    // waiting loops below rely on this when they step on after a single push.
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

// A complete, well-formed state that the tests then bend in one or two fields. The position counts
// as read at kNow, exactly what the sessions' steady clock says, so no elapsed time is added to
// it. The length of 200000000 microseconds shows up as total=200000 (milliseconds) in the
// plug-in's log and as 3:20 on the console.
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

// Drops the pulse lines, whose number depends on how many steps were run, so that the rest of the
// log can be compared line by line. The search is tied to position 0: a line that merely contains
// "Vpls" further on is kept.
Lines withoutPulses(const Lines& log) {
    Lines lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.rfind("Vpls", 0) != 0; });
    return lines;
}

// Only the eight signature bytes and the start of the first chunk, not a picture that could be
// decoded: enough for the host to recognise the format. It is 16 bytes long, hence the size=16 in
// the expected cover messages.
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
// The starts of a lossless WebP and of a little-endian TIFF, which the plug-in decodes too.
const std::vector<uint8_t> kWebp = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'};
const std::vector<uint8_t> kTiff = {'I', 'I', 42, 0, 8, 0, 0, 0};

// Writes in binary mode and replaces whatever the file held, so the sizes the tests expect are
// exactly those of the vectors.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets its own fake plug-in session. The helpers that take a session as a parameter are
// static, so that the tests with a table of cases can give every case a fresh one, with a log and
// warnings that hold nothing from the case before.
class FollowSessionTest : public ::testing::Test {
protected:
    static FollowSession::Settings settings(const FakePluginSession& plugin) {
        FollowSession::Settings result;
        result.session = plugin.showSettings();
        result.window = false;
        result.width = 32;
        result.height = 24;
        result.realTime = false;
        // The clock stands still, so the age of a position is exactly kNow minus its
        // positionReadAtMS, however long the test takes. That is what makes an exact value such as
        // "setp 5250" possible.
        result.steadyClock = [] { return kNow; };
        // Both limits are kept small so that the tests can run into them quickly, and both come
        // back in the expected warnings: 1500 ms as "no answer within 1.5 s" and 4096 as "larger
        // than 4096 bytes".
        result.art.timeoutMS = 1500;
        result.art.maxBytes = 4096;
        return result;
    }

    /// Applies each state in turn with a pulse after it, and returns the log without pulses.
    Lines follow(const std::vector<FollowedState>& states) {
        // The source is declared before the session that reads from it, so it is destroyed after
        // it.
        ScriptedSource source;
        FollowSession session(settings(plugin), source);
        std::string error;
        EXPECT_TRUE(session.open(error)) << error;
        for (const FollowedState& state : states) {
            source.push(state);
            // One push and one step each: a state is taken up before the next one is queued, so
            // the messages in the log follow the order of the script.
            EXPECT_TRUE(session.step());
        }
        // Closed before the log is read, because the messages that end the show belong to the
        // result: the tests expect the closing "vstp", "Vdct" and "clr" lines.
        session.close();
        return withoutPulses(plugin.log());
    }

    /// Steps (a bounded while, for the downloader's thread) until the plug-in got a cover.
    static Lines followUntilCover(FakePluginSession& plugin, const FollowedState& state) {
        // The state is pushed once; the later steps find the script empty and just keep the show
        // going while the cover is fetched. The 10 seconds are well above the 1.5 second art
        // timeout, so a refused download also ends in time. If no cover message comes at all, the
        // result is empty and the callers' check for exactly one line fails.
        ScriptedSource source;
        FollowSession session(settings(plugin), source);
        std::string error;
        EXPECT_TRUE(session.open(error)) << error;
        source.push(state);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A refusal counts as an answer too: the plug-in then gets "Vart data=none", which starts
        // the same way. The loop ends at the first such message, so a provisional "none" sent
        // before the download was settled would make the cases with a real cover fail.
        auto hasCover = [&plugin] {
            const Lines log = plugin.log();
            return std::any_of(log.begin(), log.end(),
                               [](const std::string& l) { return l.rfind("Vart", 0) == 0; });
        };
        while (!hasCover() && std::chrono::steady_clock::now() < deadline) {
            EXPECT_TRUE(session.step());
            // Leaves the downloader's thread time to work between steps, and keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        session.close();
        return plugin.logLinesStartingWith({"Vart"});
    }

    FakePluginSession plugin;
};

} // namespace

TEST_F(FollowSessionTest, MapsThePlayersStatusSeeksAndTracksToAPlayersMessages) {
    // The six states below go through a pause, a resume, a seek, a track change and a stop. Each
    // is a copy of an earlier one with few fields changed, so every message in the log can be put
    // down to those fields.
    FollowedState first = playing("One");
    first.positionInUs = 5000000;
    first.positionReadAtMS = kNow - 250; // read a quarter of a second ago: 5.25 s now
    // The pause is logged as a lone "vstp". Its position of 6 s is not sent at that moment; it
    // goes out as "setp 6000" when the next state resumes, after a new "Vply" for the same track.
    FollowedState paused = first;
    paused.status = Status::Paused;
    paused.positionInUs = 6000000;
    paused.positionReadAtMS = kNow;
    FollowedState resumed = paused;
    resumed.status = Status::Playing;
    // The new seekSerial marks a jump within the same track. The log shows just "setp 90000" for
    // it, with no new "Vply" or "Ctrk" and no second cover message.
    FollowedState seeked = resumed;
    seeked.positionInUs = 90000000;
    seeked.seekSerial = 1;
    // Another track while playing goes on: the plug-in hears "Ctrk" instead of "Vply", then "setp
    // 0" for the new track's start.
    FollowedState second = playing("Two", "/track/2");
    second.lengthInUs = -7; // a negative length: unknown
    // Unlike the pause, a stop also puts the position back: "vstp" is followed by "setp 0".
    FollowedState stopped = second;
    stopped.status = Status::Stopped;

    const Lines log = follow({first, paused, resumed, seeked, second, stopped});
    // The whole conversation in order, from loading the plug-in to unloading it. The first
    // position is 5000 ms plus the 250 ms since it was read, 5250. After "setp 0" for the stop,
    // the last three lines come from closing the session.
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
    // The negative length reaches the plug-in as total=0 and is put into words on the console.
    EXPECT_NE(plugin.printed().find("track: Two by Artist (Album), length unknown, playing"),
              std::string::npos);
    EXPECT_NE(plugin.printed().find("seek to 1:30"), std::string::npos);
}

TEST_F(FollowSessionTest, WaitsWithoutAPlayerAndGoesOnWhenPlayersLeaveAndCome) {
    // A default state names no player. The session answers it with a track of its own that says it
    // is waiting, started and stopped at once so that its clock does not run.
    FollowedState none;
    FollowedState back = playing("Back");
    FollowedState other = playing("Back"); // the same title from another player is a new track
    other.busName = "org.mpris.MediaPlayer2.other";
    other.identity = "Other";
    const Lines log = follow({none, back, none, other});
    // Keeps only the messages that start, change or stop a track. The lambda is called on the spot
    // so that the result can be const. "vstp" is compared as a whole line, the other two by their
    // start because fields follow them.
    const Lines tracks = [&] {
        Lines lines;
        std::copy_if(log.begin(), log.end(), std::back_inserter(lines), [](const std::string& l) {
            return l.rfind("Vply", 0) == 0 || l.rfind("Ctrk", 0) == 0 || l == "vstp";
        });
        return lines;
    }();
    const Lines expected = {
        "Vply name=\"waiting for an MPRIS player\" artist=\"\" album=\"\" total=0 stream=none", "vstp",
        // Playing starts again after the waiting track's stop: "Vply", so that the clock runs.
        "Vply name=\"Back\" artist=\"Artist\" album=\"Album\" total=200000 stream=none",
        "Ctrk name=\"waiting for an MPRIS player\" artist=\"\" album=\"\" total=0 stream=none", "vstp",
        "Vply name=\"Back\" artist=\"Artist\" album=\"Album\" total=200000 stream=none",
        "vstp", // the end of the show
    };
    EXPECT_EQ(tracks, expected);
    const std::string printed = plugin.printed();
    EXPECT_NE(printed.find("no MPRIS player to follow; waiting for one"), std::string::npos);
    // The player's bus name has to be remembered from the state before: the state that reports the
    // loss no longer carries it.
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
    // Neither a title nor a URL is left to name a track with. Such a state must not replace the
    // running track, which is why no "Ctrk" may turn up in the log.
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

// The plug-in reads the followed track's lyrics from the host's own player, republished on the bus.
TEST_F(FollowSessionTest, ThePlayersLyricsTimedOrNotReachThePluginAsTheyAre) {
    // The bus has to be up before the session opens and stay up until it closes, since the lyrics
    // travel over it. The environment variable is set only after the check, so an early return
    // leaves nothing behind.
    const PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.failure();
    setenv(FakePlugin::kReadLyricsVariable, "1", 1);
    const std::string lrc =
        "[ti:Tide]\n[00:01.00]Over the sea\n[00:02.50]<00:02.50>The tide <00:03.00>runs high\n"
        "[00:04.00][00:09.00]Away";
    // The test writes no file at this path. The player's own lyrics have to arrive even though the
    // URL leads to nothing that could be read.
    const std::string song = plugin.path("song.ogg");

    struct Case {
        std::string lyrics; // the player's xesam:asText
        std::string url;
        std::string read; // what the plug-in reads, as the fake plug-in logs it
    };
    // The first text mixes a header tag, a line with times inside it and a line with two times;
    // all of it must come through unchanged, not tidied or parsed. The fake plug-in logs line
    // breaks as a backslash and an n, hence the doubled backslashes.
    const std::vector<Case> cases = {
        {lrc, "file://" + song,
         "lyrics \"[ti:Tide]\\n[00:01.00]Over the sea\\n[00:02.50]<00:02.50>The tide <00:03.00>runs high\\n"
         "[00:04.00][00:09.00]Away\""},
        {"Words without times", "", "lyrics \"Words without times\""},
    };
    std::vector<FollowedState> states;
    // Different titles and track ids make each case a track of its own. The plug-in reads lyrics
    // once per track, so two cases must give two "lyrics" lines.
    for (size_t i = 0; i < cases.size(); ++i) {
        FollowedState state = playing("Song " + std::to_string(i), "/track/" + std::to_string(i));
        state.lyrics = cases[i].lyrics;
        state.url = cases[i].url;
        states.push_back(state);
    }
    follow(states);
    unsetenv(FakePlugin::kReadLyricsVariable);

    const Lines read = plugin.logLinesStartingWith({"lyrics"});
    // Stops here on a wrong count, because the loop below indexes both lists with the same number.
    ASSERT_EQ(read.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read[i], cases[i].read) << i;
    }
}

TEST_F(FollowSessionTest, SendsTheCoverOfAFileAndRefusesWhatIsNoImage) {
    const std::string cover = plugin.path("cover.png");
    writeFile(cover, kPng);
    const std::string webp = plugin.path("cover.webp");
    writeFile(webp, kWebp);
    const std::string tiff = plugin.path("cover.tiff");
    writeFile(tiff, kTiff);
    // The name ends in .png but the bytes are plain text: the host goes by the contents, not by
    // the extension.
    const std::string text = plugin.path("notes.png");
    writeFile(text, {'h', 'e', 'l', 'l', 'o'});
    const std::string big = plugin.path("big.png");
    // Begins like the accepted PNG and is then filled up with zeros to 8192 bytes, twice the limit
    // of 4096, so that only its size can be the reason for refusing it.
    std::vector<uint8_t> bigBytes = kPng;
    bigBytes.resize(8192);
    writeFile(big, bigBytes);
    // Opening a pipe that nobody writes to blocks the reader. The host has to turn it down for not
    // being a regular file, or the test would hang instead of failing.
    const std::string fifo = plugin.path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string url;
        std::string vart;    // the start of the cover message
        std::string warning; // "" for none
    };
    // The accepted images come first, with their full size and format, then one case for each
    // reason to refuse: wrong contents, too large, not a regular file, empty, and a URL scheme
    // that is not supported. A refusal still sends a cover message, with data=none, so the plug-in
    // is never left waiting.
    const std::vector<Case> cases = {
        {"file://" + cover, "Vart data=set size=16 format=1347307366", ""},
        {"file://" + webp, "Vart data=set size=16 format=1464156752", ""},
        {"file://" + tiff, "Vart data=set size=8 format=1414088262", ""},
        {"file://" + text, "Vart data=none", "is not a JPEG, PNG, BMP, GIF, WebP or TIFF image; no cover"},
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
        // Compares only the start of the line, since the hash and, for refusals, the size follow
        // it. An accepted cover must also leave the warnings completely empty.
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
    server.route("/cover.webp", {200, std::string(kWebp.begin(), kWebp.end()), {}});
    server.route("/cover.tiff", {200, std::string(kTiff.begin(), kTiff.end()), {}});
    server.route("/page.html", {200, "<html>not a picture</html>", {}});
    // This route can only end by the host's own limit: the size cap has to cut the transfer off
    // while it runs, as there is no end to wait for.
    DararizudTest::TestHttpRoute endless;
    endless.endless = true;
    server.route("/endless", endless);
    // Here no header ever comes, so the size cap cannot help and the 1.5 second timeout has to end
    // the wait.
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
        {"/cover.webp", "Vart data=set size=16 format=1464156752", ""},
        {"/cover.tiff", "Vart data=set size=8 format=1414088262", ""},
        {"/page.html", "Vart data=none", "is not a JPEG, PNG, BMP, GIF, WebP or TIFF image; no cover"},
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
        // At one step per 5 ms or slower, at most about 300 steps fit into the 1.5 seconds of
        // waiting. More than 10 pulses is a loose bound that slow machines still meet, while a
        // step that blocked on the download would leave only a few.
        if (c.path == "/stalled") {
            // The show pulsed on while the download waited.
            EXPECT_GT(session.logLinesStartingWith({"Vpls"}).size(), 10u);
        }
    }
}

// A player that names art on the machine itself gets it; a redirect from a public server to the
// machine itself is refused with a line, and the track plays without a cover. The test's one server
// stands in for the public one.
TEST_F(FollowSessionTest, FetchesArtOnTheMachineButNoRedirectToItFromAPublicServer) {
    DararizudTest::TestHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/cover.png", {200, std::string(kPng.begin(), kPng.end()), {}});
    // Same port and path as the cover that is served, but on another loopback address. The
    // redirect is refused for where it leads, before it matters what is there.
    const std::string elsewhere = "http://127.0.0.2:" + std::to_string(server.getPort()) + "/cover.png";
    server.route("/to-loopback", {302, "", {{"Location", elsewhere}}});
    struct Case {
        std::string path;
        std::string vart;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"/cover.png", "Vart data=set size=16 format=1347307366", ""},
        {"/to-loopback", "Vart data=none",
         ": a redirect from the public address 127.0.0.1 may not lead to the loopback address 127.0.0.2; "
         "not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakePluginSession session;
        FollowedState state = playing("Redirected");
        state.artUrl = server.url(c.path);
        // The loop of followUntilCover() is written out here because the settings need a change
        // before the session is built.
        ScriptedSource source;
        FollowSession::Settings followSettings = settings(session);
        followSettings.art.addressesTakenAsPublic = {"127.0.0.1"};
        FollowSession follow(followSettings, source);
        std::string error;
        ASSERT_TRUE(follow.open(error)) << error;
        source.push(state);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (session.logLinesStartingWith({"Vart"}).empty() &&
               std::chrono::steady_clock::now() < deadline) {
            EXPECT_TRUE(follow.step());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        follow.close();
        const Lines covers = session.logLinesStartingWith({"Vart"});
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_EQ(covers[0].rfind(c.vart, 0), 0u) << covers[0];
        if (c.warning.empty()) {
            EXPECT_EQ(session.warnings(), "");
        } else {
            // The expected text is put together from the URL the player named, not the one
            // redirected to, which is why the case's warning begins with a colon.
            EXPECT_NE(session.warnings().find("no cover art from " + state.artUrl + c.warning),
                      std::string::npos)
                << session.warnings();
        }
    }
}

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers that depend on the
// contents have to check for that.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Found from this source file's own path, two folders up: from tests/host/linux to tests, then
// data/images. The source tree therefore has to be in place when the test runs.
std::string testImage(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "data" / "images" / name).string();
}

// Escapes spaces and nothing else, so "album 1" becomes "album%201". Paths passed in must hold no
// other character that needs escaping in a URL.
std::string fileUrl(const std::string& path) {
    std::string url = "file://";
    for (char c : path) {
        url += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    return url;
}

} // namespace

TEST_F(FollowSessionTest, TakesWhatThePlayerLeavesOutFromTheFileItPlays) {
    if (!GeneratedAudio::available()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The three pictures are told apart by their size alone: the size in the cover message shows
    // whether it came from the tags, from cover.jpg or from the player.
    const std::vector<uint8_t> png = fileBytes(testImage("picture.png"));
    const std::vector<uint8_t> jpeg = fileBytes(testImage("picture.jpg"));
    const std::vector<uint8_t> gif = fileBytes(testImage("picture.gif"));
    ASSERT_FALSE(png.empty());
    struct Case {
        const char* what;
        std::string file;         // in a folder of its own
        TaggedAudio::Tags tags;   // written into it
        std::string sideCover;    // an image put beside it as cover.jpg, "" for none
        std::string playerLyrics; // xesam:asText
        std::string playerArt;    // mpris:artUrl
        size_t coverSize;         // of the "Vart" the plug-in gets, 0 for none
        std::string track;        // the start of the console's track line
    };
    TaggedAudio::Tags apicAndUslt;
    apicAndUslt.pictures = {TaggedAudio::Picture{TaggedAudio::kFrontCover, png, "image/png"}};
    apicAndUslt.lyrics = {"Words of the tags"};
    // The artist in the tags differs from the player's on purpose. The console must still say "by
    // Artist": tags fill gaps and do not override what the player gave.
    TaggedAudio::Tags oggLyrics;
    oggLyrics.lyrics = {"Words of the comment"};
    oggLyrics.artist = "Comment Artist";
    TaggedAudio::Tags covr;
    covr.pictures = {TaggedAudio::Picture{TaggedAudio::kFrontCover, gif, "image/gif"}};
    // The first four cases have one source each; the last two have rivals and fix the order: the
    // player's own lyrics and cover first, then the picture embedded in the file, then cover.jpg
    // beside it. The Ogg file has no picture anywhere, so its cover message says none with size 0.
    const std::vector<Case> cases = {
        {"an MP3 with APIC and USLT", "song.mp3", apicAndUslt, "", "", "", png.size(),
         "track: Song by Artist (Album), 3:20, lyrics from tags"},
        {"an Ogg with a LYRICS comment", "song.ogg", oggLyrics, "", "", "", 0,
         "track: Song by Artist (Album), 3:20, lyrics from tags"},
        {"an M4A with covr", "song.m4a", covr, "", "", "", gif.size(),
         "track: Song by Artist (Album), 3:20, playing"},
        {"a folder with cover.jpg",
         "song.mp3",
         {},
         "picture.jpg",
         "",
         "",
         jpeg.size(),
         "track: Song by Artist (Album), 3:20, playing"},
        {"the embedded picture before cover.jpg", "song.mp3", apicAndUslt, "picture.jpg", "", "", png.size(),
         "track: Song by Artist (Album), 3:20, lyrics from tags"},
        {"the player's own lyrics and cover first", "song.mp3", apicAndUslt, "", "The player's words",
         "file://" + testImage("picture.gif"), gif.size(),
         "track: Song by Artist (Album), 3:20, lyrics from the player"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePluginSession session;
        // A folder for each case, so that the cover.jpg of one is not found by the next. The space
        // in its name also puts the URL decoding to the test.
        const std::filesystem::path folder =
            std::filesystem::path(session.path("album " + std::to_string(++serial)));
        std::filesystem::create_directories(folder);
        const std::string audio = (folder / c.file).string();
        std::string error;
        // The tone lasts half a second, yet the track line must say 3:20: the length the player
        // gives is kept over that of the file.
        ASSERT_TRUE(GeneratedAudio::makeTone(audio, 0.5, 440, error)) << error;
        ASSERT_TRUE(TaggedAudio::write(audio, c.tags, error)) << error;
        if (!c.sideCover.empty()) {
            std::filesystem::copy_file(testImage(c.sideCover), folder / "cover.jpg");
        }
        FollowedState state = playing("Song"); // as mpv publishes a file: its title, no cover, no lyrics
        state.url = fileUrl(audio);
        state.lyrics = c.playerLyrics;
        state.artUrl = c.playerArt;
        const Lines covers = followUntilCover(session, state);
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_EQ(covers[0].rfind("Vart data=" + std::string(c.coverSize > 0 ? "set" : "none") +
                                      " size=" + std::to_string(c.coverSize),
                                  0),
                  0u)
            << covers[0];
        EXPECT_NE(session.printed().find(c.track), std::string::npos) << session.printed();
        // Looks only for warnings that name the audio file, not for an empty list.
        EXPECT_EQ(session.warnings().find(audio), std::string::npos)
            << session.warnings(); // nothing wrong with it
    }
}

// The plug-in reads a track's lyrics once, when it first hears of the track (a later refill of the
// same title, artist and album is no new track to it): lyrics the player leaves out, as mpv does,
// come from the file's tags before that.
TEST_F(FollowSessionTest, TheFilesLyricsAreThereWhenThePluginFirstHearsOfTheTrack) {
    if (!GeneratedAudio::available()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.failure();
    const std::string audio = plugin.path("song.mp3");
    std::string error;
    ASSERT_TRUE(GeneratedAudio::makeTone(audio, 0.5, 440, error)) << error;
    TaggedAudio::Tags tags;
    tags.lyrics = {"Words of the tags"};
    ASSERT_TRUE(TaggedAudio::write(audio, tags, error)) << error;
    // Title, artist and album are there and only the lyrics are missing, so the file has to be
    // read before the track is announced.
    FollowedState state = playing("Song"); // as mpv publishes a file: no lyrics
    state.url = fileUrl(audio);
    setenv(FakePlugin::kReadLyricsVariable, "1", 1);
    followUntilCover(plugin, state);
    unsetenv(FakePlugin::kReadLyricsVariable);
    const Lines read = plugin.logLinesStartingWith({"lyrics"});
    // Checked first because front() on an empty list is undefined.
    ASSERT_FALSE(read.empty()) << plugin.printed();
    EXPECT_EQ(read.front(), "lyrics \"Words of the tags\"");
    // A single "Vply" shows that the lyrics were there at the first announcement and were not
    // brought in by starting the track a second time.
    EXPECT_EQ(plugin.logLinesStartingWith({"Vply"}).size(), 1u);
}

TEST_F(FollowSessionTest, ReadsNothingBesideAFileThatIsNoAudio) {
    // The same neighbours beside a real audio file would be used: a .txt of the same name as
    // lyrics and cover.jpg as the cover. Since the file itself is no audio, neither may be
    // touched, and the only trace is one warning that names the player and the path.
    const std::string notes = plugin.path("notes");
    writeFile(notes, {'s', 'e', 'c', 'r', 'e', 't'});
    writeFile(plugin.path("notes.txt"), {'l', 'e', 'a', 'k', 'e', 'd'});
    writeFile(plugin.path("cover.jpg"), fileBytes(testImage("picture.jpg")));
    FollowedState state = playing("Not a song");
    state.url = fileUrl(notes);
    const Lines covers = followUntilCover(plugin, state);
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].rfind("Vart data=none", 0), 0u) << covers[0];
    EXPECT_EQ(plugin.printed().find("lyrics from"), std::string::npos) << plugin.printed();
    EXPECT_NE(plugin.warnings().find("org.mpris.MediaPlayer2.fake: the file it plays is not read: " + notes +
                                     ": no audio FFmpeg can decode"),
              std::string::npos)
        << plugin.warnings();
}

TEST_F(FollowSessionTest, TheKeyCOpensThePlugInsSettingsAsInPlay) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display for the window that is typed into";
    }
    ScriptedSource source;
    FollowSession::Settings windowed = settings(plugin);
    windowed.window = true;
    windowed.width = 64;
    windowed.height = 48;
    FollowSession session(windowed, source);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    // The first step starts the track, then the key is sent to the window, and a second step is
    // needed for the session to take it up. Checking after close() for exactly one "cnfg" also
    // catches a key that is handled twice.
    source.push(playing("Configured"));
    ASSERT_TRUE(session.step());
    ASSERT_TRUE(session.session().runner().canvas()->sendKey('c', error)) << error;
    ASSERT_TRUE(session.step());
    session.close();
    EXPECT_EQ(plugin.logLinesStartingWith({"cnfg"}).size(), 1u);
}

TEST_F(FollowSessionTest, FindsTheLyricsOfTheFileItPlaysAsALyricsProgramDoes) {
    if (!GeneratedAudio::available()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The user's lyrics folder: this test's own (each test runs in a process of its own).
    const std::filesystem::path data = std::filesystem::path(plugin.path("data"));
    std::filesystem::create_directories(data / "lyrics");
    // Has to be set before any session looks for lyrics. The folder is searched as "lyrics" below
    // this path.
    TestEnvironment::set("XDG_DATA_HOME", data.string());
    struct Case {
        const char* what;
        std::string lyricsFile; // relative to the song's folder, or under data/lyrics/
        std::string bytes;
        std::string line; // the end of the console's track line
        std::string playerLyrics = {};
    };
    // All songs carry the same tags, and the file of the first case stays in the lyrics folder for
    // the others. So the later cases also show that a file beside the song wins over the lyrics
    // folder. The string literals are split after some hex escapes because an escape swallows
    // every hex digit that follows: "\xE9" directly before "e" would be read as one longer number.
    const std::vector<Case> cases = {
        // The names come from the file's tags (the player's title differs).
        {"\"artist - title\" in the lyrics folder", "LYRICS/Tagged Artist - Tagged Title.lrc",
         "[00:01.00]From the lyrics folder", "lyrics from Tagged Artist - Tagged Title.lrc"},
        {"a Windows-1252 file beside it", "song.lrc",
         "[00:01.00]\x93"
         "Caf\xE9\x94 \x97 cr\xE8me br\xFBl\xE9"
         "e, d\xE9j\xE0 vu, na\xEF"
         "ve fa\xE7"
         "ade\n",
         "lyrics from song.lrc"},
        {"a Shift-JIS file beside it", "song.txt",
         "\x82\xB3\x82\xAD\x82\xE7\x20\x82\xB3\x82\xAD\x82\xE7\n\x96\xEC\x8E\x52\x82\xE0\x97\xA2\x82\xE0\n",
         "lyrics from song.txt"},
        // Timed lyrics of the file win over the player's untimed ones.
        {"a timed file beside it, untimed lyrics of the player's", "song.lrc",
         "[00:01.00]From the side file\n[00:02.00]Second line\n", "lyrics from song.lrc",
         "Words without times"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePluginSession session;
        const std::filesystem::path folder =
            std::filesystem::path(session.path("songs " + std::to_string(++serial)));
        std::filesystem::create_directories(folder);
        const std::string audio = (folder / "song.mp3").string();
        std::string error;
        ASSERT_TRUE(GeneratedAudio::makeTone(audio, 0.5, 440, error)) << error;
        TaggedAudio::Tags tags;
        tags.title = "Tagged Title";
        tags.artist = "Tagged Artist";
        ASSERT_TRUE(TaggedAudio::write(audio, tags, error)) << error;
        const std::string relative = c.lyricsFile;
        // The marker "LYRICS/" is 7 characters long and is cut off, so "LYRICS/a.lrc" ends up as
        // data/lyrics/a.lrc; a name without it goes beside the song.
        const std::filesystem::path lyricsPath =
            relative.rfind("LYRICS/", 0) == 0 ? data / "lyrics" / relative.substr(7) : folder / relative;
        // The unnamed stream is closed at the end of the statement, so the bytes are on disk
        // before the session looks for them.
        std::ofstream(lyricsPath, std::ios::binary) << c.bytes;
        FollowedState state = playing("Song"); // the player's own title and artist
        state.url = fileUrl(audio);
        state.lyrics = c.playerLyrics;
        followUntilCover(session, state); // the file has been read once the cover is answered
        EXPECT_NE(session.printed().find(c.line), std::string::npos) << session.printed();
        EXPECT_EQ(session.warnings().find(audio), std::string::npos) << session.warnings();
    }
}

// With no player to follow, the waiting screen holds still: in real time it rests at a few frames
// a second instead of the plug-in's 30, and a player that turns up plays at the plug-in's rate
// again. Counted from the host's clock as the plug-in read it with each pulse.
TEST_F(FollowSessionTest, TheWaitingScreenRestsAtAFewFramesASecondUntilAPlayerPlays) {
    // Here the steps are paced in real time, unlike in the other tests, and the rate is taken from
    // the pulses' own time stamps rather than from the test's clock.
    ScriptedSource source;
    FollowSession::Settings realTime = settings(plugin);
    realTime.realTime = true;
    FollowSession session(realTime, source);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const auto pulseTimes = [this] {
        std::vector<int64_t> times;
        for (const std::string& line : plugin.logLinesStartingWith({"Vpls"})) {
            // Skips the 5 characters of " now=" and reads the digits after them, so "now=1234"
            // gives 1234 milliseconds.
            times.push_back(std::stoll(line.substr(line.find(" now=") + 5)));
        }
        return times;
    };
    // The start counts and the end does not, so adjoining spans share no pulse.
    const auto pulsesBetween = [](const std::vector<int64_t>& times, int64_t from, int64_t to) {
        return std::count_if(times.begin(), times.end(),
                             [&](int64_t time) { return time >= from && time < to; });
    };
    source.push(FollowedState()); // nobody on the bus
    ASSERT_TRUE(session.step());
    // The step before has already sent a pulse, so there is a last time to read.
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
    // The span counted is exactly one second, from 300 to 1300 ms, so the count is the rate in Hz.
    // Twice the resting rate is allowed for uneven timing; the lower bound of 2 makes sure the
    // waiting screen is still drawn at all.
    EXPECT_LE(resting, 2 * static_cast<long>(RestSchedule::kStillRateHz));
    EXPECT_GE(resting, 2);
    // Half a second at 30 Hz is 15 pulses; 12 leaves room for a few late ones and is still far
    // above the resting rate.
    EXPECT_GE(pulsesBetween(times, playingFrom, playingFrom + 500), 12) << "30 Hz while playing";
}
