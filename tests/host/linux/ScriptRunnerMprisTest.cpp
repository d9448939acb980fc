// What a script's session shows on the session bus (MPRIS) while it runs against the fake plug-in,
// read back on the private bus the test program runs on (dbus-run-session).
#include "BusProbe.h"
#include "FakePlugin.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

using DararizudHost::ScriptCommand;
using DararizudHost::ScriptError;
using DararizudHost::ScriptParser;
using DararizudHost::ScriptRunner;

namespace {

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

/// A runner against the fake plug-in, fed one script line at a time, with its files in a folder of
/// its own.
class ScriptRunnerMprisTest : public ::testing::Test {
protected:
    // TearDown runs even when this skips or fails, so it must cope with a runner and a diagnostics
    // file that are still null.
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a session bus of its own: run under dbus-run-session";
        }
        ASSERT_TRUE(probe.isConnected()) << probe.failure();
        std::random_device random;
        // The random number keeps runs at the same time from sharing a folder and deleting each
        // other's files.
        folder =
            std::filesystem::temp_directory_path() / ("dararizud-mpris-test-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        setenv(FakePlugin::kLogVariable, path("plugin.log").c_str(), 1);
        // The test opens and closes this file; the runner is only handed the pointer through its
        // settings.
        diagnostics = std::fopen(path("warnings.txt").c_str(), "w+b");
        ScriptRunner::Settings settings;
        settings.pluginPath = DARARIZUD_FAKE_PLUGIN_PATH;
        settings.scriptName = "test script";
        settings.output = nullptr;
        settings.diagnostics = diagnostics;
        runner = std::make_unique<ScriptRunner>(settings);
    }

    void TearDown() override {
        // The runner goes first, as it was given the diagnostics file closed next. The folder goes
        // last, once nothing of the test's has a file open in it.
        runner.reset();
        if (diagnostics != nullptr) {
            std::fclose(diagnostics);
        }
        unsetenv(FakePlugin::kLogVariable);
        // With an error_code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // The stream closes when this returns, so the text is complete on disk before a script line
    // names the file.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream file(path(name), std::ios::binary);
        file << text;
    }

    /// Runs the lines of the script in order; the first that fails fails the test.
    void run(const std::string& script) {
        // The whole text is parsed before its first command runs, so a syntax error leaves the
        // session untouched. The runner stays between calls: a later run("change\n") goes on with
        // the same session, though line numbers start again at 1.
        std::vector<ScriptCommand> commands;
        ScriptError parseError;
        ASSERT_TRUE(ScriptParser::parse(script, commands, parseError)) << parseError.describe("test script");
        for (const ScriptCommand& command : commands) {
            std::string error;
            ASSERT_TRUE(runner->runCommand(command, error)) << "line " << command.line << ": " << error;
        }
    }

    // The bus name is asked for anew each time, since it is empty until the first play.
    std::string metadata() { return probe.property(runner->mprisBusName(), kPlayer, "Metadata"); }
    std::string status() { return probe.property(runner->mprisBusName(), kPlayer, "PlaybackStatus"); }

    std::string warnings() const {
        // The runner's warnings may still sit in the stream's buffer. Reading through a second
        // stream leaves the writing position alone, so more warnings can follow; each call returns
        // everything written so far.
        std::fflush(diagnostics);
        std::ifstream file(path("warnings.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    BusProbe probe;
    std::filesystem::path folder;
    std::FILE* diagnostics = nullptr;
    std::unique_ptr<ScriptRunner> runner;
};

} // namespace

TEST_F(ScriptRunnerMprisTest, PlayedTrackIsPublishedWithTheLyricsTheScriptGives) {
    // The script holds a backslash and an n, which the parser turns into a line break; GVariant
    // text then prints it as \n again. The length is given in milliseconds and published in
    // microseconds: 180000 becomes 180000000.
    run("init\n"
        "track name=\"Song\" artist=\"Singer\" album=\"Album\" total=180000 lyrics=\"La la\\nLa\"\n");
    EXPECT_EQ(runner->mprisBusName(), "") << "nothing is published before the first play";

    run("play\n");
    EXPECT_EQ(runner->mprisBusName(), "org.mpris.MediaPlayer2.dararizud");
    EXPECT_EQ(metadata(),
              "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/1'>, "
              "'mpris:length': <int64 180000000>, 'xesam:title': <'Song'>, "
              "'xesam:artist': <['Singer']>, 'xesam:album': <'Album'>, 'xesam:asText': <'La la\\nLa'>}");
    EXPECT_EQ(status(), "'Playing'");
    EXPECT_EQ(warnings(), "");
}

TEST_F(ScriptRunnerMprisTest, LyricsFileAndCoverArtOfThePlayingTrackChangeItsMetadata) {
    write("words.lrc", "[ti:Song]\n[00:01.00]Hello\n[00:02.50]World\n");
    write("cover.jpg", "not really a picture");
    // Both files are named after play, so they change the track already on the bus: its id stays
    // Track/1. The cover's contents do not matter here, as only its URL is published.
    run("init\ntrack name=\"Song\"\nplay\nlyrics " + path("words.lrc") + "\ncoverart " + path("cover.jpg") +
        "\n");
    const std::string coverUrl = "file://" + path("cover.jpg");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/1'>, "
                          "'xesam:title': <'Song'>, 'mpris:artUrl': <'" +
                              coverUrl + "'>, 'xesam:asText': <'[ti:Song]\\n[00:01.00]Hello\\n[00:02.50]World\\n'>}")
        << "timed lyrics go on with their time tags";

    // Takes the lyrics entry out altogether and leaves the cover as it was.
    run("lyrics none\n");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/1'>, "
                          "'xesam:title': <'Song'>, 'mpris:artUrl': <'" +
                              coverUrl + "'>}");
}

TEST_F(ScriptRunnerMprisTest, NextTrackIsShownFromItsChangeOnWithANewId) {
    // After play, the second track and "lyrics none" apply to the track being prepared. The
    // playing one keeps its title and its lyrics "First" until change.
    run("init\ntrack name=\"One\" lyrics=\"First\"\nplay\ntrack name=\"Two\"\nlyrics none\n");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/1'>, "
                          "'xesam:title': <'One'>, 'xesam:asText': <'First'>}")
        << "a track being prepared is not the one playing";

    // The change swaps in title and lyrics together and counts the id up from 1 to 2, by which a
    // client can tell that this is another track.
    run("change\n");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/2'>, "
                          "'xesam:title': <'Two'>}");
    EXPECT_EQ(status(), "'Playing'");
}

TEST_F(ScriptRunnerMprisTest, StopInsideTheTrackPausesAndStopAtItsEndStops) {
    // The wait of 4000 ms moves the position to exactly 4000000 µs, 4 s into a track of 10 s. The
    // stop that follows falls inside the track and so reads as a pause.
    run("canvas headless 8x8\ninit\ntrack name=\"Song\" total=10000\nplay\nwait 4000\n");
    EXPECT_EQ(probe.property(runner->mprisBusName(), kPlayer, "Position"), "int64 4000000");
    run("stop\n");
    EXPECT_EQ(status(), "'Paused'");
    // Moves to 10000 of 10000 ms before stopping. At the end of the track the same command gives
    // Stopped, and the position stays at the end and does not return to 0.
    run("play\nposition 10000\nstop\n");
    EXPECT_EQ(status(), "'Stopped'");
    EXPECT_EQ(probe.property(runner->mprisBusName(), kPlayer, "Position"), "int64 10000000");
}

TEST_F(ScriptRunnerMprisTest, EndOfTheSessionTakesThePlayerOffTheBus) {
    run("init\ntrack name=\"Song\"\nplay\n");
    ASSERT_TRUE(probe.hasOwner("org.mpris.MediaPlayer2.dararizud"));
    // Ends the session while the runner still exists, so it is finish() and not the destructor
    // that must give up the name.
    runner->finish();
    EXPECT_FALSE(probe.hasOwner("org.mpris.MediaPlayer2.dararizud"));
}

TEST_F(ScriptRunnerMprisTest, WithoutABusAScriptWithLyricsIsWarnedOnceAndOneWithoutIsNot) {
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeFolder = runtimeFolder != nullptr ? runtimeFolder : "";
    // The probe connected in SetUp, so only what the runner starts from here on is without a bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    run("init\ntrack name=\"Quiet\"\nplay\nstop\n");
    // Taken before the second script, so the lack of a warning for a track without lyrics is
    // judged on its own.
    const std::string quiet = warnings();
    run("track name=\"One\" lyrics=\"Words\"\nplay\ntrack name=\"Two\" lyrics=\"More words\"\nchange\n");
    // Put back before the checks, as the tests after this one need the bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (runtimeFolder != nullptr) {
        setenv("XDG_RUNTIME_DIR", savedRuntimeFolder.c_str(), 1);
    }

    EXPECT_EQ(quiet, "");
    EXPECT_EQ(warnings(), "test script:2: warning: no MPRIS player for the plug-in to read lyrics from: no "
                          "session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no "
                          "$XDG_RUNTIME_DIR/bus)\n");
    EXPECT_EQ(runner->mprisBusName(), "");
}
