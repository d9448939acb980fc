// Following a player that a test drives on a private bus, through the follower and the session to
// the fake plug-in: the shapes of PropertiesChanged that players send (status and metadata
// together and apart, empty metadata) and the messages they become; a player with two names (as
// VLC has) is one player; the keys of play drive the followed player.
#include "follow/FollowSession.h"
#include "follow/MprisFollower.h"
#include "media/LyricsLimit.h"

#include "FakePluginSession.h"
#include "PrivateBus.h"
#include "ScriptedPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace DararizudHost;

namespace {

using Lines = std::vector<std::string>;

/// The follower's states, counted, so that a test knows when the player's news has arrived.
class CountingSource : public FollowSource {
public:
    explicit CountingSource(MprisFollower& followerIn) : follower(followerIn) {}
    // A call that finds nothing new leaves the count alone, so a change in the count means that
    // the session was handed a state.
    bool take(FollowedState& state) override {
        if (!follower.take(state)) {
            return false;
        }
        ++taken;
        return true;
    }
    void control(Control what) override { follower.control(what); }
    // Read by stepUntilNews before and during its wait; it only ever grows, so comparing it with
    // an earlier value is enough.
    int taken = 0;

private:
    // Held by reference, so the follower must outlive this source. The tests declare follower,
    // source and session in that order, and they are destroyed in reverse.
    MprisFollower& follower;
};

// A bare dictionary entry in GVariant text, without outer braces, so that dict() can join it with
// a status. MPRIS gives lengths in microseconds: 120000000 is two minutes.
const char* const kTrackA = "'Metadata': <{'mpris:trackid': <objectpath '/t/a'>, 'xesam:title': <'A'>, "
                            "'mpris:length': <int64 120000000>}>";
const char* const kTrackB = "'Metadata': <{'mpris:trackid': <objectpath '/t/b'>, 'xesam:title': <'B'>, "
                            "'mpris:length': <int64 120000000>}>";
// The type has to be written out, since GVariant's text parser cannot infer the type of an empty
// container.
const char* const kNoTrack = "'Metadata': <@a{sv} {}>";

// Wraps one or two entries into one dictionary, which announce() sends as one signal. An empty
// second entry also drops the comma: dict(status("Paused")) gives {'PlaybackStatus': <'Paused'>}.
std::string dict(const std::string& a, const std::string& b = "") {
    return "{" + a + (b.empty() ? "" : ", " + b) + "}";
}

// The word goes between the quotes unescaped, so it must not hold a single quote itself.
std::string status(const std::string& word) {
    return "'PlaybackStatus': <'" + word + "'>";
}

/// A message of the fake plug-in's log in short: "Vply A", "vstp", "setp 5" (whole seconds: the
/// position runs on by the milliseconds the bus takes).
std::string shortly(const std::string& line) {
    const std::string code = line.substr(0, 4);
    if (code == "Vply" || code == "Ctrk") {
        // Six is the length of name=" and moves start to the first character of the value, which
        // runs up to the next quote.
        const size_t start = line.find("name=\"") + 6;
        return code + " " + line.substr(start, line.find('"', start) - start);
    }
    if (code == "setp") {
        // The number starts after the code and one separator. It is in milliseconds and the
        // division drops the remainder: 5012 becomes "setp 5".
        return "setp " + std::to_string(std::stoul(line.substr(5)) / 1000);
    }
    return code;
}

class FollowSignalsTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so no test goes on without a
    // bus.
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << bus.failure(); }

    static FollowSession::Settings settings(const FakePluginSession& plugin) {
        FollowSession::Settings result;
        result.session = plugin.showSettings();
        result.window = false;
        result.width = 32;
        result.height = 24;
        result.realTime = false;
        // The session reads the same clock as the follower, so times from both are on one scale.
        result.steadyClock = &MprisFollower::steadyNowMS;
        return result;
    }

    /// Steps the show until the follower has taken one more state (bounded: the news comes from
    /// another process), then once more.
    static bool stepUntilNews(FollowSession& session, CountingSource& source) {
        // News counts from this call on; a state taken by an earlier call does not end the wait.
        const int before = source.taken;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (source.taken == before && std::chrono::steady_clock::now() < deadline) {
            if (!session.step()) {
                return false;
            }
            // Gives the player's process and the bus time to deliver between two steps.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // After a timeout the first half is false and no further step is made. Otherwise the
        // result is that of the one extra step.
        return source.taken > before && session.step();
    }

    /// The plug-in's messages from the log's line `from` on, in short, without pulses and covers.
    static Lines messagesSince(const FakePluginSession& plugin, size_t from) {
        // One copy of the log is taken, so the loop's bound and the lines it reads belong
        // together. The index `from` counts raw log lines, including those filtered out below.
        const Lines log = plugin.log();
        Lines messages;
        for (size_t i = from; i < log.size(); ++i) {
            const std::string code = log[i].substr(0, 4);
            if (code == "Vply" || code == "Ctrk" || code == "vstp" || code == "setp") {
                messages.push_back(shortly(log[i]));
            }
        }
        return messages;
    }

    // A fixture member: it is built before the test's body and destroyed after it, so it outlives
    // the players and followers that the body creates. Each test gets a bus of its own.
    PrivateBus bus;
};

} // namespace

// Each row starts from the same point, track A playing at 5 s, with a fresh player, plug-in,
// follower and session. Only the messages that follow the row's announcements are compared.
TEST_F(FollowSignalsTest, TurnsEachShapeOfAPlayersAnnouncementIntoAMediaPlayersMessages) {
    struct Case {
        const char* what;
        std::vector<std::string> announcements; // each one PropertiesChanged, after A plays at 5 s
        Lines messages;
    };
    // The position stays at 5 s in the player throughout, so "setp 0" comes from the stopped state
    // and "setp 5" from the player's own value. Through a stop to the next track: Stopped gives
    // "vstp", "setp 0", then Playing with B gives "Vply B", "setp 5". An empty track changes
    // nothing by itself, neither while playing nor after a stop.
    const std::vector<Case> cases = {
        {"a stop with an empty track in one signal (Audacious, Strawberry)",
         {dict(status("Stopped"), kNoTrack)},
         {"vstp", "setp 0"}},
        {"a stop, then an empty track", {dict(status("Stopped")), dict(kNoTrack)}, {"vstp", "setp 0"}},
        {"a pause with an empty track", {dict(status("Paused"), kNoTrack)}, {"vstp"}},
        {"an empty track while playing (between files)", {dict(kNoTrack)}, {}},
        {"a status alone", {dict(status("Paused"))}, {"vstp"}},
        {"a new track alone", {dict(kTrackB)}, {"Ctrk B", "setp 5"}},
        {"a new track that comes paused", {dict(status("Paused"), kTrackB)}, {"Ctrk B", "vstp", "setp 5"}},
        {"the next track through a stop (VLC)",
         {dict(status("Stopped")), dict(status("Playing"), kTrackB)},
         {"vstp", "setp 0", "Vply B", "setp 5"}},
        {"a stop with an empty track, then the next track and play apart",
         {dict(status("Stopped"), kNoTrack), dict(kTrackB), dict(status("Playing"))},
         {"vstp", "setp 0", "Ctrk B", "vstp", "setp 0", "Vply B", "setp 5"}},
        {"a stop with an empty track, then the same track plays again",
         {dict(status("Stopped"), kNoTrack), dict(status("Playing"), kTrackA)},
         {"vstp", "setp 0", "Vply A", "setp 5"}},
    };
    // Gives each case its own bus name, scripted1, scripted2 and so on, so that no case meets the
    // name of the one before.
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPlayer player("Scripted");
        ASSERT_EQ(player.status(), "ready");
        ASSERT_TRUE(player.own("org.mpris.MediaPlayer2.scripted" + std::to_string(++serial)));
        // Five seconds in microseconds, set without a signal. MPRIS does not announce Position
        // through PropertiesChanged, so the follower has to read it from the player.
        ASSERT_EQ(player.tell("quiet {'Position': <int64 5000000>}"), "ok");
        // Sent before the follower exists, so the follower must find the playing track when it
        // starts and cannot rely on hearing this signal.
        ASSERT_TRUE(player.announce(dict(status("Playing"), kTrackA)));

        FakePluginSession plugin;
        MprisFollower follower({});
        std::string error;
        ASSERT_TRUE(follower.start(error)) << error;
        CountingSource source(follower);
        FollowSession session(settings(plugin), source);
        ASSERT_TRUE(session.open(error)) << error;
        ASSERT_TRUE(stepUntilNews(session, source));
        ASSERT_EQ(messagesSince(plugin, 0), (Lines{"Vply A", "setp 5"}));
        // Taken after the start has been checked, so "Vply A" and "setp 5" do not count towards
        // the row's messages. It is the raw log size, as messagesSince expects.
        const size_t from = plugin.log().size();
        for (const std::string& announcement : c.announcements) {
            ASSERT_TRUE(player.announce(announcement));
            // Waiting after each announcement keeps the next from being sent before this one is
            // taken; the rows with several signals depend on the states in between.
            ASSERT_TRUE(stepUntilNews(session, source)) << announcement;
        }
        // Compared before close(), because the end of the show sends a "vstp" of its own.
        EXPECT_EQ(messagesSince(plugin, from), c.messages);
        // The session goes first, since it draws its states from the follower through the source.
        session.close();
        follower.stop();
        EXPECT_EQ(plugin.warnings(), "");
    }
}

TEST_F(FollowSignalsTest, TakesAPlayerWithTwoNamesForOnePlayer) {
    // VLC 3 owns its two names on two connections, both of which announce; a player may also own
    // both on one.
    for (const bool twoConnections : {false, true}) {
        SCOPED_TRACE(twoConnections ? "two connections" : "one connection");
        ScriptedPlayer player("VLC media player");
        ASSERT_EQ(player.status(), "ready");
        ASSERT_TRUE(player.own("org.mpris.MediaPlayer2.vlc"));
        // The scripted player's "connection" command takes the second name on another connection,
        // "name" takes it on the one it already has.
        ASSERT_EQ(player.tell(std::string(twoConnections ? "connection" : "name") +
                              " org.mpris.MediaPlayer2.vlc.instance4242"),
                  "ok");
        ASSERT_TRUE(player.announce(dict(status("Playing"), kTrackA)));

        FakePluginSession plugin;
        MprisFollower follower({});
        std::string error;
        ASSERT_TRUE(follower.start(error)) << error;
        CountingSource source(follower);
        FollowSession session(settings(plugin), source);
        ASSERT_TRUE(session.open(error)) << error;
        ASSERT_TRUE(stepUntilNews(session, source));
        // VLC's track change: a stop, then the next track with a field it gets wrong; its second
        // connection tells of a length it does not know.
        ASSERT_TRUE(player.announce(dict(status("Stopped"))));
        ASSERT_TRUE(stepUntilNews(session, source));
        ASSERT_EQ(
            player.tell("odd {'Metadata': <{'mpris:trackid': <objectpath '/t/b'>, 'xesam:title': <'B'>, "
                        "'mpris:length': <int64 -1>}>}"),
            "ok");
        // The album is a number where a string belongs. Only that field may be lost: the title
        // must still arrive, as "Vply B".
        ASSERT_TRUE(player.announce(dict(
            status("Playing"), "'Metadata': <{'mpris:trackid': <objectpath '/t/b'>, 'xesam:title': <'B'>, "
                               "'xesam:album': <int32 7>}>")));
        ASSERT_TRUE(stepUntilNews(session, source));
        // Closed before the log is read, so the expected list includes the show's last message. No
        // Position is set for this player, hence "setp 0" throughout.
        session.close();
        follower.stop();

        // The show's end stops it: the last "vstp".
        EXPECT_EQ(messagesSince(plugin, 0),
                  (Lines{"Vply A", "setp 0", "vstp", "setp 0", "Vply B", "setp 0", "vstp"}));
        const std::string printed = plugin.printed();
        EXPECT_NE(printed.find("following VLC media player (org.mpris.MediaPlayer2.vlc)\n"),
                  std::string::npos)
            << printed;
        // The first and last finds agree only if the text occurs once or not at all, and the check
        // above rules out the latter. The warnings below are counted the same way.
        EXPECT_EQ(printed.find("following"), printed.rfind("following")) << printed;
        const std::string warnings = plugin.warnings();
        // The i in brackets is the D-Bus type code of a 32-bit integer.
        const std::string warning = "org.mpris.MediaPlayer2.vlc: xesam:album is not a string (i); left out";
        EXPECT_NE(warnings.find(warning), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find(warning), warnings.rfind(warning)) << warnings;
        // The odd length of -1 told under the second name must not surface as a second player's
        // warning.
        EXPECT_EQ(warnings.find("instance4242"), std::string::npos) << warnings;

        // Asked for by either name, it is the same player.
        for (const char* wanted : {"vlc", "vlc.instance4242", "VLC media player"}) {
            SCOPED_TRACE(wanted);
            MprisFollower::Settings named;
            // The three forms are the end of the plain bus name, the end of the instance name, and
            // the name the player gives itself.
            named.wantedPlayer = wanted;
            MprisFollower one(named);
            ASSERT_TRUE(one.start(error)) << error;
            FollowedState state;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Polls the follower directly, without a session. On a timeout the state stays as
            // constructed and the checks below fail.
            while (!one.take(state) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Even when asked for by its instance name, the player is reported under the plain
            // one.
            EXPECT_EQ(state.busName, "org.mpris.MediaPlayer2.vlc");
            EXPECT_EQ(state.title, "B");
        }
    }
}

TEST_F(FollowSignalsTest, ThePlayersKeysAskTheFollowedPlayerAndARefusalIsSaidOnce) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display for the window that is typed into";
    }
    ScriptedPlayer player("Scripted");
    ASSERT_EQ(player.status(), "ready");
    ASSERT_TRUE(player.own("org.mpris.MediaPlayer2.keyed"));
    ASSERT_TRUE(player.announce(dict(status("Playing"), kTrackA)));

    FakePluginSession plugin;
    MprisFollower follower({});
    std::string error;
    ASSERT_TRUE(follower.start(error)) << error;
    CountingSource source(follower);
    FollowSession::Settings windowed = settings(plugin);
    // Keys are typed into the window, so this test cannot use the windowless default of
    // settings().
    windowed.window = true;
    windowed.width = 64;
    windowed.height = 48;
    FollowSession session(windowed, source);
    ASSERT_TRUE(session.open(error)) << error;
    ASSERT_TRUE(stepUntilNews(session, source));
    // Borrowed from the session's runner and used only before session.close().
    HostCanvas* canvas = session.session().runner().canvas();
    // Steps the show until the player got the calls the keys make (bounded: another process).
    auto callsAfter = [&](const std::vector<uint32_t>& keys, size_t count) {
        // All keys are sent before the first step, so the result also shows that their order is
        // kept.
        for (uint32_t key : keys) {
            EXPECT_TRUE(canvas->sendKey(key, error)) << error;
        }
        std::string calls;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_TRUE(session.step());
            // Each call yields only what arrived since the last one, which is why the parts are
            // added up here and why the check at the end of the test can expect an empty text.
            const std::string more = player.calls();
            // The separator goes only between two parts that both hold something, so the joined
            // text looks the same however the calls were split over the steps.
            calls += (calls.empty() || more.empty() ? "" : "; ") + more;
            // Calls are counted by their separators: five calls hold four semicolons, plus one. An
            // empty text would count as one call, so it is ruled out separately.
            if (static_cast<size_t>(std::count(calls.begin(), calls.end(), ';')) + 1 >= count &&
                !calls.empty()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return calls;
    };
    // MPRIS seeks are relative and in microseconds, so the arrow keys move by ten seconds either
    // way.
    EXPECT_EQ(callsAfter({' ', CanvasEvent::kKeyLeft, CanvasEvent::kKeyRight, 'n', 'p'}, 5),
              "PlayPause; Seek -10000000; Seek 10000000; Next; Previous");

    // A player that does not allow them: no calls, one line each.
    ASSERT_EQ(player.tell("quiet {'CanPause': <false>, 'CanSeek': <false>, 'CanGoNext': <false>, "
                          "'CanGoPrevious': <false>}"),
              "ok");
    // The permissions were withdrawn without a signal, so the refusals must not depend on an
    // announcement. The characters are cast because a braced list in a range-based for needs one
    // element type.
    for (uint32_t key : {uint32_t(' '), CanvasEvent::kKeyRight, uint32_t('n'), uint32_t('p')}) {
        EXPECT_TRUE(canvas->sendKey(key, error)) << error;
    }
    const std::string keyed = "org.mpris.MediaPlayer2.keyed";
    const std::vector<std::string> refusals = {
        keyed + " does not allow pausing and playing (CanPause is false)",
        keyed + " does not allow seeking (CanSeek is false)",
        keyed + " does not allow going to the next track (CanGoNext is false)",
        keyed + " does not allow going to the previous track (CanGoPrevious "
                "is false)"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the refusal of the last key sent; the others are checked once the loop ends.
    while (plugin.warnings().find(refusals.back()) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(session.step());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string warnings = plugin.warnings();
    for (const std::string& refusal : refusals) {
        EXPECT_NE(warnings.find(refusal), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find(refusal), warnings.rfind(refusal)) << warnings;
    }
    // The earlier calls were already collected by callsAfter, so anything here would be a call
    // made in spite of a refusal.
    EXPECT_EQ(player.calls(), "");
    session.close();
    follower.stop();
}

TEST_F(FollowSignalsTest, LyricsPastTheLimitAreCutWhereTheyEnterAndSaidOnce) {
    ScriptedPlayer player("Scripted");
    ASSERT_EQ(player.status(), "ready");
    ASSERT_TRUE(player.own("org.mpris.MediaPlayer2.wordy"));
    std::string words;
    // Each round adds 13 characters of text that parse to 12 bytes. One and a half times the limit
    // in text is thus still about 1.38 times the limit in lyrics, well past it.
    while (words.size() < LyricsLimit::kLargestBytes * 3 / 2) {
        words += "la la la la\\n"; // GVariant text: an escaped line end
    }
    ASSERT_TRUE(player.announce(dict(status("Playing"), "'Metadata': <{'mpris:trackid': <objectpath '/t/w'>, "
                                                        "'xesam:title': <'Wordy'>, 'xesam:asText': <'" +
                                                            words + "'>}>")));
    FakePluginSession plugin;
    MprisFollower follower({});
    std::string error;
    ASSERT_TRUE(follower.start(error)) << error;
    CountingSource source(follower);
    FollowSession session(settings(plugin), source);
    ASSERT_TRUE(session.open(error)) << error;
    ASSERT_TRUE(stepUntilNews(session, source));
    // The cut may fall at most 99 bytes short of the limit, so lyrics that are dropped or cut far
    // too early fail here.
    EXPECT_GT(session.track().lyrics.size(), LyricsLimit::kLargestBytes - 100);
    EXPECT_LE(session.track().lyrics.size(), LyricsLimit::kLargestBytes);
    // Eleven characters and a real line end: the escape was resolved before the text reached the
    // track.
    EXPECT_EQ(session.track().lyrics.substr(0, 12), "la la la la\n");
    session.close();
    follower.stop();
    const std::string warning =
        "org.mpris.MediaPlayer2.wordy: xesam:asText is longer than 1 MiB; the rest is left out";
    EXPECT_NE(plugin.warnings().find(warning), std::string::npos) << plugin.warnings().substr(0, 500);
    EXPECT_EQ(plugin.warnings().find(warning), plugin.warnings().rfind(warning));
}

// The player changes its length twice without announcing it. Each time the next signal carries no
// metadata, so the new length can only come from asking the player again.
TEST_F(FollowSignalsTest, ALengthCorrectedInSilenceIsTakenAtTheNextStatusOrSeek) {
    ScriptedPlayer player("VLC media player");
    ASSERT_EQ(player.status(), "ready");
    ASSERT_TRUE(player.own("org.mpris.MediaPlayer2.vlc"));
    auto track = [](const char* length) {
        return std::string("'Metadata': <{'mpris:trackid': <objectpath '/t/a'>, 'xesam:title': <'A'>, "
                           "'mpris:length': <int64 ") +
               length + ">}>";
    };
    ASSERT_TRUE(player.announce(dict(status("Playing"), track("137000000"))));
    FakePluginSession plugin;
    MprisFollower follower({});
    std::string error;
    ASSERT_TRUE(follower.start(error)) << error;
    CountingSource source(follower);
    FollowSession session(settings(plugin), source);
    ASSERT_TRUE(session.open(error)) << error;
    ASSERT_TRUE(stepUntilNews(session, source));
    // Microseconds become milliseconds: 137000000 turns into 137000.
    EXPECT_EQ(session.track().lengthInMS, 137000u);

    ASSERT_EQ(player.tell("quiet {" + track("120000000") + "}"), "ok");
    // Announces the status alone; the corrected length is not in this signal.
    ASSERT_TRUE(player.announce(dict(status("Paused"))));
    ASSERT_TRUE(stepUntilNews(session, source));
    EXPECT_EQ(session.track().lengthInMS, 120000u);

    ASSERT_EQ(player.tell("quiet {" + track("118000000") + "}"), "ok");
    // A seek to 30 s, which tells only a position. It must count as news, or stepUntilNews would
    // time out.
    ASSERT_EQ(player.tell("seeked 30000000"), "ok");
    ASSERT_TRUE(stepUntilNews(session, source));
    EXPECT_EQ(session.track().lengthInMS, 118000u);
    session.close();
    follower.stop();
}
