// Following players on a private session bus: players of other processes found and let go as they
// come and leave, the one named or the one that plays chosen, what a player publishes wrongly said
// and survived, the host's own player left out, and the host's `run` as a second player.
#include "follow/MprisFollower.h"

#include "../../linux/FakeMprisPlayerProcess.h"
#include "ChildProcess.h"
#include "FakePlugin.h"
#include "PrivateBus.h"
#include "follow/MprisPublisher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using namespace DararizudHost;

namespace {

// GoogleTest builds a new fixture for each test, so each one has its own bus and an empty list of
// problems. The bus is a member and so outlives the players and followers declared in a test's
// body.
class FollowBusTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test's body from running without a bus.
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << bus.failure(); }

    /// Takes states (bounded poll: the follower's thread talks to other processes) until one
    /// satisfies the test; the problem lines seen on the way go to problems.
    bool waitFor(MprisFollower& follower, const std::function<bool(const FollowedState&)>& wanted,
                 FollowedState& last) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Made anew in each pass, so nothing of an earlier state is carried over.
            FollowedState state;
            if (follower.take(state)) {
                problems.insert(problems.end(), state.problems.begin(), state.problems.end());
                // Set even when the state is not the wanted one, so after a timeout last holds the
                // latest state seen. States that were passed over are gone and cannot be waited
                // for again.
                last = state;
                if (wanted(last)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // For tests that need only the name; the state itself is dropped. An empty busName waits until
    // no player is followed.
    bool waitForPlayer(MprisFollower& follower, const std::string& busName) {
        FollowedState state;
        return waitFor(
            follower, [&](const FollowedState& s) { return s.busName == busName; }, state);
    }

    // Looks for a part of a line, so a test may leave out the player's name in front. It knows
    // only the problems of states that waitFor has already taken.
    bool sawProblem(const std::string& text) const {
        for (const std::string& line : problems) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    PrivateBus bus;
    // Grows over all waits of a test and is not cleared between them.
    std::vector<std::string> problems;
};

} // namespace

TEST_F(FollowBusTest, ReadsWhatItCanOfAPlayersTrackAndSaysWhatIsWrong) {
    // Title, length and lyrics have the wrong type and the artist is a plain string instead of a
    // list, while the track id and album are right. This shows that one bad entry does not cost
    // the others.
    FakeMprisPlayerProcess player(
        "org.mpris.MediaPlayer2.odd",
        "{'mpris:trackid': <objectpath '/t/1'>, 'xesam:title': <int32 42>, "
        "'xesam:artist': <'Solo'>, 'xesam:album': <'Fine'>, 'mpris:length': <'long'>, "
        "'mpris:artUrl': <'file:///proc/self/mem'>, 'xesam:asText': <['no', 'list']>}");
    // The player is ready before the follower starts, so the follower meets it as one already on
    // the bus.
    ASSERT_EQ(player.status(), "ready");
    MprisFollower follower({});
    std::string error;
    ASSERT_TRUE(follower.start(error)) << error;
    FollowedState state;
    ASSERT_TRUE(waitFor(
        follower, [](const FollowedState& s) { return !s.busName.empty(); }, state));
    EXPECT_EQ(state.busName, "org.mpris.MediaPlayer2.odd");
    EXPECT_EQ(state.identity, "odd"); // the player has no Identity: its name
    EXPECT_EQ(state.trackId, "/t/1");
    EXPECT_EQ(state.title, "");
    EXPECT_EQ(state.artist, "Solo"); // one name where a list belongs is still the artist
    EXPECT_EQ(state.album, "Fine");
    // 0 stands for an unknown length.
    EXPECT_EQ(state.lengthInUs, 0);
    EXPECT_EQ(state.lyrics, "");
    EXPECT_EQ(state.status, FollowedState::Status::Stopped); // it publishes no PlaybackStatus
    // The letters in brackets are D-Bus type codes: i for int32, s for a string, as for a list of
    // strings.
    EXPECT_TRUE(sawProblem("org.mpris.MediaPlayer2.odd: xesam:title is not a string (i); left out"));
    EXPECT_TRUE(sawProblem("mpris:length is not a number (s); the length is unknown"));
    EXPECT_TRUE(sawProblem("xesam:asText is not a string (as); left out"));
}

TEST_F(FollowBusTest, LetsAPlayerThatLeavesGoAndFollowsTheNextOne) {
    MprisFollower follower({});
    std::string error;
    ASSERT_TRUE(follower.start(error)) << error;
    FollowedState state;
    // Accepts the first state whatever it holds: with no player on the bus yet, a follower still
    // has to report that it follows none.
    ASSERT_TRUE(waitFor(
        follower, [](const FollowedState&) { return true; }, state));
    EXPECT_EQ(state.busName, "");
    {
        // The inner scope ends this player while the follower keeps running.
        FakeMprisPlayerProcess first("org.mpris.MediaPlayer2.first", "{'xesam:title': <'One'>}");
        ASSERT_EQ(first.status(), "ready");
        ASSERT_TRUE(waitForPlayer(follower, "org.mpris.MediaPlayer2.first"));
    }
    // Waiting for the empty name before the second player starts shows that the first is let go by
    // itself and not merely replaced.
    ASSERT_TRUE(waitForPlayer(follower, ""));
    FakeMprisPlayerProcess second("org.mpris.MediaPlayer2.second", "{'xesam:title': <'Two'>}");
    ASSERT_EQ(second.status(), "ready");
    // Not waitForPlayer, because the title is checked in the same state that brought the name.
    ASSERT_TRUE(waitFor(
        follower, [](const FollowedState& s) { return s.busName == "org.mpris.MediaPlayer2.second"; },
        state));
    EXPECT_EQ(state.title, "Two");
    // A player that comes or leaves is ordinary and must not be reported as a problem.
    EXPECT_TRUE(problems.empty());
}

TEST_F(FollowBusTest, FollowsTheNamedPlayerOnlyByTheEndOfItsNameOrItsIdentity) {
    FakeMprisPlayerProcess alpha("org.mpris.MediaPlayer2.alpha", "{'xesam:title': <'A'>}");
    // The ending is the one MPRIS suggests for several instances of a player; "beta" has to match
    // in spite of it.
    FakeMprisPlayerProcess beta("org.mpris.MediaPlayer2.beta.instance7", "{'xesam:title': <'B'>}");
    ASSERT_EQ(alpha.status(), "ready");
    ASSERT_EQ(beta.status(), "ready");
    struct Case {
        std::string wanted;
        std::string followed;
    };
    // The cases are a name without its instance ending, a name in other letter case, and a mere
    // beginning of a name, which must match nothing although alpha is there.
    for (const Case& c : std::vector<Case>{{"beta", "org.mpris.MediaPlayer2.beta.instance7"},
                                           {"ALPHA", "org.mpris.MediaPlayer2.alpha"},
                                           {"alp", ""}}) {
        SCOPED_TRACE(c.wanted);
        MprisFollower::Settings settings;
        settings.wantedPlayer = c.wanted;
        // Each case has a follower of its own, so no choice carries over from the case before.
        MprisFollower follower(settings);
        std::string error;
        ASSERT_TRUE(follower.start(error)) << error;
        FollowedState state;
        // Takes the first state instead of waiting for the expected name. A wrong choice then
        // shows up at once in the comparison, and "alp" needs no wait for something that must not
        // happen.
        ASSERT_TRUE(waitFor(
            follower, [](const FollowedState&) { return true; }, state));
        EXPECT_EQ(state.busName, c.followed);
    }
}

TEST_F(FollowBusTest, LeavesOutThePlayerOfItsOwnProcess) {
    MprisPublisher own;
    std::string error;
    ASSERT_TRUE(own.start(error)) << error;
    MprisPublisher::State playing;
    // Playing would make this the preferred player if it were not left out, so a stopped one could
    // not win by chance.
    playing.status = MprisPublisher::PlaybackStatus::Playing;
    playing.track.serial = 1;
    playing.track.title = "Mine";
    own.publish(playing);
    MprisFollower follower({});
    ASSERT_TRUE(follower.start(error)) << error;
    // Started after the follower, so the first states may name no player; the wait below passes
    // over those. The first name to appear must already be the right one.
    FakeMprisPlayerProcess other("org.mpris.MediaPlayer2.other", "{'xesam:title': <'Theirs'>}");
    ASSERT_EQ(other.status(), "ready");
    FollowedState state;
    ASSERT_TRUE(waitFor(
        follower, [](const FollowedState& s) { return !s.busName.empty(); }, state));
    // The other player is stopped and ours plays, yet only theirs counts.
    EXPECT_EQ(state.busName, "org.mpris.MediaPlayer2.other");
    EXPECT_EQ(state.title, "Theirs");
}

TEST_F(FollowBusTest, FollowsTheHostsPlayerThatPlaysOrTheOneNamed) {
    // A window keeps the script's time real, so the host plays on while the followers look.
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display for the host's window";
    }
    // The process id keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dararizud-follow-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string script = (folder / "show.txt").string();
    // The final wait keeps the host on the bus and playing while both followers look. The total is
    // in milliseconds: 60000 is expected back as 60000000 microseconds.
    std::ofstream(script) << "canvas window 64x48\ninit\nactivate\n"
                             "track name=\"Hosted\" artist=\"The Host\" total=60000 lyrics=\"la la\"\n"
                             "play\nwait 30000\n";
    // On the bus before the host, so following the host cannot come from it being found first.
    FakeMprisPlayerProcess quiet("org.mpris.MediaPlayer2.quiet", "{'xesam:title': <'Quiet'>}");
    ASSERT_EQ(quiet.status(), "ready");
    ChildProcess host({DARARIZUD_HOST_PROGRAM, "--plugin", DARARIZUD_FAKE_PLUGIN_PATH, "run", script});
    // Says only that the process was spawned. Its player may appear on the bus later, which the
    // wait below allows for.
    ASSERT_TRUE(host.isStarted());
    {
        MprisFollower follower({});
        std::string error;
        ASSERT_TRUE(follower.start(error)) << error;
        FollowedState state;
        // Waits for the host's name, since the follower may report the quiet player until the host
        // plays. The checks below all read this one state.
        ASSERT_TRUE(waitFor(
            follower, [](const FollowedState& s) { return s.busName == "org.mpris.MediaPlayer2.dararizud"; },
            state));
        EXPECT_EQ(state.identity, "Dararizud Host");
        EXPECT_EQ(state.status, FollowedState::Status::Playing);
        EXPECT_EQ(state.title, "Hosted");
        EXPECT_EQ(state.artist, "The Host");
        EXPECT_EQ(state.lyrics, "la la");
        EXPECT_EQ(state.lengthInUs, 60000000);
    }
    {
        MprisFollower::Settings settings;
        // The host is still playing here, so this shows that a name given goes before the player
        // that plays.
        settings.wantedPlayer = "quiet";
        MprisFollower follower(settings);
        std::string error;
        ASSERT_TRUE(follower.start(error)) << error;
        FollowedState state;
        // The first state has to be right already: settling on the host first would fail the
        // comparison.
        ASSERT_TRUE(waitFor(
            follower, [](const FollowedState&) { return true; }, state));
        EXPECT_EQ(state.busName, "org.mpris.MediaPlayer2.quiet");
        EXPECT_EQ(state.title, "Quiet");
    }
    // A death by signal makes stop() return -1, so the result is not checked. It also reaps the
    // process, which leaves the destructor nothing to do; when an assertion ends the test earlier,
    // the destructor ends the host.
    host.stop(SIGKILL); // a script's waits do not end early
    std::error_code ignored;
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::filesystem::remove_all(folder, ignored);
}

// The whole way of a player's lyrics: the player's xesam:asText, the follower, the host's own player,
// the plug-in's reading of it (the fake plug-in reads as the real one does and logs what it got).
TEST_F(FollowBusTest, APlayersTimedLyricsReachThePluginOfAFollowingHostAsTheyAre) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dararizud-follow-lyrics-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string log = (folder / "plugin.log").string();
    FakeMprisPlayerProcess player(
        "org.mpris.MediaPlayer2.lyrical",
        "{'mpris:trackid': <objectpath '/t/1'>, 'xesam:title': <'Tide'>, "
        "'xesam:asText': <'[ti:Tide]\\n[00:01.00]Over the sea\\n"
        "[00:02.50]<00:02.50>The tide <00:03.00>runs high\\n[00:04.00][00:09.00]Away'>}");
    ASSERT_EQ(player.status(), "ready");
    setenv(FakePlugin::kLogVariable, log.c_str(), 1);
    setenv(FakePlugin::kReadLyricsVariable, "1", 1);
    ChildProcess host({DARARIZUD_HOST_PROGRAM, "--plugin", DARARIZUD_FAKE_PLUGIN_PATH, "--headless", "-o",
                       (folder / "frames").string(), "follow"});
    unsetenv(FakePlugin::kLogVariable);
    unsetenv(FakePlugin::kReadLyricsVariable);
    ASSERT_TRUE(host.isStarted());
    // Bounded: the host starts, finds the player and tells the plug-in of its track.
    std::string lyrics;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lyrics.empty() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);) {
            lyrics = line.rfind("lyrics", 0) == 0 ? line : lyrics;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(host.stop(SIGTERM), 0);
    EXPECT_EQ(lyrics,
              "lyrics \"[ti:Tide]\\n[00:01.00]Over the sea\\n[00:02.50]<00:02.50>The tide <00:03.00>runs "
              "high\\n[00:04.00][00:09.00]Away\"");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A lying player names as its cover a link that turns between a picture and a pipe without a writer.
// Players come one after another, so the host fetches the cover again and again; it follows each,
// and SIGTERM still ends it at once.
TEST_F(FollowBusTest, ALinkFlippingToAPipeNeitherJamsTheCoverWorkerNorKeepsTheHostFromEnding) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("dararizud-follow-liar-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path picture = folder / "cover.jpg";
    std::ofstream(picture, std::ios::binary) << "\xFF\xD8\xFF\xE0 a picture";
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path link = folder / "art.jpg";
    fs::create_symlink(picture, link);
    std::atomic<bool> flipping{true};
    std::thread flipper([&] {
        const fs::path next = folder / "next";
        for (bool toPipe = true; flipping; toPipe = !toPipe) {
            std::error_code ignored;
            fs::remove(next, ignored);
            fs::create_symlink(toPipe ? pipe : picture, next, ignored);
            fs::rename(next, link, ignored);
        }
    });
    const fs::path output = folder / "host.out";
    auto printed = [&output] {
        std::ifstream file(output);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    auto eventually = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    };
    int ended = -1;
    {
        ChildProcess host({DARARIZUD_HOST_PROGRAM, "--plugin", DARARIZUD_FAKE_PLUGIN_PATH, "--headless", "-o",
                           (folder / "frames").string(), "follow"},
                          output.string(), (folder / "host.err").string());
        ASSERT_TRUE(host.isStarted());
        for (int turn = 0; turn < 12; ++turn) {
            const std::string title = "Turn " + std::to_string(turn);
            // Another address each time (the query is not part of the path), so each is fetched.
            FakeMprisPlayerProcess liar("org.mpris.MediaPlayer2.liar",
                                        "{'xesam:title': <'" + title + "'>, 'mpris:artUrl': <'file://" +
                                            link.string() + "?" + std::to_string(turn) + "'>}");
            ASSERT_EQ(liar.status(), "ready");
            EXPECT_TRUE(eventually([&] { return printed().find("track: " + title) != std::string::npos; }))
                << printed();
        }
        ended = host.stop(SIGTERM, 5000);
    }
    flipping = false;
    flipper.join();
    // The host ends through its show's end; a worker held in the pipe's open would keep it.
    EXPECT_NE(ended, -1) << "SIGTERM did not end the host\n" << printed();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
