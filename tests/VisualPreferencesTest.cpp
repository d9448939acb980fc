/*
 * Tests the preferences through the text file they are kept in: defaults, reading, storing, key
 * names, log lines and the behaviour when the file cannot be read or replaced. VisualPreferences
 * and its storage hold static state shared by the tests, so the fixture clears it and points the
 * storage at a folder of its own before each test. A typical test writes the file's bytes,
 * registers the defaults, sets values, calls storeValues() and compares the resulting bytes. The
 * order matters: a set value counts only after a store, and restart() is needed before a check
 * that must come from the file and not from memory. Tests with pipes, links, forks or mounts are
 * built only outside Windows.
 */
#include "VisualPreferences.h"
#include "LogCapture.h"
#include "TestFolder.h"
#include "VisualPreferencesStorage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/PluginPreferences.h"

#if !defined(_WIN32)
#include "linux/ChildProcessRun.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#endif

using Vavavo::VisualPreferences;
using Vavavo::VisualPreferencesStorage;
using namespace Vavavo;
namespace fs = std::filesystem;

namespace {

// The key families are separate enums whose numbers overlap (0 is the unknown key of the int and
// of the float family alike), so a number means nothing without its kind.
enum class Kind { Int, Float, Char, Bool };

// Holds the key as a plain int so that one table can mix the families. The switches below cast it
// back to the enum named by kind, and that cast picks the overload of VisualPreferences that runs.
struct Key {
    Kind kind;
    int key;
};

// Gives six digits after the point, as the file has them: 12/255 becomes 0.047059. The longest
// float, the negative limit, takes 47 characters and the ending NUL, so it fits the buffer.
std::string formatFloat(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.6f", static_cast<double>(value));
    return buffer;
}

// Any family's value as the file would show it (char without quotes), to keep tables of all four alike.
std::string valueText(Key key, bool* isDefault = nullptr) {
    switch (key.kind) {
    case Kind::Int:
        return std::to_string(VisualPreferences::getValue(static_cast<PreferenceKeyInt>(key.key), isDefault));
    case Kind::Float:
        return formatFloat(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(key.key), isDefault));
    case Kind::Char: {
        // The limit counts characters without the ending NUL, hence one more.
        char value[VisualPreferences::kMaxCharValueLength + 1];
        VisualPreferences::getValue(static_cast<PreferenceKeyChar>(key.key), value, isDefault);
        return value;
    }
    case Kind::Bool:
        return VisualPreferences::getValue(static_cast<PreferenceKeyBool>(key.key), isDefault) ? "true"
                                                                                               : "false";
    }
    // Reached only by a value outside the enum. Without a default label in the switch a compiler
    // can warn when a new Kind is not handled.
    return {};
}

// The counterpart of valueText() for registered defaults, which asks the list and not the stored
// value. The caller must look at found: with no default registered the text is that of a cleared
// value, such as "0" or "false".
std::string defaultText(Key key, bool& found) {
    switch (key.kind) {
    case Kind::Int:
        return std::to_string(
            VisualPreferences::getDefaultValue(static_cast<PreferenceKeyInt>(key.key), found));
    case Kind::Float:
        return formatFloat(
            VisualPreferences::getDefaultValue(static_cast<PreferenceKeyFloat>(key.key), found));
    case Kind::Char: {
        char value[VisualPreferences::kMaxCharValueLength + 1];
        VisualPreferences::getDefaultValue(static_cast<PreferenceKeyChar>(key.key), value, found);
        return value;
    }
    case Kind::Bool:
        return VisualPreferences::getDefaultValue(static_cast<PreferenceKeyBool>(key.key), found) ? "true"
                                                                                                  : "false";
    }
    return {};
}

// A value unlike the given default, of the key's type.
void setOtherValue(Key key, const std::string& defaultValue) {
    switch (key.kind) {
    case Kind::Int:
        // A default of "5000" gives 5001. The text must be a number, which holds for the int rows
        // of kDefaults.
        VisualPreferences::setValue(static_cast<PreferenceKeyInt>(key.key), std::stoi(defaultValue) + 1);
        break;
    case Kind::Float:
        // Half a unit is far more than the six written digits lose, so the result still differs
        // from the default once in the file: "0.100000" gives 0.6.
        VisualPreferences::setValue(static_cast<PreferenceKeyFloat>(key.key), std::stof(defaultValue) + 0.5f);
        break;
    case Kind::Char:
        // A character in front makes any default different, and " : " keeps its blanks behind the
        // x.
        VisualPreferences::setValue(static_cast<PreferenceKeyChar>(key.key), ("x" + defaultValue).c_str());
        break;
    case Kind::Bool:
        VisualPreferences::setValue(static_cast<PreferenceKeyBool>(key.key), defaultValue != "true");
        break;
    }
}

// Used where the end of a log line varies, such as a source line number. compare() clamps to the
// length of the text, so a text shorter than the start is just unequal and an empty log gives
// false.
bool loggedLineStartingWith(const LogCapture& capture, const std::string& start) {
    for (const auto& text : capture.texts()) {
        if (text.compare(0, start.size(), start) == 0) {
            return true;
        }
    }
    return false;
}

// Takes what stands before the first blank of each line, which also drops the CR that getline
// leaves at the end. A line without a blank is returned whole, its CR included.
std::vector<std::string> namesOfLines(const std::string& file) {
    std::vector<std::string> names;
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line)) {
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

// Lines of other text up to exactly the given length.
void padWithCommentsTo(std::string& text, size_t length) {
    // The last line takes all the room left so that no tiny remainder arises. From empty to 4075:
    // 39 lines of 100 make 3900, then one line of 175. Callers must leave room for at least the
    // three characters of "#", CR and LF.
    while (text.size() < length) {
        const size_t room = length - text.size();
        const size_t line = room < 200 ? room : 100; // at least 100 characters each
        // The "#" and the CRLF are the 3 characters taken off the dashes, so each line has exactly
        // the planned length.
        text += "#" + std::string(line - 3, '-') + "\r\n";
    }
}

class VisualPreferencesTest : public ::testing::Test {
protected:
    // Builds the folder name from the test's name and a random number, so tests running side by
    // side, or a folder left by an earlier run, do not meet.
    void SetUp() override {
        std::random_device random;
        folder = fs::temp_directory_path() /
                 ("dararizud-prefs-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(random()));
        fs::create_directories(folder);
        // Clears what ran before while the old folder setting still holds: dispose() can still
        // store values kept from a failed store, and these must not land in this test's folder.
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride(folder.string());
        // Must equal the path the storage builds below its override, since the tests write and
        // read the file behind the storage's back.
        file = folder / "Vizizidud" / "Dararizud" / "Preferences.txt";
    }

    void TearDown() override {
        // Comes before the override is changed and the folder removed, because dispose() may write
        // values that an earlier store had to keep in memory.
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride("");
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Binary mode keeps the CRLFs visible on platforms that would translate them. A file that does
    // not exist gives an empty string, so tests that care about its existence ask the file system.
    std::string readFile() const {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    // Replaces the whole file, making its folders first because tests call this before the storage
    // has touched them. The stream closes on return, so the bytes are in the file when the next
    // read looks.
    void writeFile(const std::string& contents) const {
        fs::create_directories(file.parent_path());
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream << contents;
    }

    // Forgets everything in memory, as a new process would, and registers the defaults again.
    static void restart() {
        // Memory has to go first: otherwise the checks that follow could be answered by values
        // still held from the same process and prove nothing about the file.
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
    }

    fs::path folder;
    fs::path file;
};

// One expected default. The value is in the form valueText() gives, so floats have six digits and
// texts no quotes.
struct DefaultRow {
    Key key;
    const char* name;
    const char* value;
};

// The list after setDefaultValues(), in list order.
const DefaultRow kDefaults[] = {
    {{Kind::Int, kFadeInTimeOnPlayInMS}, "kFadeInTimeOnPlayInMS", "5000"},
    {{Kind::Int, kFadeInTimeOnResumeInMS}, "kFadeInTimeOnResumeInMS", "2000"},
    {{Kind::Int, kFadeOutTimeBeforeEndOfTrackInMS}, "kFadeOutTimeBeforeEndOfTrackInMS", "5000"},
    {{Kind::Int, kFadeOutTimeOnPauseInMS}, "kFadeOutTimeOnPauseInMS", "2000"},
    {{Kind::Int, kFadeInOutTimeOnShowInMS}, "kFadeInOutTimeOnShowInMS", "1000"},
    {{Kind::Char, kTrackInfoDisplayItemsDelimiterCharacters},
     "kTrackInfoDisplayItemsDelimiterCharacters",
     " : "},
    {{Kind::Char, kTrackInfoFont}, "kTrackInfoFont", "Verdana"},
    {{Kind::Int, kTrackInfoFontSize}, "kTrackInfoFontSize", "32"},
    {{Kind::Float, kTrackInfoFontColorRedFloat}, "kTrackInfoFontColorRedFloat", "1.000000"},
    {{Kind::Float, kTrackInfoFontColorGreenFloat}, "kTrackInfoFontColorGreenFloat", "1.000000"},
    {{Kind::Float, kTrackInfoFontColorBlueFloat}, "kTrackInfoFontColorBlueFloat", "1.000000"},
    {{Kind::Float, kTrackInfoFontColorAlphaFloat}, "kTrackInfoFontColorAlphaFloat", "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorTopLeftRed}, "kTrackInfoTextureColorTopLeftRed", "0.100000"},
    {{Kind::Float, kTrackInfoTextureColorTopLeftGreen}, "kTrackInfoTextureColorTopLeftGreen", "0.500000"},
    {{Kind::Float, kTrackInfoTextureColorTopLeftBlue}, "kTrackInfoTextureColorTopLeftBlue", "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorTopLeftAlpha}, "kTrackInfoTextureColorTopLeftAlpha", "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorBottomLeftRed}, "kTrackInfoTextureColorBottomLeftRed", "0.100000"},
    {{Kind::Float, kTrackInfoTextureColorBottomLeftGreen},
     "kTrackInfoTextureColorBottomLeftGreen",
     "0.500000"},
    {{Kind::Float, kTrackInfoTextureColorBottomLeftBlue}, "kTrackInfoTextureColorBottomLeftBlue", "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorBottomLeftAlpha},
     "kTrackInfoTextureColorBottomLeftAlpha",
     "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorBottomRightRed}, "kTrackInfoTextureColorBottomRightRed", "0.100000"},
    {{Kind::Float, kTrackInfoTextureColorBottomRightGreen},
     "kTrackInfoTextureColorBottomRightGreen",
     "0.500000"},
    {{Kind::Float, kTrackInfoTextureColorBottomRightBlue},
     "kTrackInfoTextureColorBottomRightBlue",
     "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorBottomRightAlpha},
     "kTrackInfoTextureColorBottomRightAlpha",
     "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorTopRightRed}, "kTrackInfoTextureColorTopRightRed", "0.100000"},
    {{Kind::Float, kTrackInfoTextureColorTopRightGreen}, "kTrackInfoTextureColorTopRightGreen", "0.500000"},
    {{Kind::Float, kTrackInfoTextureColorTopRightBlue}, "kTrackInfoTextureColorTopRightBlue", "1.000000"},
    {{Kind::Float, kTrackInfoTextureColorTopRightAlpha}, "kTrackInfoTextureColorTopRightAlpha", "1.000000"},
    {{Kind::Char, kTrackLyricsFont}, "kTrackLyricsFont", "Tahoma"},
    {{Kind::Int, kTrackLyricsFontSize}, "kTrackLyricsFontSize", "18"},
    {{Kind::Float, kTrackLyricsFontColorRedFloat}, "kTrackLyricsFontColorRedFloat", "1.000000"},
    {{Kind::Float, kTrackLyricsFontColorGreenFloat}, "kTrackLyricsFontColorGreenFloat", "1.000000"},
    {{Kind::Float, kTrackLyricsFontColorBlueFloat}, "kTrackLyricsFontColorBlueFloat", "1.000000"},
    {{Kind::Float, kTrackLyricsFontColorAlphaFloat}, "kTrackLyricsFontColorAlphaFloat", "1.000000"},
    {{Kind::Char, kTrackLyricsAlignment}, "kTrackLyricsAlignment", "center"},
    {{Kind::Char, kFallbackSystemFont}, "kFallbackSystemFont", "Tahoma"},
    {{Kind::Float, kCanvasBackgroundColorRed}, "kCanvasBackgroundColorRed", "0.000000"},
    {{Kind::Float, kCanvasBackgroundColorGreen}, "kCanvasBackgroundColorGreen", "0.000000"},
    {{Kind::Float, kCanvasBackgroundColorBlue}, "kCanvasBackgroundColorBlue", "0.000000"},
    {{Kind::Float, kCanvasBackgroundColorAlpha}, "kCanvasBackgroundColorAlpha", "1.000000"},
    {{Kind::Int, kPreferencePane}, "kPreferencePane", "0"},
    {{Kind::Bool, kCheckForUpdate}, "kCheckForUpdate", "true"},
    {{Kind::Float, kSurfaceBackgroundColorRed}, "kSurfaceBackgroundColorRed", "0.000000"},
    {{Kind::Float, kSurfaceBackgroundColorGreen}, "kSurfaceBackgroundColorGreen", "0.000000"},
    {{Kind::Float, kSurfaceBackgroundColorBlue}, "kSurfaceBackgroundColorBlue", "0.000000"},
    {{Kind::Float, kSurfaceBackgroundColorAlpha}, "kSurfaceBackgroundColorAlpha", "1.000000"},
    {{Kind::Bool, kShowReflectionCoverArtPref}, "kShowReflectionCoverArtPref", "false"},
    {{Kind::Bool, kHideTrackInfoPref}, "kHideTrackInfoPref", "false"},
    {{Kind::Bool, kHideCoverArtPref}, "kHideCoverArtPref", "false"},
    {{Kind::Bool, kHideLyricsPref}, "kHideLyricsPref", "false"},
    {{Kind::Char, kCoverArtEffectPref}, "kCoverArtEffectPref", "None"},
    {{Kind::Bool, kFollowLyricsTimeTagsPref}, "kFollowLyricsTimeTagsPref", "true"},
};

} // namespace

TEST_F(VisualPreferencesTest, RegistersFiftyTwoDefaultsWithTheVisualizersOverridesInFrameworkOrder) {
    VisualPreferences::setDefaultValues();
    // Ties the table to a fixed count, so a row dropped from it by mistake is noticed and not just
    // left untested.
    ASSERT_EQ(std::size(kDefaults), 52u);
    std::vector<std::string> expectedOrder;
    for (const auto& row : kDefaults) {
        // Starts false so that a call which does not set the flag fails the check.
        bool found = false;
        EXPECT_EQ(defaultText(row.key, found), row.value) << row.name;
        EXPECT_TRUE(found) << row.name;
        // Entries equal to their default are not written. Each one is moved off its default so
        // that the store below gives a line for every row.
        setOtherValue(row.key, row.value);
        expectedOrder.push_back(row.name);
    }
    // The list's order shows in the file: one line per entry, in list order.
    VisualPreferences::storeValues();
    // One comparison covers order, duplicates and absent entries, since the two lists must match
    // name by name.
    EXPECT_EQ(namesOfLines(readFile()), expectedOrder);
}

TEST_F(VisualPreferencesTest, WithoutAFileEveryValueIsItsDefaultAndReadingCreatesNoFile) {
    VisualPreferences::setDefaultValues();
    for (const auto& row : kDefaults) {
        bool isDefault = false;
        // isDefault tells a default apart from a stored value that happens to look the same.
        EXPECT_EQ(valueText(row.key, &isDefault), row.value) << row.name;
        EXPECT_TRUE(isDefault) << row.name;
    }
    // The reads above leave the folders behind but no file, so a user who changes nothing gets no
    // preferences file.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(file.parent_path())) << "the folders are made before any file access";
}

TEST_F(VisualPreferencesTest, StoringANonDefaultWritesItsLineAndSettingItBackToTheDefaultRemovesIt) {
    VisualPreferences::setDefaultValues();
    // Only these three leave their defaults, so the file has three lines and not one for each
    // registered key.
    VisualPreferences::setValue(kFadeInTimeOnPlayInMS, 100);
    VisualPreferences::setValue(kTrackInfoFontSize, 40);
    VisualPreferences::setValue(kHideLyricsPref, true);
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(), "kFadeInTimeOnPlayInMS = 100\r\n"
                          "kTrackInfoFontSize = 40\r\n"
                          "kHideLyricsPref = true\r\n");
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40);

    // 32 is the registered default of this key. The store compares with it and drops the line left
    // by the 40 above, while the two other lines stay.
    VisualPreferences::setValue(kTrackInfoFontSize, 32);
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(), "kFadeInTimeOnPlayInMS = 100\r\n"
                          "kHideLyricsPref = true\r\n");
}

TEST_F(VisualPreferencesTest, WritesEachTypeInItsOwnFormWithCRLFLineEnds) {
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kFadeOutTimeOnPauseInMS, -250);
    VisualPreferences::setValue(kTrackInfoDisplayItemsDelimiterCharacters, " - ");
    VisualPreferences::setValue(kTrackInfoFont, "");
    VisualPreferences::setValue(kTrackInfoFontColorRedFloat, 0.25f);
    VisualPreferences::setValue(kTrackInfoFontColorGreenFloat, 1.0f); // the default: not written
    // 12/255 is 0.0470588..., so this checks rounding to the sixth digit and not mere cutting,
    // which would end in 58.
    VisualPreferences::setValue(kCanvasBackgroundColorRed, 12.0f / 255.0f);
    VisualPreferences::setValue(kCheckForUpdate, false);
    VisualPreferences::storeValues();
    // The lines stand in the order of the registered list. The green value equals its default and
    // leaves no line, although it was set.
    EXPECT_EQ(readFile(), "kFadeOutTimeOnPauseInMS = -250\r\n"
                          "kTrackInfoDisplayItemsDelimiterCharacters = \" - \"\r\n"
                          "kTrackInfoFont = \"\"\r\n"
                          "kTrackInfoFontColorRedFloat = 0.250000\r\n"
                          "kCanvasBackgroundColorRed = 0.047059\r\n"
                          "kCheckForUpdate = false\r\n");
}

// Sets values of each type, stores them, clears memory and compares what comes back from the file
// alone.
TEST_F(VisualPreferencesTest, StoredValuesReadBackUnchangedInANewProcess) {
    struct Case {
        Key key;
        const char* value;
    };
    // Exactly the longest text allowed. With the name and the quotes around it the line is longer
    // than the value's limit, so a reader with a line buffer of that size would cut it.
    const std::string longest(VisualPreferences::kMaxCharValueLength, 'w');
    // Each value differs from its default, or it would not be written at all. The floats survive
    // six decimal digits unchanged, so their texts can be compared exactly. The fallback font has
    // quotes and an equals sign inside, which must not end the value or split the line again.
    const Case cases[] = {
        {{Kind::Int, kTrackInfoFontSize}, "40"},
        {{Kind::Int, kFadeInTimeOnResumeInMS}, "-7"},
        {{Kind::Float, kTrackInfoFontColorRedFloat}, "0.250000"},
        {{Kind::Float, kTrackLyricsFontColorBlueFloat}, "-0.500000"},
        {{Kind::Char, kTrackInfoFont}, " : "},
        {{Kind::Char, kTrackLyricsFont}, ""},
        {{Kind::Char, kFallbackSystemFont}, "say \"hi\" = 1"},
        {{Kind::Char, kCoverArtEffectPref}, longest.c_str()}, // its line is longer than 255 characters
        {{Kind::Bool, kHideLyricsPref}, "true"},
        {{Kind::Bool, kCheckForUpdate}, "false"},
    };
    VisualPreferences::setDefaultValues();
    for (const auto& c : cases) {
        switch (c.key.kind) {
        case Kind::Int:
            VisualPreferences::setValue(static_cast<PreferenceKeyInt>(c.key.key), std::stoi(c.value));
            break;
        case Kind::Float:
            VisualPreferences::setValue(static_cast<PreferenceKeyFloat>(c.key.key), std::stof(c.value));
            break;
        case Kind::Char:
            VisualPreferences::setValue(static_cast<PreferenceKeyChar>(c.key.key), c.value);
            break;
        case Kind::Bool:
            VisualPreferences::setValue(static_cast<PreferenceKeyBool>(c.key.key),
                                        std::string(c.value) == "true");
            break;
        }
    }
    VisualPreferences::storeValues();
    // The blanks inside the quotes belong to the value. Checking the bytes here separates a fault
    // in writing from one in reading.
    EXPECT_NE(readFile().find("kTrackInfoFont = \" : \"\r\n"), std::string::npos);
    EXPECT_NE(readFile().find("kTrackLyricsFont = \"\"\r\n"), std::string::npos);

    restart();
    for (const auto& c : cases) {
        // Starts true, the wrong answer, so the flag has to be set by the read.
        bool isDefault = true;
        EXPECT_EQ(valueText(c.key, &isDefault), c.value) << "key " << c.key.key;
        EXPECT_FALSE(isDefault) << "key " << c.key.key;
    }
}

TEST_F(VisualPreferencesTest, ReadsHandWrittenAndDamagedLinesWithoutLosingTheOthers) {
    // One file, the key to read from it and the answer expected. isDefault says whether the line
    // was rejected and the default served in its place.
    struct Case {
        const char* what;
        std::string file;
        Key key;
        const char* value;
        bool isDefault;
    };
    const std::string longName(200, 'n');
    // One character over the limit. Such a text is dropped whole, not cut to size.
    const std::string tooLongValue(VisualPreferences::kMaxCharValueLength + 1, 'v');
    // Shows how forgiving the reader is. Numbers out of range are held at the limit of their type:
    // 99999999999 gives 2147483647, and -1e999 gives the lowest float and not infinity. A bool is
    // true only for "true". A text needs its opening quote but not its closing one. A line that
    // gives no value leaves the default, and several rows check that the line after a bad one is
    // still read.
    const Case cases[] = {
        {"a bool line added by hand",
         "kHideLyricsPref = true\r\n",
         {Kind::Bool, kHideLyricsPref},
         "true",
         false},
        {"any other bool text is false",
         "kCheckForUpdate = yes\r\n",
         {Kind::Bool, kCheckForUpdate},
         "false",
         false},
        {"no line end at the end", "kTrackInfoFontSize = 40", {Kind::Int, kTrackInfoFontSize}, "40", false},
        {"LF line ends",
         "kHideLyricsPref = true\nkTrackInfoFontSize = 41\n",
         {Kind::Int, kTrackInfoFontSize},
         "41",
         false},
        {"no blanks around =", "kTrackInfoFontSize=42\r\n", {Kind::Int, kTrackInfoFontSize}, "42", false},
        {"no blank after = in a text",
         "kTrackInfoFont =\"Arial\"\r\n",
         {Kind::Char, kTrackInfoFont},
         "Arial",
         false},
        {"no closing quote", "kTrackInfoFont = \"Arial\r\n", {Kind::Char, kTrackInfoFont}, "Arial", false},
        {"a lone quote", "kTrackInfoFont = \"", {Kind::Char, kTrackInfoFont}, "", false},
        {"blanks after the closing quote",
         "kTrackInfoFont = \"Arial\"  \r\n",
         {Kind::Char, kTrackInfoFont},
         "Arial",
         false},
        {"text without quotes is no text",
         "kTrackInfoFont = Arial\r\n",
         {Kind::Char, kTrackInfoFont},
         "Verdana",
         true},
        {"the last of two lines wins",
         "kTrackInfoFont = \"A\"\r\nkTrackInfoFont = \"B\"\r\n",
         {Kind::Char, kTrackInfoFont},
         "B",
         false},
        {"a name longer than 127 characters",
         longName + " = 5\r\nkTrackInfoFontSize = 43\r\n",
         {Kind::Int, kTrackInfoFontSize},
         "43",
         false},
        {"a text longer than 255 characters",
         "kTrackInfoFont = \"" + tooLongValue + "\"\r\nkTrackLyricsFont = \"Arial\"\r\n",
         {Kind::Char, kTrackInfoFont},
         "Verdana",
         true},
        {"the line after a too long text",
         "kTrackInfoFont = \"" + tooLongValue + "\"\r\nkTrackLyricsFont = \"Arial\"\r\n",
         {Kind::Char, kTrackLyricsFont},
         "Arial",
         false},
        {"no = at all", "kTrackInfoFontSize 44\r\n", {Kind::Int, kTrackInfoFontSize}, "32", true},
        {"no value", "kTrackInfoFontSize = \r\n", {Kind::Int, kTrackInfoFontSize}, "32", true},
        {"a NUL inside an earlier line",
         std::string("kTrackLyricsFont = \"A") + '\0' + "B\"\r\nkTrackInfoFontSize = 45\r\n",
         {Kind::Int, kTrackInfoFontSize},
         "45",
         false},
        {"a byte order mark",
         "\xEF\xBB\xBFkTrackInfoFontSize = 46\r\n",
         {Kind::Int, kTrackInfoFontSize},
         "46",
         false},
        {"an int beyond 32 bits",
         "kTrackInfoFontSize = 99999999999\r\n",
         {Kind::Int, kTrackInfoFontSize},
         "2147483647",
         false},
        {"a float without a point",
         "kCanvasBackgroundColorRed = 1\r\n",
         {Kind::Float, kCanvasBackgroundColorRed},
         "1.000000",
         false},
        {"a float beyond its range",
         "kCanvasBackgroundColorRed = -1e999\r\n",
         {Kind::Float, kCanvasBackgroundColorRed},
         "-340282346638528859811704183484516925440.000000",
         false},
    };
    for (const auto& c : cases) {
        // The file is written only after the defaults are registered, so the read inside
        // valueText() has to fetch it.
        restart();
        writeFile(c.file);
        // Starts as the opposite of the expected answer, so a read that leaves the flag untouched
        // fails in either case.
        bool isDefault = !c.isDefault;
        EXPECT_EQ(valueText(c.key, &isDefault), c.value) << c.what;
        EXPECT_EQ(isDefault, c.isDefault) << c.what;
    }
}

TEST_F(VisualPreferencesTest, AFileLongerThanTheReadLimitIsNotReadAsAValueCutInTheMiddle) {
    // The limit lies inside the font line: its cut start must not be taken for the font.
    const size_t limit = 1024 * 1024;
    std::string contents = "kTrackInfoFontSize = 40\r\n";
    // The name takes 14 characters, " = " 3, the quote 1 and "Ari" 3, together 21. Since a text
    // without its closing quote is accepted elsewhere, the cut line would pass as the font "Ari"
    // if the reader did not drop it.
    padWithCommentsTo(contents, limit - 21); // the cut falls after "kTrackInfoFont = \"Ari"
    contents += "kTrackInfoFont = \"Arial Narrow\"\r\n";
    // Makes sure the file really passes the limit, without which the test would say nothing.
    ASSERT_GT(contents.size(), limit);
    writeFile(contents);
    VisualPreferences::setDefaultValues();
    bool isDefault = false;
    EXPECT_EQ(valueText({Kind::Char, kTrackInfoFont}, &isDefault), "Verdana");
    EXPECT_TRUE(isDefault);
    // Lines that lie wholly before the cut still count, so a file too long loses only its end.
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40);
}

TEST_F(VisualPreferencesTest, AFileLongerThan4096BytesIsReadAndRewrittenWhole) {
    std::string contents;
    // The font line starts at byte 4075 and its text after the 18 characters of name, blanks and
    // quote, at 4093. "Narrow" then starts at 4099, so the value lies across 4096.
    padWithCommentsTo(contents, 4075);
    contents += "kTrackInfoFont = \"Arial Narrow\"\r\n"; // across byte 4096
    contents += "kHideLyricsPref = true\r\n";
    // These two checks guard the arithmetic above: a changed name or padding would move the value
    // off the boundary without any other sign.
    ASSERT_LT(contents.find("Arial"), 4096u);
    ASSERT_GT(contents.find("Narrow"), 4096u);
    writeFile(contents);

    VisualPreferences::setDefaultValues();
    EXPECT_EQ(valueText({Kind::Char, kTrackInfoFont}), "Arial Narrow");
    EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref));
    // Nothing was set, yet the store rewrites the file from the keys it finds there. The padding
    // lines hold no preference and are gone afterwards.
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(), "kTrackInfoFont = \"Arial Narrow\"\r\nkHideLyricsPref = true\r\n");
}

// A file written before the switch for time tags existed follows them; turned off, the switch is one line.
TEST_F(VisualPreferencesTest, AnOlderFileFollowsTheTimeTagsAndTurningThemOffWritesOneLine) {
    // Has no line for the switch, so its value must come from the registered default, true.
    writeFile("kHideLyricsPref = true\r\nkTrackLyricsFontSize = 20\r\n");
    VisualPreferences::setDefaultValues();
    bool isDefault = false;
    EXPECT_TRUE(VisualPreferences::getValue(kFollowLyricsTimeTagsPref, &isDefault));
    EXPECT_TRUE(isDefault);
    VisualPreferences::setValue(kFollowLyricsTimeTagsPref, false);
    VisualPreferences::storeValues();
    // The two older lines change places because a store writes in list order, where the lyrics
    // font size comes before the hide switch.
    EXPECT_EQ(readFile(),
              "kTrackLyricsFontSize = 20\r\nkHideLyricsPref = true\r\nkFollowLyricsTimeTagsPref = false\r\n");
    restart();
    EXPECT_FALSE(VisualPreferences::getValue(kFollowLyricsTimeTagsPref));
}

TEST_F(VisualPreferencesTest, FileLinesOfKeysOnlyKnownByTheirDefaultSurviveAStore) {
    // Neither key is read or set in this test, so memory knows only their defaults. The last line
    // has no "=" and therefore nothing to keep.
    writeFile("kHideLyricsPref = true\r\nkTrackLyricsFontSize = 20\r\njust some words\r\n");
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kFadeInTimeOnPlayInMS, 100);
    // A store has to merge: it takes keys it holds no value for from the file. Writing only what
    // is in memory would lose the two lines here.
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(),
              "kFadeInTimeOnPlayInMS = 100\r\nkTrackLyricsFontSize = 20\r\nkHideLyricsPref = true\r\n");
    // Confirms that the kept line is still readable, not just present as bytes.
    restart();
    EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref));
}

TEST_F(VisualPreferencesTest, AValueInMemoryWinsOverTheFileAtAStore) {
    // The key has three different values here: 32 as default, 20 in the file and 50 in memory. The
    // store may let the file fill gaps only.
    writeFile("kTrackInfoFontSize = 20\r\n");
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kTrackInfoFontSize, 50);
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(), "kTrackInfoFontSize = 50\r\n");
}

TEST_F(VisualPreferencesTest, ASetValueIsServedOnlyOnceStoredOrFoundInTheFile) {
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kTrackInfoFontSize, 40);
    bool isDefault = false;
    // setValue() alone does not change what readers get: with no file and no store the answer is
    // still the default 32, and it is flagged as such. storeValues() is the step that puts the 40
    // into effect.
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize, &isDefault), 32);
    EXPECT_TRUE(isDefault);
    VisualPreferences::storeValues();
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize, &isDefault), 40);
    EXPECT_FALSE(isDefault);
}

TEST_F(VisualPreferencesTest, AnUnknownNameComesBackAsTheUnknownKeyAndIsLogged) {
    // The last unknown line of a type wins.
    writeFile("kZeroPref = 0\r\n"
              "kMysteryPref = 17\r\n"
              "kMysteryText = \"abc\"\r\n"
              "kMysteryFloat = 0.5\r\n"
              "kMysterySwitch = true\r\n");
    VisualPreferences::setDefaultValues();
    // Starts before the store because nothing has read the file yet. The unknown names are logged
    // while the store reads it.
    LogCapture capture;
    VisualPreferences::storeValues();
    // The original names are lost, only the values stay. Int, char and float share one name for
    // their unknown keys and are told apart by the value's form, while the bool has a name of its
    // own.
    EXPECT_EQ(readFile(), "kUnknownPref = 17\r\n"
                          "kUnknownPref = \"abc\"\r\n"
                          "kUnknownPref = 0.500000\r\n"
                          "kUnknownPrefBool = true\r\n");
    // Where log lines cannot be captured, the file's bytes are the only evidence.
    if (LogCapture::isAvailable()) {
        EXPECT_TRUE(loggedLineStartingWith(capture, "unknown PreferenceKeyStr kMysteryPref in file: "
                                                    "..\\..\\source\\VisualPreferences (line: "));
        EXPECT_TRUE(loggedLineStartingWith(capture, "unknown PreferenceKeyStr kMysteryText in file: "));
    }
    // The unknown keys' own lines keep coming back.
    restart();
    // A second pass must give the same bytes. If the unknown names were dropped when read back,
    // the file would shrink with each store.
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(), "kUnknownPref = 17\r\n"
                          "kUnknownPref = \"abc\"\r\n"
                          "kUnknownPref = 0.500000\r\n"
                          "kUnknownPrefBool = true\r\n");
}

TEST_F(VisualPreferencesTest, RefusesTextsThatDoNotFitALineOfTheFile) {
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kTrackInfoFont, "Arial");
    VisualPreferences::storeValues();
    LogCapture capture;
    // One character more than the longest text that may be set.
    const std::string tooLong(VisualPreferences::kMaxCharValueLength + 1, 'x');
    VisualPreferences::setValue(kTrackInfoFont, tooLong.c_str());
    // A line break would end the line early and leave the rest as a line of its own, which the
    // reader could not put back together.
    VisualPreferences::setValue(kTrackInfoFont, "two\r\nlines");
    VisualPreferences::storeValues();
    // A refused value leaves the earlier one in place: it neither clears the font nor brings the
    // default back.
    EXPECT_EQ(valueText({Kind::Char, kTrackInfoFont}), "Arial");
    EXPECT_EQ(readFile(), "kTrackInfoFont = \"Arial\"\r\n");
    if (LogCapture::isAvailable()) {
        // Only the first line is compared, since the text with the line break is refused after it
        // and may log something of its own.
        const auto texts = capture.texts();
        ASSERT_GE(texts.size(), 1u);
        EXPECT_EQ(texts[0], "pref char value too long");
    }
}

TEST_F(VisualPreferencesTest, KeyNamesConvertBothWays) {
    struct Case {
        Key key;
        const char* name;
    };
    // Built from kDefaults, so a key added there is checked for its name in both directions
    // without further work.
    std::vector<Case> cases;
    for (const auto& row : kDefaults) {
        cases.push_back({row.key, row.name});
    }
    for (const auto& c : cases) {
        // Filled beforehand so that a conversion which writes nothing fails the comparison below.
        char buffer[128] = "garbage";
        switch (c.key.kind) {
        case Kind::Int:
            VisualPreferences::convertPreferenceKeyToString(static_cast<PreferenceKeyInt>(c.key.key), buffer);
            // Names are looked up within one family, so the function has to match the kind: a name
            // from another family would give key 0.
            EXPECT_EQ(VisualPreferences::convertPreferenceKeyIntStringToKey(c.name), c.key.key);
            break;
        case Kind::Float:
            VisualPreferences::convertPreferenceKeyToString(static_cast<PreferenceKeyFloat>(c.key.key),
                                                            buffer);
            EXPECT_EQ(VisualPreferences::convertPreferenceKeyFloatStringToKey(c.name), c.key.key);
            break;
        case Kind::Char:
            VisualPreferences::convertPreferenceKeyToString(static_cast<PreferenceKeyChar>(c.key.key),
                                                            buffer);
            EXPECT_EQ(VisualPreferences::convertPreferenceKeyCharStringToKey(c.name), c.key.key);
            break;
        case Kind::Bool:
            VisualPreferences::convertPreferenceKeyToString(static_cast<PreferenceKeyBool>(c.key.key),
                                                            buffer);
            EXPECT_EQ(VisualPreferences::convertPreferenceKeyBoolStringToKey(c.name), c.key.key);
            break;
        }
        // Stands after the switch, since the name is expected in the same buffer whichever family
        // wrote it.
        EXPECT_STREQ(buffer, c.name);
    }
}

TEST_F(VisualPreferencesTest, UnhandledKeysAndUnknownNamesAreLoggedAndMappedToTheUnknownKey) {
    struct Case {
        const char* what;
        // Wraps the call so that conversions in both directions, and of different key types, fit
        // one table. Keys come back as decimal text, "0" for an unknown name.
        std::function<std::string()> convert;
        const char* result;
        const char* logStart; // nullptr: no line
    };
    // Generic because the type of the key picks the overload. The prefilled buffer shows if
    // nothing was written.
    const auto keyToName = [](auto key) {
        char buffer[128] = "garbage";
        VisualPreferences::convertPreferenceKeyToString(key, buffer);
        return std::string(buffer);
    };
    // The bool family differs at 0: its unknown key has a name of its own and logs nothing, while
    // 7 falls back to the shared name with a log line. That shared name in turn is unknown among
    // the bool names, as the last row shows.
    const Case cases[] = {
        {"int key 0", [&] { return keyToName(kUnknownPrefInt); }, "kUnknownPref",
         "unhandled PreferenceKey 0 in file: "},
        {"int key 99", [&] { return keyToName(static_cast<PreferenceKeyInt>(99)); }, "kUnknownPref",
         "unhandled PreferenceKey 99 in file: "},
        {"float key 0", [&] { return keyToName(kUnknownPrefFloat); }, "kUnknownPref",
         "unhandled PreferenceKey 0 in file: "},
        {"char key -1", [&] { return keyToName(static_cast<PreferenceKeyChar>(-1)); }, "kUnknownPref",
         "unhandled PreferenceKey -1 in file: "},
        {"bool key 0", [&] { return keyToName(kUnknownPrefBool); }, "kUnknownPrefBool", nullptr},
        {"bool key 7", [&] { return keyToName(static_cast<PreferenceKeyBool>(7)); }, "kUnknownPref",
         "unhandled PreferenceKey 7 in file: "},
        {"unknown int name",
         [] { return std::to_string(VisualPreferences::convertPreferenceKeyIntStringToKey("kNoSuchPref")); },
         "0", "unknown PreferenceKeyStr kNoSuchPref in file: "},
        {"names compare case-sensitively",
         [] {
             return std::to_string(VisualPreferences::convertPreferenceKeyIntStringToKey("kpreferencepane"));
         },
         "0", "unknown PreferenceKeyStr kpreferencepane in file: "},
        {"a name of another family",
         [] {
             return std::to_string(VisualPreferences::convertPreferenceKeyFloatStringToKey("kTrackInfoFont"));
         },
         "0", "unknown PreferenceKeyStr kTrackInfoFont in file: "},
        {"unknown char name",
         [] { return std::to_string(VisualPreferences::convertPreferenceKeyCharStringToKey("")); }, "0",
         "unknown PreferenceKeyStr  in file: "},
        {"unknown bool name",
         [] {
             return std::to_string(VisualPreferences::convertPreferenceKeyBoolStringToKey("kUnknownPref"));
         },
         "0", "unknown PreferenceKeyStr kUnknownPref in file: "},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the count below takes in this conversion's lines
        // alone.
        LogCapture capture;
        EXPECT_EQ(c.convert(), c.result) << c.what;
        if (!LogCapture::isAvailable()) {
            continue;
        }
        const auto texts = capture.texts();
        // No line at all is expected here, which a search for a text could not show.
        if (c.logStart == nullptr) {
            EXPECT_TRUE(texts.empty()) << c.what;
            continue;
        }
        // Also makes the access to the first text valid. A second line for the same call would
        // count as a failure.
        ASSERT_EQ(texts.size(), 1u) << c.what;
        // rfind from position 0 can match only at the start, so this tests a prefix. The source
        // line number further on may change freely.
        EXPECT_EQ(texts[0].rfind(c.logStart, 0), 0u) << c.what << ": " << texts[0];
        EXPECT_NE(texts[0].find("..\\..\\source\\VisualPreferences (line: "), std::string::npos) << c.what;
        EXPECT_EQ(texts[0].substr(texts[0].size() - 2), "])") << c.what;
    }
}

// The defaults are left unregistered on purpose. After the fixture's dispose() the list is empty,
// so each lookup fails.
TEST_F(VisualPreferencesTest, AMissingDefaultIsLoggedWithTheKeysNameAndReadsAsCleared) {
    struct Case {
        Key key;
        const char* value;
        const char* log;
    };
    const Case cases[] = {
        {{Kind::Int, kTrackInfoFontSize}, "0", "Default Preference Int not found: kTrackInfoFontSize"},
        {{Kind::Float, kCanvasBackgroundColorAlpha},
         "0.000000",
         "Default Preference Float not found: kCanvasBackgroundColorAlpha"},
        {{Kind::Char, kTrackInfoFont}, "", "Default Preference Char not found: kTrackInfoFont"},
        {{Kind::Bool, kCheckForUpdate}, "false", "Default Preference Bool not found: kCheckForUpdate"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        // Starts true so that the failed lookup has to clear it.
        bool found = true;
        EXPECT_EQ(defaultText(c.key, found), c.value) << c.log;
        EXPECT_FALSE(found) << c.log;
        if (LogCapture::isAvailable()) {
            // Compared before valueText() runs, so lines logged by that second lookup do not
            // count.
            EXPECT_EQ(capture.texts(), std::vector<std::string>{c.log});
        }
        bool isDefault = true;
        EXPECT_EQ(valueText(c.key, &isDefault), c.value) << c.log;
        // The cleared value is not passed off as a default: with none registered the flag must be
        // false even though nothing is stored either.
        EXPECT_FALSE(isDefault) << c.log;
    }
}

TEST_F(VisualPreferencesTest, ReadsOfKeysAbsentFromAnUnchangedFileOpenItOnceAndSeeTheNextEdit) {
    writeFile("kHideLyricsPref = true\r\n");
    VisualPreferences::setDefaultValues();
    // The counter keeps running over the life of the process, so only differences mean anything.
    const uint32_t before = VisualPreferencesStorage::getOpenCount();
    // A key that is not in the file is the costly case: each read has to find out that it is still
    // absent. A hundred reads may not open an unchanged file a hundred times.
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnPlayInMS), 5000);
    }
    // None is allowed as well as one, since the defaults' registration may already have read the
    // file.
    EXPECT_LE(VisualPreferencesStorage::getOpenCount() - before, 1u);

    // One line longer than before, so the change shows in the file's size even if both writes
    // carry the same time.
    writeFile("kHideLyricsPref = true\r\nkFadeInTimeOnPlayInMS = 300\r\n");
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnResumeInMS), 2000);
    // The key was answered with its default 5000 above. That answer must not be remembered once
    // the file has changed.
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnPlayInMS), 300);

    // An edit of the same size, later in time.
    const auto written = fs::last_write_time(file);
    writeFile("kHideLyricsPref = true\r\nkFadeInTimeOnResumeInMS = 3\r\n");
    ASSERT_EQ(fs::file_size(file), 53u);
    // Set by hand because two quick writes can get the same time on a file system with coarse
    // stamps. Two seconds are enough to tell them apart.
    fs::last_write_time(file, written + std::chrono::seconds(2));
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnResumeInMS), 3);
}

TEST_F(VisualPreferencesTest, ReadsAfterAStoreSeeTheStoredFile) {
    writeFile("kHideLyricsPref = true\r\n");
    VisualPreferences::setDefaultValues();
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnPlayInMS), 5000);
    VisualPreferences::setValue(kFadeInTimeOnPlayInMS, 700);
    VisualPreferences::storeValues();
    // Taken after the store, whose own opening of the file must not count.
    const uint32_t before = VisualPreferencesStorage::getOpenCount();
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnResumeInMS), 2000);
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnResumeInMS), 2000);
    // Exactly one: the first read has to open the file because the store changed it, and the
    // second must be answered from what that read found.
    EXPECT_EQ(VisualPreferencesStorage::getOpenCount() - before, 1u);
    EXPECT_EQ(VisualPreferences::getValue(kFadeInTimeOnPlayInMS), 700);
}

TEST_F(VisualPreferencesTest, AReadOnlyFileIsLeftAloneAndTheChangeStaysInMemoryUntilItCanBeStored) {
    const std::string before = "kTrackInfoFontSize = 40\r\n";
    writeFile(before);
    // Replaces the whole mode, so no write permission is left for anyone.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kHideLyricsPref, true);
    LogCapture capture;
    VisualPreferences::storeValues();
    EXPECT_EQ(readFile(), before);
    // The mode is compared too, so a store that makes the file writable or puts a new one in its
    // place does not pass.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The failure is kept as text for a caller to show, next to the longer log line.
    EXPECT_EQ(VisualPreferences::getStoreFailure(), file.string() + " is read-only");
    if (LogCapture::isAvailable()) {
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{"Prefs file " + file.string() +
                                           " is read-only; the prefs are not stored and stay in "
                                           "memory"});
    }
    // The show goes on with the change.
    EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref));
    // The file's own value is still served beside the change that could not be written, so the
    // failed store has cost neither.
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40);

    // Writable again: the next store writes what was kept, and what it stores now.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    VisualPreferences::setValue(kHideCoverArtPref, true);
    VisualPreferences::storeValues();
    // The cover art line comes before the older lyrics change because the order is that of the
    // list, not of the calls.
    EXPECT_EQ(readFile(),
              "kTrackInfoFontSize = 40\r\nkHideCoverArtPref = true\r\nkHideLyricsPref = true\r\n");
    // A store that succeeds clears the earlier failure.
    EXPECT_EQ(VisualPreferences::getStoreFailure(), "");
}

TEST_F(VisualPreferencesTest, ValuesThatCouldNotBeStoredAreStoredAtCleanUpWhenTheyCanBe) {
    writeFile("kTrackInfoFontSize = 40\r\n");
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kHideLyricsPref, true);
    VisualPreferences::storeValues();
    // Has to hold before going on: had the store written the change already, the line found after
    // dispose() would prove nothing about it.
    ASSERT_EQ(readFile(), "kTrackInfoFontSize = 40\r\n");
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    // Called with no further set or store, so the line must come from values kept since the failed
    // attempt.
    VisualPreferences::dispose();
    EXPECT_EQ(readFile(), "kTrackInfoFontSize = 40\r\nkHideLyricsPref = true\r\n");
}

TEST_F(VisualPreferencesTest, UTF16WithAByteOrderMarkIsReadAsTextAndStoredWithEveryKey) {
    // As Notepad's "Unicode" saves: a byte order mark, then UTF-16 of the lines.
    const std::u16string text = u"kTrackInfoFontSize = 40\r\nkTrackLyricsFont = \"D\u00e9j\u00e0 Vu\"\r\n"
                                u"kHideCoverArtPref = true\r\n";
    struct Case {
        const char* what;
        bool bigEndian;
    };
    for (const Case& c : {Case{"little-endian", false}, Case{"big-endian", true}}) {
        // The mark tells the byte order: FE FF has the high byte first, FF FE the low one.
        std::string bytes = c.bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            // Splits each unit into two bytes. For "k", 0x006B, the high byte is 00 and the low
            // one 6B, so the little-endian file has 6B 00. These zero bytes would break a reader
            // that took the file for plain bytes.
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xff);
            bytes += c.bigEndian ? std::string{high, low} : std::string{low, high};
        }
        writeFile(bytes);
        // The second round starts with the first one's values in memory. They have to go, or they
        // would answer in place of the big-endian file.
        restart();
        LogCapture capture;
        EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40) << c.what;
        // The accented letters come back as UTF-8: U+00E9 is the two bytes C3 A9 and U+00E0 is C3
        // A0.
        EXPECT_EQ(valueText({Kind::Char, kTrackLyricsFont}), "D\xC3\xA9j\xC3\xA0 Vu") << c.what;
        EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref)) << c.what;
        if (LogCapture::isAvailable()) {
            EXPECT_TRUE(loggedLineStartingWith(capture, "Prefs file " + file.string() + " is UTF-16 text"))
                << c.what;
        }
        VisualPreferences::setValue(kHideLyricsPref, true);
        VisualPreferences::storeValues();
        // The store leaves UTF-8 without a mark. The keys read from the old form stay beside the
        // new one, so changing one value converts the file without losing the others.
        EXPECT_EQ(readFile(), "kTrackInfoFontSize = 40\r\nkTrackLyricsFont = \"D\xC3\xA9j\xC3\xA0 Vu\"\r\n"
                              "kHideCoverArtPref = true\r\nkHideLyricsPref = true\r\n")
            << c.what;
    }
}

TEST_F(VisualPreferencesTest, AFileCutAtTheReadLimitIsNotStoredOverSoTheKeysAfterTheCutStay) {
    // A line of a megabyte, and keys after it that the reader never reaches.
    const std::string contents = "kTrackInfoFontSize = 40\r\n#" + std::string(1024 * 1024, 'x') +
                                 "\r\nkHideCoverArtPref = true\r\nkTrackLyricsFontSize = 20\r\n";
    writeFile(contents);
    VisualPreferences::setDefaultValues();
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40);
    VisualPreferences::setValue(kHideLyricsPref, true);
    LogCapture capture;
    VisualPreferences::storeValues();
    // Compared by hand and not with EXPECT_EQ, which would print both megabytes on a failure.
    EXPECT_TRUE(readFile() == contents) << "the file is as it was";
    EXPECT_EQ(VisualPreferences::getStoreFailure(), file.string() + " is longer than 1048576 bytes");
    if (LogCapture::isAvailable()) {
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{"Prefs file " + file.string() +
                                           " is longer than 1048576 bytes; it is not stored over, "
                                           "and the prefs stay in memory"});
    }
    // The store was refused for the file only. The running program still gets the new value.
    EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref));
}

TEST_F(VisualPreferencesTest, AFolderInThePlaceOfTheFileIsLoggedAndLeftAsItIs) {
    // Makes a folder with the file's name, so the path exists but cannot be read or written as a
    // file.
    fs::create_directories(file);
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kHideLyricsPref, true);
    LogCapture capture;
    VisualPreferences::storeValues();
    EXPECT_TRUE(fs::is_directory(file));
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_EQ(capture.texts()[0],
                  "Prefs file " + file.string() +
                      " is not a regular file; the prefs are not stored there and stay in memory");
    }
    // The folder itself is the one entry. A helper file left by the failed store would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no new file is left behind";
    EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref));
}

#if !defined(_WIN32)
// What is in the file's place, by the kind lstat tells, and which one it is.
std::string kindAt(const fs::path& path) {
    struct stat status {};
    // lstat looks at a link itself where stat would follow it. Any error counts as nothing there.
    if (lstat(path.c_str(), &status) != 0) {
        return "nothing";
    }
    const char* kind = S_ISREG(status.st_mode)    ? "file"
                       : S_ISDIR(status.st_mode)  ? "folder"
                       : S_ISFIFO(status.st_mode) ? "pipe"
                       : S_ISSOCK(status.st_mode) ? "socket"
                       : S_ISLNK(status.st_mode)  ? "link"
                                                  : "other";
    // The inode number is added so that an object replaced by another of the same kind shows as a
    // change.
    return std::string(kind) + " " + std::to_string(status.st_ino);
}

TEST_F(VisualPreferencesTest, WhatIsNotARegularFileIsNeverOpenedForWritingNorReplaced) {
    // A pipe made here stands in for a device: both are opened without waiting, never written.
    struct Case {
        const char* what;
        // Puts the object at the first path. The second is for the cases that need a target
        // outside the preferences folder; the others ignore it.
        std::function<void(const fs::path& file, const fs::path& elsewhere)> make;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
        {"a pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
        {"a socket",
         [](const fs::path& at, const fs::path&) {
             // bind() creates the socket's entry in the file system, and closing the descriptor
             // leaves that entry in place, which is all the case needs.
             const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Strictly shorter, so that the ending NUL copied by strcpy below still fits.
             ASSERT_LT(at.string().size(), sizeof(address.sun_path));
             std::strcpy(address.sun_path, at.c_str());
             ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
             close(listener);
         }},
        {"a link to a pipe, as to a device",
         [](const fs::path& at, const fs::path& elsewhere) {
             ASSERT_EQ(mkfifo(elsewhere.c_str(), 0644), 0);
             fs::create_symlink(elsewhere, at);
         }},
        {"a link to a folder",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_directory(elsewhere);
             fs::create_symlink(elsewhere, at);
         }},
        {"a link to nothing",
         [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); }},
    };
    // Short paths: a socket's path has a limit of about a hundred bytes.
    const fs::path shortFolder = uniqueTestFolder("dz-");
    // Replaces the fixture's folder for this test, so the fixture's file path does not apply here
    // and place is used instead.
    VisualPreferencesStorage::setFolderOverride(shortFolder.string());
    const fs::path place = shortFolder / "Vizizidud" / "Dararizud" / "Preferences.txt";
    const fs::path elsewhere = shortFolder / "target";
    for (const Case& c : cases) {
        // Removes the object of the round before, whatever its kind, so that the next one can be
        // made under the same name.
        fs::remove_all(shortFolder);
        fs::create_directories(place.parent_path());
        c.make(place, elsewhere);
        const std::string placeBefore = kindAt(place);
        // Reads "nothing" where a case makes no target. For the link to nothing the later
        // comparison shows that the store did not create the file the link names.
        const std::string elsewhereBefore = kindAt(elsewhere);
        // Stands before the capture starts: the change kept from the round before may be tried
        // once more by dispose(), and its log line would otherwise be counted below.
        restart();
        VisualPreferences::setValue(kHideLyricsPref, true);
        LogCapture capture;
        VisualPreferences::storeValues();
        EXPECT_EQ(kindAt(place), placeBefore) << c.what;
        EXPECT_EQ(kindAt(elsewhere), elsewhereBefore) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(place.parent_path()), fs::directory_iterator()), 1)
            << c.what << ": no new file beside it";
        EXPECT_EQ(VisualPreferences::getStoreFailure(), place.string() + " is not a regular file") << c.what;
        if (LogCapture::isAvailable()) {
            EXPECT_EQ(
                capture.texts(),
                std::vector<std::string>{"Prefs file " + place.string() +
                                         " is not a regular file; the prefs are not stored there and stay "
                                         "in memory"})
                << c.what;
        }
        // The show has the change; reading (which never waits on the pipe) finds nothing else.
        EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref)) << c.what;
        EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 32) << c.what;
    }
    // Has to come before the folder is removed, as it may still try to store the last round's
    // change.
    VisualPreferences::dispose();
    fs::remove_all(shortFolder);
}

TEST_F(VisualPreferencesTest, ALinkToARegularFileIsWrittenThroughAndTheTargetKeepsItsMode) {
    const fs::path target = folder / "dotfiles" / "Preferences.txt";
    fs::create_directories(target.parent_path());
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is in the target before
    // its mode is changed.
    std::ofstream(target, std::ios::binary) << "kTrackInfoFontSize = 40\r\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, file);
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kHideLyricsPref, true);
    VisualPreferences::storeValues();
    // A new file moved onto the link's own path would replace the link. It must stay, with the new
    // contents reached through it.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readFile(), "kTrackInfoFontSize = 40\r\nkHideLyricsPref = true\r\n");
    // Read and write for the owner only, as set above. A new file with the usual mode would open
    // the preferences to other users.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Work files could also be left beside the target and not beside the link, so the target's
    // folder is counted.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

// Several writers at once, each a process of its own, starting together: the plug-in's (each a key
// of its own) and the host's own writer (the effect). No key is lost, none of the file's own either.
TEST_F(VisualPreferencesTest, WritersAtOnceInProcessesOfTheirOwnLoseNoKey) {
    // One key for each plug-in writer. Seven are enough for the largest round of eight, whose last
    // writer is the host.
    const PreferenceKeyFloat keys[] = {kTrackInfoFontColorRedFloat,     kTrackInfoFontColorGreenFloat,
                                       kTrackInfoFontColorBlueFloat,    kTrackLyricsFontColorRedFloat,
                                       kTrackLyricsFontColorGreenFloat, kTrackLyricsFontColorBlueFloat,
                                       kCanvasBackgroundColorRed};
    for (int writers : {2, 4, 8}) {
        for (int round = 0; round < 5; ++round) {
            // Two keys that no writer touches. A writer that stored only its own key would lose
            // them.
            writeFile("kTrackInfoFontSize = 40\r\nkHideCoverArtPref = true\r\n");
            // Serves as the starting gate: the children wait in read() until the parent closes the
            // writing end.
            int start[2];
            ASSERT_EQ(pipe(start), 0);
            std::vector<pid_t> children;
            for (int writer = 0; writer < writers; ++writer) {
                const pid_t child = fork();
                if (child == 0) {
                    // Each child has to close its copy of the writing end, since read() reports
                    // the end only when no copy is open. Otherwise the child would wait for
                    // itself.
                    close(start[1]);
                    char go = 0;
                    (void)read(start[0], &go, 1);
                    // The last child writes the effect through the host's code, so two different
                    // implementations have to respect each other's changes.
                    if (writer == writers - 1) {
                        // The host finds the folder as the plug-in does without the tests' override.
                        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
                        std::string error;
                        // _exit ends the child without running the fixture's clean-up, which would
                        // delete the folder under the other writers.
                        _exit(DararizudHost::PluginPreferences::setText("kCoverArtEffectPref", "Flag", error)
                                  ? 0
                                  : 1);
                    }
                    // Clears the state copied from the parent by fork, so the child starts like a
                    // process of its own.
                    restart();
                    VisualPreferences::setValue(keys[writer], 0.25f);
                    VisualPreferences::storeValues();
                    // Checks cannot be reported from the child, so its exit status tells whether
                    // the store failed.
                    _exit(VisualPreferences::getStoreFailure().empty() ? 0 : 1);
                }
                children.push_back(child);
            }
            close(start[0]);
            close(start[1]); // all of them go
            for (pid_t child : children) {
                int status = 0;
                // All children are waited for before the file is read, so the checks below see the
                // final contents.
                waitpid(child, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writers << " writers";
            }
            // The parent wrote nothing itself. Clearing its memory makes the checks below read
            // what the children left.
            restart();
            const std::string after = readFile();
            EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40) << after;
            EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref)) << after;
            EXPECT_EQ(valueText({Kind::Char, kCoverArtEffectPref}), "Flag") << after;
            // Stops one short of the count, since the last writer was the host and its key is
            // checked above.
            for (int writer = 0; writer + 1 < writers; ++writer) {
                // 0.25 is exact both as a float and in six digits, so plain equality holds. The
                // defaults of these keys are 1 or 0, so it cannot be mistaken for one of them.
                EXPECT_EQ(VisualPreferences::getValue(keys[writer]), 0.25f)
                    << writers << " writers, round " << round << ": " << after;
            }
            // Nothing used for the exchange between writers may stay in the folder once they are
            // done.
            EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
        }
    }
}

// Saving that fails for want of room or of a writable folder: the file keeps what it held, the show
// the change, and the next store after the fault is gone writes everything.
TEST_F(VisualPreferencesTest, AFullDiskOrAReadOnlyFolderKeepsTheOldFileAndTheChangeUntilTheNextStore) {
    struct Case {
        const char* what;
        const char* reason;
    };
    const Case cases[] = {{"a full disk", "No space left on device"},
                          {"a read-only folder", "Read-only file system"}};
    for (const Case& c : cases) {
        // Picks the kind of fault for the code below, so the text has to match the first row's
        // name exactly.
        const bool full = std::string(c.what) == "a full disk";
        const fs::path settings = folder / "Vizizidud";
        // The folder must exist before the child can mount something on it.
        fs::create_directories(settings);
        // The work runs in a child process and its findings come back as one text, which the
        // parent takes apart or compares.
        const ChildRun run = runInChild([&]() -> std::string {
            const std::string why = mountPrivateFolder(settings.string(), 64);
            // A system that does not allow the mount is no failure of the preferences, so the
            // child reports a skip with the reason.
            if (!why.empty()) {
                return "skip " + why;
            }
            // Written before the fault is brought about, so there is an old file whose contents
            // can be lost.
            writeFile("kTrackInfoFontSize = 40\r\n");
            restart();
            VisualPreferences::setValue(kHideLyricsPref, true);
            const fs::path filler = settings / "filler";
            if (full) {
                std::ofstream stream(filler, std::ios::binary);
                const std::string block(4096, 'x');
                // Writes blocks until the stream fails, which uses up the room whatever its size.
                while (stream.write(block.data(), block.size())) {
                }
            } else if (!remountPrivateFolder(settings.string(), true)) {
                return "skip no read-only remount";
            }
            VisualPreferences::storeValues();
            // Gathers three facts at the moment of the fault: the file's bytes, the recorded
            // reason and the value readers get.
            std::string report = "file " + readFile() + "|failure " + VisualPreferences::getStoreFailure() +
                                 "|show " +
                                 (VisualPreferences::getValue(kHideLyricsPref) ? "true" : "false") + "|";
            if (full) {
                // Takes the fault away by freeing the room, or by making the folder writable again
                // in the other case.
                fs::remove(filler);
            } else {
                remountPrivateFolder(settings.string(), false);
            }
            // A second change goes in after the fault. The next store must write it together with
            // the one kept from before.
            VisualPreferences::setValue(kHideCoverArtPref, true);
            VisualPreferences::storeValues();
            report += "after " + readFile() + "|failure " + VisualPreferences::getStoreFailure();
            // Done inside the child, where the mounted folder is still the one that was written
            // to.
            VisualPreferences::dispose();
            return report;
        });
        ASSERT_TRUE(run.ended) << c.what;
        // Skips the whole test, not just this case, when the child could not set up its folder.
        if (run.output.rfind("skip ", 0) == 0) {
            GTEST_SKIP() << run.output;
        }
        const std::string kept = file.string();
        // The message depends on where the store stopped: the full disk fails while writing, the
        // read-only folder already when a new file is to be made. The rest is the same for both,
        // and the empty end shows that the second store cleared the failure.
        EXPECT_EQ(run.output, "file kTrackInfoFontSize = 40\r\n|failure " +
                                  (full ? kept + " could not be written ("
                                        : "no new file could be made beside " + kept + " (") +
                                  c.reason +
                                  ")|show true|after kTrackInfoFontSize = 40\r\nkHideCoverArtPref = "
                                  "true\r\nkHideLyricsPref = true\r\n|failure ")
            << c.what;
        // Gives the next case an empty folder to start from.
        fs::remove_all(settings);
    }
}
#endif

TEST_F(VisualPreferencesTest, AStoreLeavesOnlyThePreferencesFileInItsFolder) {
    VisualPreferences::setDefaultValues();
    VisualPreferences::setValue(kHideLyricsPref, true);
    VisualPreferences::storeValues();
    // The first store creates the file and this one replaces it. Both ways could leave a work file
    // behind, so the folder is looked at after the second.
    VisualPreferences::setValue(kHideCoverArtPref, true);
    VisualPreferences::storeValues();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Compares names and not just a count, so a failure shows which file was left over.
    EXPECT_EQ(names, std::vector<std::string>{"Preferences.txt"});
    // Both changes are there, in list order, so the second store kept the line of the first.
    EXPECT_EQ(readFile(), "kHideCoverArtPref = true\r\nkHideLyricsPref = true\r\n");
}
