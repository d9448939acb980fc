/*
 * Commits tracks to VisualSharedStore and checks when the store sees a new track, which text it
 * offers for display and how it keeps lyrics and integer values. A track is handed over in two
 * steps: the incoming fields are set one by one, then commitIncoming() makes them current and
 * tells whether the track differs from the one before. The identity of the current track has to
 * change exactly when that answer is true. The store is static, so the fixture disposes it around
 * each test, and tests with tables also dispose it between rows.
 */
#include "VisualSharedStore.h"
#include "VisualPreferences.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Vavavo;

namespace {

// Widens each char to one UTF-16 unit, which is right for ASCII only: a longer UTF-8 sequence
// would be split into several wrong units.
std::vector<uint16_t> units(const std::string& ascii) {
    return std::vector<uint16_t>(ascii.begin(), ascii.end());
}

// The constructor's default arguments let a row name only what it needs, as {"Song", "Artist",
// "Album"} for a track that is not a stream.
struct Track {
    Track(std::string aName, std::string anArtist, std::string anAlbum, bool isStream = false,
          std::string aStreamTitle = "", std::string aStreamMessage = "")
        : name(std::move(aName)), artist(std::move(anArtist)), album(std::move(anAlbum)), stream(isStream),
          streamTitle(std::move(aStreamTitle)), streamMessage(std::move(aStreamMessage)) {}
    std::string name;
    std::string artist;
    std::string album;
    bool stream;
    std::string streamTitle;
    std::string streamMessage;
};

// Plays the host's side of a track change and returns whether the store took it for a new track.
// The incoming fields are cleared first, since title and message are set for streams only and
// those of an earlier stream would otherwise remain. The units are kept in named vectors because
// the setters receive bare pointers, which must stay valid during the calls.
bool commit(const Track& track) {
    VisualSharedStore::clearIncoming();
    const auto name = units(track.name);
    const auto artist = units(track.artist);
    const auto album = units(track.album);
    const auto title = units(track.streamTitle);
    const auto message = units(track.streamMessage);
    if (track.stream) {
        VisualSharedStore::setIncomingStreamTitle(title.data(), static_cast<uint32_t>(title.size()));
        VisualSharedStore::setIncomingStreamMessage(message.data(), static_cast<uint32_t>(message.size()));
    }
    VisualSharedStore::setIncomingName(name.data(), static_cast<uint32_t>(name.size()));
    VisualSharedStore::setIncomingArtist(artist.data(), static_cast<uint32_t>(artist.size()));
    VisualSharedStore::setIncomingAlbum(album.data(), static_cast<uint32_t>(album.size()));
    VisualSharedStore::setIncomingIsStream(track.stream);
    return VisualSharedStore::commitIncoming();
}

std::string utf8(VisualString text) {
    return text.getUTF8();
}

// Store and preferences are both static, so a track, a lyrics text or an integer left by one test
// would be visible to the next. They are disposed on both sides, which also shields these tests
// from others in the same program.
class VisualSharedStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        VisualSharedStore::dispose();
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
    }
    void TearDown() override {
        VisualSharedStore::dispose();
        VisualPreferences::dispose();
    }
};

} // namespace

// Committing equal fields is no track change: the answer is false, and identity and lyrics stay.
// Lyrics arrive after the commit and are not part of the comparison, so having set them must not
// make the same track look new.
TEST_F(VisualSharedStoreTest, SameTrackAgainReportsNoChangeAndKeepsItsIdentityEvenWithOtherLyrics) {
    ASSERT_TRUE(commit({"Song", "Artist", "Album"}));
    const VisualIdentifier first = VisualSharedStore::getIdentityOfCurrentTrack();
    VisualSharedStore::setLyricsOfCurrentTrack(VisualString("la la"));
    EXPECT_FALSE(commit({"Song", "Artist", "Album"}));
    EXPECT_EQ(VisualSharedStore::getIdentityOfCurrentTrack(), first);
    EXPECT_EQ(utf8(VisualSharedStore::getLyricsOfCurrentTrack()), "la la");
}

// Each row differs from the base track. The row for the stream flag has no title or message, as
// commit() sends those for streams only. A different message alone is no new track.
TEST_F(VisualSharedStoreTest, EveryComparedFieldMakesANewTrackWithAFreshIdentity) {
    const Track base{"Song", "Artist", "Album", true, "Title", "Message"};
    struct Case {
        const char* what;
        Track changed;
        bool isNew;
    };
    const Case cases[] = {
        {"name", {"Other", "Artist", "Album", true, "Title", "Message"}, true},
        {"artist", {"Song", "Other", "Album", true, "Title", "Message"}, true},
        {"album", {"Song", "Artist", "Other", true, "Title", "Message"}, true},
        {"stream flag", {"Song", "Artist", "Album", false, "", ""}, true},
        {"stream title", {"Song", "Artist", "Album", true, "Other", "Message"}, true},
        {"stream message is not compared", {"Song", "Artist", "Album", true, "Title", "Other"}, false},
    };
    for (const auto& c : cases) {
        // Starts each row from the base track again; otherwise it would be compared with the
        // changed track of the row before.
        VisualSharedStore::dispose();
        ASSERT_TRUE(commit(base));
        const VisualIdentifier before = VisualSharedStore::getIdentityOfCurrentTrack();
        EXPECT_EQ(commit(c.changed), c.isNew) << c.what;
        // The return value and the identity must tell the same story, so a caller may rely on
        // either of them.
        EXPECT_EQ(VisualSharedStore::getIdentityOfCurrentTrack() != before, c.isNew) << c.what;
    }
}

// A name or artist made of blanks counts as missing, and then the delimiter is left out too. For a
// stream the title is preferred, then the message; name and artist are not used even when both are
// blank, which is why the last row expects an empty text and not "Artist : Song".
TEST_F(VisualSharedStoreTest, TrackInfoTextJoinsArtistAndNameWithTheDelimiter) {
    struct Case {
        Track track;
        std::string text;
    };
    const Case cases[] = {
        {{"Song", "Artist", "Album"}, "Artist : Song"},
        {{"Song", "", "Album"}, "Song"},
        {{"Song", "   ", "Album"}, "Song"},
        {{"", "Artist", "Album"}, "Artist"},
        {{" ", "\t", "Album"}, ""},
        {{"Song", "Artist", "", true, "Radio One", "Now playing"}, "Radio One"},
        {{"Song", "Artist", "", true, "", "Now playing"}, "Now playing"},
        {{"Song", "Artist", "", true, " ", ""}, ""},
    };
    for (const auto& c : cases) {
        VisualSharedStore::dispose();
        commit(c.track);
        EXPECT_EQ(utf8(VisualSharedStore::getTrackInfoText()), c.text)
            << c.track.name << "/" << c.track.artist;
    }
}

// A lone carriage return becomes "\r\n" when the lyrics are stored, so later readers meet one kind
// of break, and the count gives two lines.
TEST_F(VisualSharedStoreTest, LyricsAreStoredWithNormalisedLineBreaks) {
    commit({"Song", "Artist", "Album"});
    VisualSharedStore::setLyricsOfCurrentTrack(VisualString("one\rtwo"));
    EXPECT_EQ(utf8(VisualSharedStore::getLyricsOfCurrentTrack()), "one\r\ntwo");
    EXPECT_EQ(VisualSharedStore::getLyricsOfCurrentTrack().getLineCount(), 2u);
}

// SetUp has disposed the store, so no track exists yet. The getters must still answer, with null
// units, false and a blank text.
TEST_F(VisualSharedStoreTest, GettersBeforeAnyCommitReadAnEmptyRecord) {
    EXPECT_EQ(VisualSharedStore::getNameOfCurrentTrack().getCodeUnits(), nullptr);
    EXPECT_FALSE(VisualSharedStore::currentTrackIsStream());
    EXPECT_TRUE(VisualSharedStore::getTrackInfoText().isBlank());
}

// Setting a key again replaces its value: 40 gives way to 52 and other keys keep theirs. A missing
// key yields 0, which could also be a stored value, so only found tells them apart. It is true
// before both lookups that fail, so false there shows that the getter has written it.
TEST_F(VisualSharedStoreTest, IntegerValuesKeepOneEntryPerKey) {
    bool found = true;
    EXPECT_EQ(VisualSharedStore::getValue(kTrackInfoTextureHeight, found), 0);
    EXPECT_FALSE(found);
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 40);
    VisualSharedStore::setValue(kTrackInfoTextureHeight, 52);
    VisualSharedStore::setValue(kLyricsTextureHeight, 7);
    EXPECT_EQ(VisualSharedStore::getValue(kTrackInfoTextureHeight, found), 52);
    EXPECT_TRUE(found);
    EXPECT_EQ(VisualSharedStore::getValue(kLyricsTextureHeight, found), 7);
    EXPECT_EQ(VisualSharedStore::getValue(3, found), 0);
    EXPECT_FALSE(found);
}
