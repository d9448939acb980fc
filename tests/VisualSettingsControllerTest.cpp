/*
 * Checks how a settings change travels from a control to the preferences, the stored file and the
 * notification queue, and how the stored values come back as the state a settings sheet opens on.
 * One group of tests applies changes and then looks at the return value, the preferences, the file
 * and the queued notifications. Another stores preferences directly and reads them through the
 * controller. The rest cover the one-line form of a change and the text form of the state, without
 * the fixture. Preferences, storage folder, queue and player state are static or single objects
 * shared by the whole process, so the fixture resets them around each test.
 */
#include "VisualSettingsController.h"

#include "LogCapture.h"
#include "TestFolder.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Vavavo;
using Control = VisualSettingsChange::Control;
namespace fs = std::filesystem;

namespace {

// Own settings folder and an empty notification queue for every test.
class VisualSettingsTest : public ::testing::Test {
protected:
    // The folder override goes in before the defaults are set up, so that the work on preferences
    // from there on uses this test's folder. The queue outlives a test, so leftovers are drained
    // here as well. The show mode matters to results: the lyrics font case expects no notification
    // because nothing is showing.
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-settings-");
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride(folder.string());
        VisualPreferences::setDefaultValues();
        drain();
        VisualPlayerState::getInstance()->setShowMode(kIsNotShowing);
    }

    // Removing the folder comes last, after the preferences are disposed and the storage points
    // elsewhere. The error_code overload reports a failure through its argument instead of
    // throwing, so a folder that is already gone does not fail the test.
    void TearDown() override {
        drain();
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride("");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Notifications are first taken over by moveIncoming and then popped until the size is 0. The
    // result keeps the order of popping, and the queue is left empty, so a second call returns
    // only what was posted in between.
    static std::vector<VisualNotification> drain() {
        VisualNotificationQueue::moveIncoming();
        std::vector<VisualNotification> posted;
        while (VisualNotificationQueue::size() > 0) {
            posted.push_back(VisualNotificationQueue::pop());
        }
        return posted;
    }

    // Keeps order and duplicates, so comparing the result with an expected list checks the exact
    // sequence and not just which keys occur.
    static std::vector<VisualNotificationKey> keysOf(const std::vector<VisualNotification>& posted) {
        std::vector<VisualNotificationKey> keys;
        for (const VisualNotification& notification : posted) {
            keys.push_back(notification.getKey());
        }
        return keys;
    }

    // Gives an empty string when there is no path and also when the file cannot be opened, because
    // a stream that failed to open is at its end at once. Use fileExists() to tell a missing file
    // from an empty one. Binary mode keeps the line ends as they are stored.
    std::string storedFile() const {
        std::string path;
        if (!VisualPreferencesStorage::getFilePath(path)) {
            return "";
        }
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    // The path is filled in by getFilePath, so the order of the two conditions matters: fs::exists
    // is asked only once there is a path.
    bool fileExists() const {
        std::string path;
        return VisualPreferencesStorage::getFilePath(path) && fs::exists(path);
    }

    // A write replaces the file with a new one, so its identity tells whether anything wrote it.
    VisualPreferencesStorage::FileIdentity fileIdentity() const {
        std::string path;
        // Returned as constructed when there is no path. A comparison therefore says something
        // about writes only after the file has been stored once, which is why the tests call
        // storeValues() before taking the first identity.
        VisualPreferencesStorage::FileIdentity identity;
        if (VisualPreferencesStorage::getFilePath(path)) {
            VisualPreferencesStorage::getFileIdentity(path, identity);
        }
        return identity;
    }

    // The buffer has one char more than the longest value, for the terminator. Returning it builds
    // a std::string, so the caller holds a copy and not a pointer into this frame.
    static std::string charValue(PreferenceKeyChar key) {
        char value[VisualPreferences::kMaxCharValueLength + 1];
        VisualPreferences::getValue(key, value);
        return value;
    }

    // Chosen anew in SetUp. The table tests also delete it between their cases, so code here must
    // not assume that it exists on disk.
    fs::path folder;
};

using VisualSettingsChangeTest = VisualSettingsTest;
using VisualSettingsStateTest = VisualSettingsTest;

// One row of the table: the change to apply and the keys it must post, in order. An empty list
// demands that nothing is posted, while a null storedText merely skips the search in the file.
struct ControlCase {
    const char* name;
    VisualSettingsChange change;
    std::vector<VisualNotificationKey> posted;
    const char* storedText; // a line the preferences file must hold afterwards
};

// Runs the rows independently of each other: each one resets the preferences, applies one change,
// and then checks the posted keys, the file and a reload. A new control needs a row here with the
// notifications it causes while nothing is showing.
TEST_F(VisualSettingsChangeTest, EachControlSetsSavesAndPostsWhatItChanges) {
    const ControlCase cases[] = {
        {"effect",
         VisualSettingsChange::withText(Control::kCoverEffect, "Cuboid"),
         {kCoverArtEffectMsg},
         "Cuboid"},
        {"reflection on",
         VisualSettingsChange::withNumber(Control::kCoverReflection, 1),
         {kReflectCoverArtMsg},
         nullptr},
        {"reflection off",
         VisualSettingsChange::withNumber(Control::kCoverReflection, 0),
         {kNoReflectCoverArtMsg},
         nullptr},
        {"cover off",
         VisualSettingsChange::withNumber(Control::kCoverShown, 0),
         {kNoShowCoverArtMsg},
         nullptr},
        {"cover on", VisualSettingsChange::withNumber(Control::kCoverShown, 1), {kShowCoverArtMsg}, nullptr},
        {"title font",
         VisualSettingsChange::withText(Control::kTrackFont, "DejaVu Serif"),
         {kChangeTypographyOfTrackInfoStringMsg},
         "DejaVu Serif"},
        {"title size",
         VisualSettingsChange::withNumber(Control::kTrackFontSize, 40),
         {kChangeTypographyOfTrackInfoStringMsg},
         "40"},
        {"title colour",
         VisualSettingsChange::withColor(Control::kTrackColor, 0xff8000),
         {kChangeColorOfTrackInfoStringMsg},
         nullptr},
        {"title off",
         VisualSettingsChange::withNumber(Control::kTrackShown, 0),
         {kNoShowTrackInfoMsg},
         nullptr},
        {"title on", VisualSettingsChange::withNumber(Control::kTrackShown, 1), {kShowTrackInfoMsg}, nullptr},
        {"lyrics colour",
         VisualSettingsChange::withColor(Control::kLyricsColor, 0x00ff00),
         {kChangeColorOfLyricsStringMsg},
         nullptr},
        {"lyrics left",
         VisualSettingsChange::withText(Control::kLyricsAlignment, "left"),
         {kChangeLyricsAlignmentMsg},
         "left"},
        {"lyrics off",
         VisualSettingsChange::withNumber(Control::kLyricsShown, 0),
         {kNoShowLyricsMsg},
         nullptr},
        // Shown again, the lyrics are laid out anew.
        {"lyrics on",
         VisualSettingsChange::withNumber(Control::kLyricsShown, 1),
         {kShowLyricsMsg, kLyricsAreAvailableInMetadataMsg},
         nullptr},
        {"update check off", VisualSettingsChange::withNumber(Control::kCheckForUpdate, 0), {}, nullptr},
        // Timed lyrics and their words without tags are laid out anew.
        {"time tags off",
         VisualSettingsChange::withNumber(Control::kLyricsTimed, 0),
         {kChangeTypographyOfLyricsStringMsg},
         "kFollowLyricsTimeTagsPref = false"},
        // Not showing: a font change is only stored; the lyrics are read again when shown.
        {"lyrics font",
         VisualSettingsChange::withText(Control::kLyricsFont, "DejaVu Sans Mono"),
         {},
         "DejaVu Sans Mono"},
        {"page", VisualSettingsChange::withNumber(Control::kPage, 3), {}, nullptr},
    };
    for (const ControlCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Memory and disk are both cleared, since a value left in either could carry over from the
        // row before. With the folder gone, a text found in the file later must have been written
        // by this row's change.
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        ASSERT_TRUE(VisualSettingsController::apply(testCase.change));
        // Draining here also empties the queue for the next row, which does not drain before it
        // applies its change.
        const std::vector<VisualNotification> posted = drain();
        // Order counts: switching the lyrics on must post kShowLyricsMsg before
        // kLyricsAreAvailableInMetadataMsg.
        EXPECT_EQ(keysOf(posted), testCase.posted);
        // Saved at once: the file exists (or holds the new value) before any render pass.
        if (testCase.storedText != nullptr) {
            EXPECT_NE(storedFile().find(testCase.storedText), std::string::npos) << storedFile();
        }
        // What was stored is what a new start reads.
        const std::string before = storedFile();
        // The values in memory are dropped, set up again and written out, and the file must not
        // differ by a byte. For the effect row it must still say "Cuboid" and not have gone back
        // to the default "None".
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
        VisualPreferences::storeValues();
        EXPECT_EQ(storedFile(), before);
    }
}

// Reads the results through the preference getters instead of the file, because several controls
// store something other than the number or text they are given: a colour becomes separate float
// channels and a switch can be inverted.
TEST_F(VisualSettingsChangeTest, ValuesReachThePreferencesTheActorsRead) {
    VisualSettingsController::apply(VisualSettingsChange::withText(Control::kCoverEffect, "Kaleidoscope"));
    VisualSettingsController::apply(VisualSettingsChange::withNumber(Control::kCoverReflection, 0));
    VisualSettingsController::apply(VisualSettingsChange::withNumber(Control::kCoverShown, 0));
    VisualSettingsController::apply(VisualSettingsChange::withNumber(Control::kLyricsFontSize, 20));
    VisualSettingsController::apply(VisualSettingsChange::withColor(Control::kTrackColor, 0x336699));
    VisualSettingsController::apply(VisualSettingsChange::withColor(Control::kLyricsColor, 0xff0000));
    VisualSettingsController::apply(VisualSettingsChange::withNumber(Control::kCheckForUpdate, 0));
    EXPECT_EQ(charValue(kCoverArtEffectPref), "Kaleidoscope");
    EXPECT_FALSE(VisualPreferences::getValue(kShowReflectionCoverArtPref));
    // The control says "shown" and the preference says "hidden", so the number 0 given above is
    // stored as true.
    EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref));
    EXPECT_EQ(VisualPreferences::getValue(kTrackLyricsFontSize), 20);
    EXPECT_FALSE(VisualPreferences::getValue(kCheckForUpdate));
    // All four corners of the title's background, alpha opaque.
    for (int corner = kTrackInfoTextureColorTopLeftRed; corner <= kTrackInfoTextureColorTopRightRed;
         corner += 4) {
        SCOPED_TRACE(corner);
        // Relies on the key order: a corner's red, green, blue and alpha are consecutive keys, so
        // the loop steps by 4 and the casts add 0 to 3. Reordering that enum breaks the
        // arithmetic. The colour 0x336699 splits into 0x33, 0x66 and 0x99, that is 51, 102 and
        // 153, or 0.2, 0.4 and 0.6 after division by 255.
        EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner)), 0x33 / 255.0f);
        EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner + 1)),
                        0x66 / 255.0f);
        EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner + 2)),
                        0x99 / 255.0f);
        EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner + 3)), 1.0f);
    }
    // 0xff0000 gives red 255 / 255 = 1 and green 0. The change carries no alpha of its own, yet
    // alpha must end up as 1.
    EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorRedFloat), 1.0f);
    EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorGreenFloat), 0.0f);
    EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorAlphaFloat), 1.0f);
}

TEST_F(VisualSettingsChangeTest, TheEffectNameTravelsWithItsTerminator) {
    VisualSettingsController::apply(VisualSettingsChange::withText(Control::kCoverEffect, "Vertigo"));
    const std::vector<VisualNotification> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    uint32_t size = 0;
    const char* data = static_cast<const char*>(posted[0].getData(size));
    // "Vertigo" has 7 letters and the terminator makes 8. This is an ASSERT because the string
    // comparison below reads up to the terminator and must not run when the size is wrong.
    ASSERT_EQ(size, 8u);
    EXPECT_STREQ(data, "Vertigo");
}

// Stores page 3 first, so that the same choice has a file it could rewrite. Choosing it again
// still counts as success and returns true, but leaves the file's identity alone; page 1 then
// shows that a real change does replace the file.
TEST_F(VisualSettingsChangeTest, ChoosingTheStoredPageWritesNothing) {
    VisualPreferences::setValue(kPreferencePane, 3);
    VisualPreferences::storeValues();
    const VisualPreferencesStorage::FileIdentity stored = fileIdentity();
    ASSERT_TRUE(VisualSettingsController::apply(VisualSettingsChange::withNumber(Control::kPage, 3)));
    EXPECT_EQ(fileIdentity(), stored);
    ASSERT_TRUE(VisualSettingsController::apply(VisualSettingsChange::withNumber(Control::kPage, 1)));
    EXPECT_NE(fileIdentity(), stored);
    EXPECT_EQ(VisualPreferences::getValue(kPreferencePane), 1);
}

// Many values lie just past a limit: pages run from 0 to 4, so 5 and -1 fail, and 0x1000000 is one
// more than the largest 24-bit colour. Size 15 falls between the offered 12 and 16, and 140 is
// above the largest, 136. A line break inside a font name would split the one-line form of the
// change.
TEST_F(VisualSettingsChangeTest, ValuesNoControlCanSayAreRefusedAndChangeNothing) {
    const VisualSettingsChange refused[] = {
        VisualSettingsChange::withNumber(Control::kPage, 5),
        VisualSettingsChange::withNumber(Control::kPage, -1),
        VisualSettingsChange::withText(Control::kCoverEffect, "Plasma"),
        VisualSettingsChange::withText(Control::kCoverEffect, ""),
        VisualSettingsChange::withNumber(Control::kCoverReflection, 2),
        VisualSettingsChange::withText(Control::kTrackFont, ""),
        VisualSettingsChange::withText(Control::kTrackFont, std::string(256, 'a')),
        VisualSettingsChange::withText(Control::kLyricsFont, "Sans\nSerif"),
        VisualSettingsChange::withNumber(Control::kTrackFontSize, 15),
        VisualSettingsChange::withNumber(Control::kLyricsFontSize, 140),
        VisualSettingsChange::withColor(Control::kLyricsColor, 0x1000000),
        VisualSettingsChange::withText(Control::kLyricsAlignment, "right"),
    };
    // Must exist before the loop, so that it catches the message of each refusal.
    LogCapture log;
    for (const VisualSettingsChange& change : refused) {
        SCOPED_TRACE(change.toLine());
        // Validity is asked separately from apply(), which has to refuse by itself and does not
        // depend on the caller having checked first.
        EXPECT_FALSE(change.isValid());
        EXPECT_FALSE(VisualSettingsController::apply(change));
    }
    EXPECT_TRUE(drain().empty());
    // Holds only because setting up the defaults in SetUp writes no file; a refused change must
    // not cause the first write either.
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(charValue(kCoverArtEffectPref), "None");
    if (LogCapture::isAvailable()) {
        // One message per refusal, 12 for the 12 rows. Neither toLine() nor isValid() may log, or
        // the count would be too high.
        EXPECT_EQ(log.texts().size(), std::size(refused));
    }
}

// Covers the text form alone, without preferences or a queue, so it needs no fixture. The rows
// include a font name with spaces, which must be read as one value up to the end of the line, and
// a colour with leading zeros.
TEST(VisualSettingsChangeLineTest, LinesRoundTripAndAnythingElseIsRefused) {
    const VisualSettingsChange changes[] = {
        VisualSettingsChange::withNumber(Control::kPage, 4),
        VisualSettingsChange::withText(Control::kCoverEffect, "Slide"),
        VisualSettingsChange::withNumber(Control::kCoverShown, 0),
        VisualSettingsChange::withText(Control::kTrackFont, "DejaVu Sans Condensed"),
        VisualSettingsChange::withNumber(Control::kTrackFontSize, 136),
        VisualSettingsChange::withColor(Control::kTrackColor, 0x0a0b0c),
        VisualSettingsChange::withText(Control::kLyricsAlignment, "left"),
        VisualSettingsChange::withNumber(Control::kCheckForUpdate, 1),
        VisualSettingsChange::withNumber(Control::kLyricsTimed, 0),
    };
    for (const VisualSettingsChange& change : changes) {
        SCOPED_TRACE(change.toLine());
        VisualSettingsChange read;
        // The line end is added here because toLine() does not supply one; fromLine() must accept
        // a line ending in "\r\n" and keep it out of the value.
        ASSERT_TRUE(VisualSettingsChange::fromLine(change.toLine() + "\r\n", read));
        // The four fields are compared whatever the control is, so a field that the control does
        // not use must also come back as the factory function left it.
        EXPECT_EQ(read.control, change.control);
        EXPECT_EQ(read.number, change.number);
        EXPECT_EQ(read.text, change.text);
        EXPECT_EQ(read.color, change.color);
    }
    EXPECT_EQ(VisualSettingsChange::withColor(Control::kTrackColor, 0xff8000).toLine(),
              "track-color #ff8000");

    // Near misses of valid lines. Numbers are plain decimal digits, without sign, hex prefix or
    // trailing space, and 99999999999 does not fit into 32 bits. Words are case-sensitive, so
    // "Page" and "effect none" fail. A colour needs the "#" and exactly six hex digits.
    const char* const badLines[] = {
        "",
        "page",
        "page ",
        "page 7",
        "page -1",
        "page +1",
        "page 1 ",
        "page 0x1",
        "Page 1",
        "effect Plasma",
        "effect none",
        "track-size 15",
        "track-size 99999999999",
        "track-color ff8000",
        "track-color #ff80",
        "track-color #gg8000",
        "reflection yes",
        "lyrics-timed 2",
        "lyrics-alignment right",
        "track-font ",
        "colour #000000",
        "unknown 1",
    };
    for (const char* line : badLines) {
        SCOPED_TRACE(line);
        // Starts as a valid change to page 2 so that a half-done read shows: "page 7" must not
        // leave 7 behind. A caller can keep using its old value after a refusal.
        VisualSettingsChange untouched = VisualSettingsChange::withNumber(Control::kPage, 2);
        EXPECT_FALSE(VisualSettingsChange::fromLine(line, untouched));
        EXPECT_EQ(untouched.number, 2);
    }
}

// store sets preferences on top of the defaults, and check looks at the state read back from them.
// An empty store tests the defaults themselves.
struct StoredCase {
    const char* name;
    std::function<void()> store;
    std::function<void(const VisualSettingsState&)> check;
};

// Goes the opposite way to the tests above: values are put straight into the preferences,
// including some no control could send, and readState() must turn them into something the sheet
// can display.
TEST_F(VisualSettingsStateTest, TheSheetOpensOnWhatIsStored) {
    const std::vector<std::string> fonts = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
    const StoredCase cases[] = {
        {"defaults", [] {},
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.page, 0);
             EXPECT_EQ(state.effectIndex, 0);
             EXPECT_TRUE(state.reflectionVisible);
             EXPECT_TRUE(state.coverShown);
             // From 12 to 136 in steps of 4 there are (136 - 12) / 4 + 1 = 32 sizes. A list of 33
             // in the cases below is this one with a single extra size sorted in.
             EXPECT_EQ(state.fontSizes.size(), 32u);
             EXPECT_EQ(state.fontSizes.front(), 12);
             EXPECT_EQ(state.fontSizes.back(), 136);
         }},
        {"lyrics page", [] { VisualPreferences::setValue(kPreferencePane, 3); },
         [](const VisualSettingsState& state) { EXPECT_EQ(state.page, 3); }},
        // A hand-edited page outside the five opens a page that exists.
        {"page 9", [] { VisualPreferences::setValue(kPreferencePane, 9); },
         [](const VisualSettingsState& state) { EXPECT_EQ(state.page, 0); }},
        {"page -2", [] { VisualPreferences::setValue(kPreferencePane, -2); },
         [](const VisualSettingsState& state) { EXPECT_EQ(state.page, 0); }},
        {"Cuboid", [] { VisualPreferences::setValue(kCoverArtEffectPref, "Cuboid"); },
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.effectIndex, 2);
             // The reflection switch is hidden for this effect, so its visibility depends on the
             // effect chosen and not on the stored reflection value.
             EXPECT_FALSE(state.reflectionVisible);
         }},
        // Not offered: nothing selected, and the reflection box keeps its place.
        {"Plasma", [] { VisualPreferences::setValue(kCoverArtEffectPref, "Plasma"); },
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.effectIndex, VisualSettingsState::kNoSelection);
             EXPECT_TRUE(state.reflectionVisible);
         }},
        // The list shows the size the show uses, also one it does not offer by itself.
        {"size 15 is offered in its place", [] { VisualPreferences::setValue(kTrackInfoFontSize, 15); },
         [](const VisualSettingsState& state) {
             // An index refers to the merged list and not to the shared fontSizes. Here the list
             // begins 12, 15, 16, so the index is 1; looking it up in fontSizes would give 16.
             const std::vector<int32_t> sizes = state.track.listedSizes(state.fontSizes);
             EXPECT_EQ(sizes.size(), 33u);
             EXPECT_EQ(sizes[state.track.sizeIndex], 15);
             EXPECT_EQ(sizes[state.track.sizeIndex - 1], 12);
             EXPECT_EQ(sizes[state.track.sizeIndex + 1], 16);
             // The other page's list is its own.
             EXPECT_EQ(state.lyrics.listedSizes(state.fontSizes).size(), 33u);
         }},
        {"the lyrics' default 18 is offered", [] {},
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.lyrics.listedSizes(state.fontSizes)[state.lyrics.sizeIndex], 18);
             // 0 stands for "no extra size": the default title size is already among the offered
             // ones.
             EXPECT_EQ(state.track.unlistedSize, 0);
         }},
        {"size 40", [] { VisualPreferences::setValue(kTrackLyricsFontSize, 40); },
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.lyrics.unlistedSize, 0);
             EXPECT_EQ(state.lyrics.listedSizes(state.fontSizes)[state.lyrics.sizeIndex], 40);
         }},
        {"a hand-edited size of 5000 selects 16",
         [] { VisualPreferences::setValue(kTrackInfoFontSize, 5000); },
         [](const VisualSettingsState& state) {
             // Unlike 15, this size is not added to the list. It is replaced by an offered one, so
             // the sheet never shows 5000.
             EXPECT_EQ(state.track.listedSizes(state.fontSizes)[state.track.sizeIndex], 16);
         }},
        {"installed font", [] { VisualPreferences::setValue(kTrackLyricsFont, "DejaVu Serif"); },
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.lyrics.fontIndex, 2);
             EXPECT_EQ(state.lyrics.unlistedFont, "");
             EXPECT_EQ(state.lyrics.listedFonts(state.fontNames).size(), 3u);
         }},
        // The show draws what the face resolves to: the list says so, and its item stands for the face.
        {"font not installed leads the list with what it resolves to",
         [] { VisualPreferences::setValue(kTrackInfoFont, "Tahoma"); },
         [](const VisualSettingsState& state) {
             const std::vector<std::string> items = state.track.listedFonts(state.fontNames);
             ASSERT_EQ(items.size(), 4u);
             EXPECT_EQ(state.track.fontIndex, 0);
             EXPECT_EQ(items[0], "Tahoma (DejaVu Sans)");
             // The label in the list is for display only. fontAt() turns a list index back into
             // the name to store: index 0 is the missing face itself, the installed fonts move up
             // by one, and an index past the end, 4 of 4 items, gives an empty name.
             EXPECT_EQ(state.track.fontAt(state.fontNames, 0), "Tahoma");
             EXPECT_EQ(state.track.fontAt(state.fontNames, 1), "DejaVu Sans");
             EXPECT_EQ(state.track.fontAt(state.fontNames, 4), "");
         }},
        {"colours, truncated and held to the range",
         [] {
             VisualPreferences::setValue(kTrackInfoTextureColorTopLeftRed, 1.0f);
             VisualPreferences::setValue(kTrackInfoTextureColorTopLeftGreen, 0.5f);
             VisualPreferences::setValue(kTrackInfoTextureColorTopLeftBlue, -3.0f);
             VisualPreferences::setValue(kTrackLyricsFontColorRedFloat, 7.0f);
             VisualPreferences::setValue(kTrackLyricsFontColorGreenFloat, 0.0f);
             VisualPreferences::setValue(kTrackLyricsFontColorBlueFloat, 0.999f);
         },
         [](const VisualSettingsState& state) {
             // Each channel is held to 0 ... 1, multiplied by 255 and cut off, not rounded. 0.5
             // gives 127.5 and so 0x7f, 0.999 gives 254.7 and so 0xfe, -3 becomes 0 and 7 becomes
             // 0xff. Only the top left corner is set above, so the title's single colour is taken
             // from that corner.
             EXPECT_EQ(state.track.color, 0xff7f00u);
             EXPECT_EQ(state.lyrics.color, 0xff00feu);
         }},
        {"switches",
         [] {
             VisualPreferences::setValue(kHideCoverArtPref, true);
             VisualPreferences::setValue(kHideTrackInfoPref, true);
             VisualPreferences::setValue(kCheckForUpdate, false);
             VisualPreferences::setValue(kTrackLyricsAlignment, "left");
             VisualPreferences::setValue(kFollowLyricsTimeTagsPref, false);
         },
         [](const VisualSettingsState& state) {
             EXPECT_FALSE(state.coverShown);
             EXPECT_FALSE(state.track.shown);
             // Its hide preference was not touched, which shows that the switches of the title and
             // the lyrics are read separately.
             EXPECT_TRUE(state.lyrics.shown);
             EXPECT_FALSE(state.checkForUpdate);
             EXPECT_EQ(state.lyricsAlignment, 0);
             EXPECT_FALSE(state.lyricsTimed);
         }},
        {"alignment neither", [] { VisualPreferences::setValue(kTrackLyricsAlignment, "right"); },
         [](const VisualSettingsState& state) {
             EXPECT_EQ(state.lyricsAlignment, VisualSettingsState::kNoSelection);
         }},
    };
    for (const StoredCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        // Runs after the reset, which would otherwise wipe out the values it sets. The identity is
        // taken only after they are written, so a later difference can come only from readState()
        // or the check.
        testCase.store();
        VisualPreferences::storeValues();
        const VisualPreferencesStorage::FileIdentity stored = fileIdentity();
        // What the show's text engine would say here: every missing face falls back on DejaVu Sans.
        const VisualSettingsState state =
            VisualSettingsController::readState(fonts, [](const std::string&) { return "DejaVu Sans"; });
        testCase.check(state);
        // Reading writes nothing.
        EXPECT_EQ(fileIdentity(), stored);
        // And the text the Linux sheet receives says the same.
        VisualSettingsState received;
        ASSERT_TRUE(VisualSettingsState::fromText(state.toText(), received));
        // Comparing the two texts covers what toText() writes without naming the fields one by
        // one.
        EXPECT_EQ(received.toText(), state.toText());
    }
}

// Builds the state by hand to fix the indexes. The title has an extra font, so its list is
// "Verdana (DejaVu Sans)", "A", "B" and index 2 means "B". The lyrics have an extra size instead,
// giving 33 entries and making 32 the last valid index.
TEST(VisualSettingsStateTextTest, UnlistedFontsAndSizesTravelWithTheirPage) {
    VisualSettingsState state;
    state.effectNames = VisualSettingsState::getEffectNames();
    state.fontNames = {"A", "B"};
    state.fontSizes = VisualSettingsState::getFontSizes();
    state.track.unlistedFont = "Verdana";
    state.track.unlistedFontFace = "DejaVu Sans";
    state.track.fontIndex = 2;
    state.lyrics.unlistedSize = 18;
    state.lyrics.sizeIndex = 32;
    VisualSettingsState read;
    ASSERT_TRUE(VisualSettingsState::fromText(state.toText(), read));
    EXPECT_EQ(read.track.listedFonts(read.fontNames),
              (std::vector<std::string>{"Verdana (DejaVu Sans)", "A", "B"}));
    EXPECT_EQ(read.track.fontAt(read.fontNames, read.track.fontIndex), "B");
    EXPECT_EQ(read.lyrics.listedFonts(read.fontNames), (std::vector<std::string>{"A", "B"}));
    // 18 sorts in after 12 and 16, so it sits at index 2.
    EXPECT_EQ(read.lyrics.listedSizes(read.fontSizes)[2], 18);
    EXPECT_EQ(read.lyrics.listedSizes(read.fontSizes).size(), 33u);
    EXPECT_EQ(read.track.listedSizes(read.fontSizes).size(), 32u);
    // An index that only the longer list has is refused for the shorter one.
    state.lyrics.unlistedSize = 0;
    // Without the extra size the list has 32 entries and ends at index 31, so the index 32 still
    // in the state points past it. A reader therefore has to know the unlisted size before it can
    // judge the index.
    EXPECT_FALSE(VisualSettingsState::fromText(state.toText(), read));
}

TEST(VisualSettingsStateTextTest, BrokenOrInconsistentTextIsRefused) {
    VisualSettingsState state;
    state.effectNames = VisualSettingsState::getEffectNames();
    state.effectIndex = 1;
    state.fontNames = {"A", "B"};
    state.fontSizes = VisualSettingsState::getFontSizes();
    const std::string good = state.toText();
    VisualSettingsState read;
    // The unedited text must be accepted first; otherwise the refusals below could have a cause
    // other than their edit.
    ASSERT_TRUE(VisualSettingsState::fromText(good, read));
    EXPECT_EQ(read.fontNames, state.fontNames);

    // Each pair is a piece of the good text and what replaces it, and each edit is made on a fresh
    // copy. With two fonts the valid indexes are 0 and 1, so 2 is refused. The last two rows add a
    // line for an unlisted size of 0 and an empty unlisted font: having none is said by leaving
    // the line out.
    const std::pair<std::string, std::string> edits[] = {
        {"end\n", ""},                                // never ends
        {"effect-index 1", "effect-index 6"},         // outside the list
        {"track-font-index 0", "track-font-index 2"}, // outside the list
        {"lyrics-size-index 1", "lyrics-size-index 32"},
        {"page 0", "page 5"},
        {"cover 1", "cover 2"},
        {"track-color #000000", "track-color 000000"},
        {"update 1", "updates 1"},
        {"reflection 0", "reflection"},
        {"lyrics-timed 1", "lyrics-timed yes"},
        {"track 1\n", "track 1\ntrack-unlisted-size 0\n"},
        {"track 1\n", "track 1\ntrack-unlisted-font \n"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.first + " -> " + edit.second);
        std::string text = good;
        const size_t at = text.find(edit.first);
        // Guards the table itself: if the wording of toText() changes, an edit that no longer
        // matches is reported here and not as text wrongly accepted.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, edit.first.size(), edit.second);
        VisualSettingsState untouched;
        // The good text says page 0, so a refused read that had already copied the page would turn
        // this 2 into 0.
        untouched.page = 2;
        EXPECT_FALSE(VisualSettingsState::fromText(text, untouched));
        EXPECT_EQ(untouched.page, 2);
    }
}

} // namespace
