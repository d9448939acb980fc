// The host as a media player on the session bus (MPRIS), read back as a client would, on the
// private bus the test program runs on (dbus-run-session).
#include "follow/MprisPublisher.h"
#include "BusProbe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>

using DararizudHost::MprisPublisher;

namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// Sets every field that the "every field" case looks for. The values are picked for their
// escaping: the space in artPath has to come out as %20 in the file URL, and the line break in the
// lyrics prints as \n in GVariant text, while the ☃ stays as it is.
MprisPublisher::Track fullTrack() {
    MprisPublisher::Track track;
    track.serial = 3;
    track.title = "Song of the Sea";
    track.artist = "Anonymous";
    track.album = "Shanties";
    track.lengthInUs = 215000000;
    track.artPath = "/tmp/cover art.jpg";
    track.lyrics = "Line one\nLine ☃ two";
    return track;
}

// Tests here talk to a real bus, so the fixture first makes sure that there is one. A skip or a
// failed assertion in SetUp keeps the test body from running.
class MprisPublisherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before the probe's connection, so a run without dbus-run-session counts as
        // skipped and not as failed.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a session bus of its own: run under dbus-run-session";
        }
        ASSERT_TRUE(probe.isConnected()) << probe.failure();
    }

    // A failed ASSERT leaves only this helper. The calling test goes on, with the failure already
    // recorded.
    void start(MprisPublisher& publisher) {
        std::string error;
        ASSERT_TRUE(publisher.start(error)) << error;
    }

    // googletest builds a new fixture for each test, so each has a probe of its own and sees no
    // signals gathered by an earlier one.
    BusProbe probe;
};

// One row of the metadata table: the track to publish and the GVariant text a client must read
// back. The description turns into the end of the test's name, so it has to differ from row to row
// even after its spaces become underscores.
struct MetadataCase {
    const char* description;
    MprisPublisher::Track track;
    const char* metadata;
};

class MprisPublisherMetadataTest : public MprisPublisherTest,
                                   public ::testing::WithParamInterface<MetadataCase> {};

// Leaves artist, album, length, art and lyrics at their defaults. The expected text then shows
// that such fields are left out of the dictionary, not sent as empty values.
MprisPublisher::Track withoutExtras() {
    MprisPublisher::Track track;
    track.serial = 1;
    track.title = "Only a title";
    return track;
}

} // namespace

// Nothing is published before the properties are read, so these are the values a client finds
// right after start().
TEST_F(MprisPublisherTest, PlayerOwnsTheHostsNameAndDescribesItself) {
    MprisPublisher publisher;
    start(publisher);

    EXPECT_EQ(publisher.busName(), "org.mpris.MediaPlayer2.dararizud");
    const std::string name = publisher.busName();
    EXPECT_EQ(probe.property(name, kRoot, "Identity"), "'Dararizud Host'");
    EXPECT_EQ(probe.property(name, kRoot, "CanQuit"), "false");
    EXPECT_EQ(probe.property(name, kRoot, "CanRaise"), "false");
    EXPECT_EQ(probe.property(name, kRoot, "HasTrackList"), "false");
    // GVariant text puts the type before an empty container, as its contents cannot tell it: "@as
    // []" here and "@a{sv} {}" for the metadata below.
    EXPECT_EQ(probe.property(name, kRoot, "SupportedUriSchemes"), "@as []");
    EXPECT_EQ(probe.property(name, kRoot, "SupportedMimeTypes"), "@as []");
    EXPECT_EQ(probe.property(name, kPlayer, "PlaybackStatus"), "'Stopped'");
    EXPECT_EQ(probe.property(name, kPlayer, "Metadata"), "@a{sv} {}");
    EXPECT_EQ(probe.property(name, kPlayer, "Position"), "int64 0");
    // The flags agree with ControlMethodsAreNotSupported: a client is told beforehand that calls
    // such as Play and Seek will fail.
    for (const char* flag : {"CanControl", "CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"}) {
        EXPECT_EQ(probe.property(name, kPlayer, flag), "false") << flag;
    }
}

TEST_P(MprisPublisherMetadataTest, MetadataShowsTheTrackAndLeavesOutWhatItLacks) {
    MprisPublisher publisher;
    start(publisher);
    MprisPublisher::State state;
    state.track = GetParam().track;
    publisher.publish(state);

    // The whole printed dictionary is compared, so the order of the keys counts as well as their
    // values.
    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "Metadata"), GetParam().metadata);
}

// The track's serial ends its object path: serial 3 gives /org/dararizud/Host/Track/3. A default
// Track gives an empty dictionary, without even a track id. The doubled backslash in the lyrics is
// C++ escaping; the text read back has a single one before the n.
INSTANTIATE_TEST_SUITE_P(
    Tracks, MprisPublisherMetadataTest,
    ::testing::Values(MetadataCase{"every field", fullTrack(),
                                   "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/3'>, "
                                   "'mpris:length': <int64 215000000>, 'xesam:title': <'Song of the Sea'>, "
                                   "'xesam:artist': <['Anonymous']>, 'xesam:album': <'Shanties'>, "
                                   "'mpris:artUrl': <'file:///tmp/cover%20art.jpg'>, "
                                   "'xesam:asText': <'Line one\\nLine ☃ two'>}"},
                      MetadataCase{"a title only", withoutExtras(),
                                   "{'mpris:trackid': <objectpath '/org/dararizud/Host/Track/1'>, "
                                   "'xesam:title': <'Only a title'>}"},
                      MetadataCase{"no track", MprisPublisher::Track(), "@a{sv} {}"}),
    [](const ::testing::TestParamInfo<MetadataCase>& caseInfo) {
        // Test names may hold only letters, digits and underscores, so "a title only" becomes
        // "a_title_only". The cast is needed because isalnum is undefined for a negative char.
        std::string name;
        for (const char* c = caseInfo.param.description; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST_F(MprisPublisherTest, StatusAndPositionFollowTheHandedState) {
    MprisPublisher publisher;
    start(publisher);
    MprisPublisher::State state;
    state.status = MprisPublisher::PlaybackStatus::Paused;
    state.positionInUs = 5066000;
    publisher.publish(state);

    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "PlaybackStatus"), "'Paused'");
    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "Position"), "int64 5066000");

    // Moves the position alone: the status stays Paused from the state published before.
    publisher.publishPosition(6000000, false);
    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "Position"), "int64 6000000");
    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "PlaybackStatus"), "'Paused'");

    state.status = MprisPublisher::PlaybackStatus::Playing;
    // publish() takes the whole state. The local copy still says 5066000, so the position goes
    // back there from the 6000000 that publishPosition set.
    publisher.publish(state);
    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "PlaybackStatus"), "'Playing'");
    EXPECT_EQ(probe.property(publisher.busName(), kPlayer, "Position"), "int64 5066000");
}

TEST_F(MprisPublisherTest, ChangesOfTrackAndStatusAreAnnouncedButPositionUpdatesAreNot) {
    MprisPublisher publisher;
    start(publisher);
    MprisPublisher::State state;
    state.track = withoutExtras();
    publisher.publish(state);
    // Waits for the announcement of the track before going on. The list keeps growing: the same
    // signal is still the first entry of signals(2) below.
    ASSERT_EQ(probe.signals(1).size(), 1u);

    // Two silent updates, one through publishPosition and one through publish with only the
    // position changed. If either were announced, its signal would arrive before the one for the
    // status and take index 1.
    publisher.publishPosition(500000, false);
    state.positionInUs = 1000000;
    publisher.publish(state);
    state.status = MprisPublisher::PlaybackStatus::Playing;
    publisher.publish(state);
    const std::vector<std::string> signals = probe.signals(2);

    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals[0],
              "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {'Metadata': <{'mpris:trackid': "
              "<objectpath '/org/dararizud/Host/Track/1'>, 'xesam:title': <'Only a title'>}>}, "
              "@as [])");
    // Only the property that changed is named: the track is the same as before, so Metadata is not
    // repeated.
    EXPECT_EQ(signals[1],
              "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {'PlaybackStatus': <'Playing'>}, @as [])");
}

TEST_F(MprisPublisherTest, JumpOfThePositionIsAnnouncedAsSeeked) {
    MprisPublisher publisher;
    start(publisher);
    MprisPublisher::State state;
    state.positionInUs = 42000000;
    publisher.publish(state);
    // Takes no position of its own; the signal carries the one published last, 42000000 µs or 42
    // s. It is also the first signal seen, so publishing that position alone announced nothing.
    publisher.announceSeek();

    const std::vector<std::string> signals = probe.signals(1);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0], "Seeked (int64 42000000,)");
}

TEST_F(MprisPublisherTest, ControlMethodsAreNotSupported) {
    MprisPublisher publisher;
    start(publisher);

    EXPECT_EQ(probe.callError(publisher.busName(), kPlayer, "Play"),
              "org.freedesktop.DBus.Error.NotSupported");
    // The argument is a tuple of one, which GVariant text writes with a comma at the end. It has
    // the type Seek expects, so the error is about support and not about a wrong signature.
    EXPECT_EQ(probe.callError(publisher.busName(), kPlayer, "Seek", "(int64 5,)"),
              "org.freedesktop.DBus.Error.NotSupported");
    EXPECT_EQ(probe.callError(publisher.busName(), kRoot, "Quit"), "org.freedesktop.DBus.Error.NotSupported");
}

TEST_F(MprisPublisherTest, SecondPlayerTakesAnInstanceNameAndStoppingFreesTheName) {
    MprisPublisher first;
    start(first);
    MprisPublisher second;
    start(second);

    // The first publisher holds the plain name, so the second adds its process id: with id 4711
    // the name ends in ".instance4711".
    EXPECT_EQ(second.busName(), "org.mpris.MediaPlayer2.dararizud.instance" + std::to_string(getpid()));
    EXPECT_TRUE(probe.hasOwner(second.busName()));

    first.stop();
    EXPECT_FALSE(first.isPublishing());
    EXPECT_EQ(first.busName(), "");
    // The plain name is left without an owner: the second publisher keeps its instance name and
    // does not move up.
    EXPECT_FALSE(probe.hasOwner("org.mpris.MediaPlayer2.dararizud"));
    EXPECT_TRUE(probe.hasOwner(second.busName()));
}

TEST_F(MprisPublisherTest, WithoutASessionBusNothingIsPublishedAndTheReasonIsGiven) {
    // Copied, because the pointer from getenv may not outlive the changes below. It is not null
    // here, as SetUp skips the test when the variable is unset.
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeFolder = runtimeFolder != nullptr ? runtimeFolder : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Has to go too: the bus is also looked for at $XDG_RUNTIME_DIR/bus, and one found there would
    // let start() succeed.
    unsetenv("XDG_RUNTIME_DIR");
    MprisPublisher unbound;
    std::string unboundError;
    const bool unboundStarted = unbound.start(unboundError);
    // An address that is set but leads nowhere takes the other way to fail: connecting is tried,
    // and the error says so.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dararizud/bus", 1);
    MprisPublisher unreachable;
    std::string unreachableError;
    const bool unreachableStarted = unreachable.start(unreachableError);
    // Put back before the checks, since later tests in this process need the bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (runtimeFolder != nullptr) {
        setenv("XDG_RUNTIME_DIR", savedRuntimeFolder.c_str(), 1);
    }

    EXPECT_FALSE(unboundStarted);
    EXPECT_EQ(unboundError,
              "no session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus)");
    EXPECT_FALSE(unreachableStarted);
    // rfind from position 0 tests for a prefix. What follows it is left open and shown if the
    // check fails.
    EXPECT_EQ(unreachableError.rfind("cannot connect to the session bus: ", 0), 0u) << unreachableError;
    EXPECT_FALSE(unreachable.isPublishing());
    EXPECT_EQ(unreachable.busName(), "");
    // Publishing after a failed start has to return quietly; getting past this call is the check.
    unreachable.publish(MprisPublisher::State());
}
