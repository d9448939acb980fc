// The Linux lyrics reader against media players on the private session bus the test program runs
// on (dbus-run-session): it reads the player of its own process and nothing else.
#include "Tools/VisualLyricsReader.h"
#include "FakeMprisPlayer.h"
#include "FakeMprisPlayerProcess.h"
#include "LogCapture.h"
#include "VisualSharedStore.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using Vavavo::VisualLyricsReader;
using Vavavo::VisualString;

// Puts fake media players on the session bus, has the lyrics read and compares both the text and
// the log lines. FakeMprisPlayer stands for a player in this process, FakeMprisPlayerProcess for
// one in another. Most tests call the reader directly through readLyrics, with the log capture
// made after the players are ready, so that it holds only what the read itself logs. Two tests
// instead send a host script through this entry point and look at the lyrics that end up in
// VisualSharedStore.
extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

// Both names carry the prefix that MPRIS gives to media players, so the name alone does not tell
// the own player from a foreign one.
constexpr const char* kOwnPlayer = "org.mpris.MediaPlayer2.dararizudtest";
constexpr const char* kOtherPlayer = "org.mpris.MediaPlayer2.othertest";

// Copies the text into a std::string, because the pointer from getUTF8 belongs to lyrics, which is
// gone after the return.
std::string readLyrics() {
    VisualString lyrics = VisualLyricsReader::readLyricsOfCurrentTrack();
    return lyrics.getUTF8();
}

/// Puts an environment variable back as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char* variableName) : name(variableName) {
        // The value is copied at once, since a later setenv may invalidate the pointer that getenv
        // returned.
        if (const char* value = std::getenv(name)) {
            saved = value;
        }
    }
    ~SavedVariable() {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            // A variable that was not set is removed again instead of being set to an empty text;
            // the optional keeps the two cases apart.
            unsetenv(name);
        }
    }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    // Not copied: the name must outlive the object, as the string literals used here do.
    const char* name;
    std::optional<std::string> saved;
};

class VisualLyricsReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips instead of failing, and applies to the metadata cases too, whose fixture derives
        // from this one.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a session bus of its own: run under dbus-run-session";
        }
    }
};

// metadata is a dictionary in GVariant's text format. logLine is only the start of the expected
// line, since the rest names a place in the source.
struct MetadataCase {
    const char* metadata;
    const char* lyrics;
    const char* logLine; // "" when the read is expected to log nothing
};

class VisualLyricsReaderMetadataTest : public VisualLyricsReaderTest,
                                       public ::testing::WithParamInterface<MetadataCase> {};

} // namespace

TEST_P(VisualLyricsReaderMetadataTest, ReaderTakesTheTextOfTheOwnPlayersMetadata) {
    FakeMprisPlayer player(kOwnPlayer, GetParam().metadata);
    ASSERT_TRUE(player.isReady()) << player.failure();
    LogCapture capture;

    EXPECT_EQ(readLyrics(), GetParam().lyrics);

    const std::string expectedLine = GetParam().logLine;
    if (expectedLine.empty()) {
        EXPECT_TRUE(capture.texts().empty());
    } else {
        ASSERT_EQ(capture.texts().size(), 1u);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(capture.texts()[0].rfind(expectedLine, 0), 0u) << capture.texts()[0];
        // The line number that follows is left out of the comparison, so moving code in the reader
        // does not break the test.
        EXPECT_NE(capture.texts()[0].find(" in file: ..\\..\\source\\VisualLyricsReader (line: "),
                  std::string::npos);
        EXPECT_NE(capture.texts()[0].find("[Vavavo::VisualLyricsReader::readLyricsOfCurrentTrack])"),
                  std::string::npos);
    }
}

// The doubled backslash leaves \n for the GVariant parser, which turns it into a line break. A
// missing key, an empty dictionary and an empty text are ordinary and log nothing; only a value of
// the wrong type, here an array of strings (as), is worth a warning. The empty dictionary needs
// its type written out because there is no entry to infer it from.
INSTANTIATE_TEST_SUITE_P(
    Metadata, VisualLyricsReaderMetadataTest,
    ::testing::Values(
        MetadataCase{"{'xesam:asText': <'First line\\nsecond line ☃'>, 'xesam:title': <'Song'>}",
                     "First line\nsecond line ☃", ""},
        MetadataCase{"{'xesam:title': <'Song without lyrics'>}", "", ""}, MetadataCase{"@a{sv} {}", "", ""},
        MetadataCase{"{'xesam:asText': <''>}", "", ""},
        MetadataCase{"{'xesam:asText': <['one', 'two']>}", "",
                     "Warn: no lyrics from org.mpris.MediaPlayer2.dararizudtest: xesam:asText is of type as, "
                     "not s"}));

TEST_F(VisualLyricsReaderTest, PlayerOfAnotherProcessIsNeverRead) {
    FakeMprisPlayerProcess other(kOtherPlayer, "{'xesam:asText': <'Not ours'>}");
    // Waits until the other player is up. Otherwise the empty result could mean that there was no
    // player yet.
    ASSERT_EQ(other.status(), "ready");
    LogCapture capture;

    EXPECT_EQ(readLyrics(), "");
    EXPECT_TRUE(capture.texts().empty());
}

// The own player joins last, after two foreign ones, so a reader that stopped at the first player
// it met could return the wrong text or none.
TEST_F(VisualLyricsReaderTest, OwnPlayerIsFoundAmongPlayersOfOtherProcesses) {
    FakeMprisPlayerProcess other(kOtherPlayer, "{'xesam:asText': <'Not ours'>}");
    ASSERT_EQ(other.status(), "ready");
    FakeMprisPlayerProcess another("org.mpris.MediaPlayer2.anothertest", "{'xesam:asText': <'Nor these'>}");
    ASSERT_EQ(another.status(), "ready");
    FakeMprisPlayer own(kOwnPlayer, "{'xesam:asText': <'Ours'>}");
    ASSERT_TRUE(own.isReady()) << own.failure();

    EXPECT_EQ(readLyrics(), "Ours");
}

TEST_F(VisualLyricsReaderTest, NoPlayerOnTheBusGivesNoLyricsAndNoLogLine) {
    LogCapture capture;
    EXPECT_EQ(readLyrics(), "");
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(VisualLyricsReaderTest, OwnPlayerThatDoesNotAnswerIsLogged) {
    // The last argument makes a player that holds its name on the bus but does not answer. The
    // read must still return, with one warning; the reason at its end is left open.
    FakeMprisPlayer silent(kOwnPlayer, "@a{sv} {}", false);
    ASSERT_TRUE(silent.isReady()) << silent.failure();
    LogCapture capture;

    EXPECT_EQ(readLyrics(), "");
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0].rfind("Warn: no lyrics from org.mpris.MediaPlayer2.dararizudtest: ", 0), 0u)
        << capture.texts()[0];
}

TEST_F(VisualLyricsReaderTest, PluginShownInTheHostReadsTheLyricsTheHostPublishes) {
    // The plug-in is linked in; the host's script runner publishes the player. Shown after the
    // play, the plug-in starts one reader, and deactivation waits for it: no race, no sleep.
    DararizudHost::ScriptRunner::Settings settings;
    settings.entryPoint = &iTunesPluginMain;
    settings.output = nullptr;
    DararizudHost::ScriptRunner runner(settings);
    std::vector<DararizudHost::ScriptCommand> commands;
    DararizudHost::ScriptError parseError;
    ASSERT_TRUE(DararizudHost::ScriptParser::parse("canvas headless 64x48\ninit\n"
                                                   "track name=\"Song\" lyrics=\"Hello\\nworld ☃\"\n"
                                                   "play\nactivate\ndeactivate\n",
                                                   commands, parseError))
        << parseError.message;
    // Each command must succeed before the next runs, because the script is one session: the track
    // is set before play, and deactivate comes last.
    for (const DararizudHost::ScriptCommand& command : commands) {
        std::string error;
        ASSERT_TRUE(runner.runCommand(command, error)) << error;
    }

    // Read after deactivate, which has waited for the reader, and before finish ends the session.
    EXPECT_EQ(std::string(Vavavo::VisualSharedStore::getLyricsOfCurrentTrack().getUTF8()), "Hello\nworld ☃");
    runner.finish();
}

TEST_F(VisualLyricsReaderTest, TrackStartingWhileTheReaderRunsGetsItsOwnLyrics) {
    // Shown first, the plug-in starts a reader at activation; the play that follows at once asks for
    // the new track's lyrics while that reader may still run. They must not be lost.
    DararizudHost::ScriptRunner::Settings settings;
    settings.entryPoint = &iTunesPluginMain;
    settings.output = nullptr;
    DararizudHost::ScriptRunner runner(settings);
    std::vector<DararizudHost::ScriptCommand> commands;
    DararizudHost::ScriptError parseError;
    ASSERT_TRUE(DararizudHost::ScriptParser::parse("canvas headless 64x48\ninit\nactivate\n"
                                                   "track name=\"One\" lyrics=\"First\"\nplay\n"
                                                   "track name=\"Two\" lyrics=\"Second\"\nchange\n"
                                                   "deactivate\n",
                                                   commands, parseError))
        << parseError.message;
    for (const DararizudHost::ScriptCommand& command : commands) {
        std::string error;
        ASSERT_TRUE(runner.runCommand(command, error)) << error;
    }

    // "First" here would mean that the request for the second track was dropped, or that an older
    // reader overwrote its result.
    EXPECT_EQ(std::string(Vavavo::VisualSharedStore::getLyricsOfCurrentTrack().getUTF8()), "Second");
    runner.finish();
}

TEST_F(VisualLyricsReaderTest, NoReachableBusGivesNoLyricsAndNoLogLine) {
    // This player is on the real bus and has lyrics, so a reader that still reached that bus would
    // return "Unreachable".
    FakeMprisPlayer player(kOwnPlayer, "{'xesam:asText': <'Unreachable'>}");
    ASSERT_TRUE(player.isReady()) << player.failure();
    // Declared after the player and so destroyed before it: the real bus address is back in place
    // when the player goes.
    SavedVariable address("DBUS_SESSION_BUS_ADDRESS");
    SavedVariable runtimeFolder("XDG_RUNTIME_DIR");
    LogCapture capture;

    for (const char* nowhere : {"unix:path=/nonexistent/dararizud/bus", ""}) {
        setenv("DBUS_SESSION_BUS_ADDRESS", nowhere, 1);
        // A D-Bus library may fall back to the socket named bus in this folder when it has no
        // address, so the folder must lead nowhere too.
        setenv("XDG_RUNTIME_DIR", "/nonexistent/dararizud", 1);
        EXPECT_EQ(readLyrics(), "") << nowhere;
    }
    // The last case has neither variable set, which is a different path from an address that
    // cannot be used.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(readLyrics(), "");
    EXPECT_TRUE(capture.texts().empty());
}
