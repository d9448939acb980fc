// The host sets the visualizer's preferences as its settings would: one line replaced or added,
// everything else kept as it was.
#include "protocol/PluginPreferences.h"

#include <gtest/gtest.h>

using DararizudHost::PluginPreferences;

namespace {

struct TextCase {
    const char* before;
    const char* after;
};

class PluginPreferencesTextTest : public ::testing::TestWithParam<TextCase> {};

} // namespace

TEST_P(PluginPreferencesTextTest, TheEffectLineIsReplacedOrAddedAndTheRestKept) {
    EXPECT_EQ(PluginPreferences::withText(GetParam().before, "kCoverArtEffectPref", "Flag"),
              GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PluginPreferencesTextTest,
    ::testing::Values(
        TextCase{"", "kCoverArtEffectPref = \"Flag\"\r\n"},
        TextCase{"kCoverArtEffectPref = \"Slide\"\r\n", "kCoverArtEffectPref = \"Flag\"\r\n"},
        // Other preferences, their order and their line ends stay; a last line without an end gets one.
        TextCase{
            "kFadeInTimeOnPlayInMS = 100\r\n  kCoverArtEffectPref\t=\"None\"\nkHideLyricsPref = true",
            "kFadeInTimeOnPlayInMS = 100\r\nkCoverArtEffectPref = \"Flag\"\r\nkHideLyricsPref = true\r\n"},
        // A name that only begins like it is another preference; a second line of it goes.
        TextCase{"kCoverArtEffectPrefOld = \"x\"\r\nkCoverArtEffectPref = \"A\"\r\nkCoverArtEffectPref = "
                 "\"B\"\r\n",
                 "kCoverArtEffectPrefOld = \"x\"\r\nkCoverArtEffectPref = \"Flag\"\r\n"},
        TextCase{"# not a preference\r\n\r\n",
                 "# not a preference\r\n\r\nkCoverArtEffectPref = \"Flag\"\r\n"}));

TEST(PluginPreferencesTest, KnowsTheSevenEffectNamesExactly) {
    for (const char* name : PluginPreferences::kEffectNames) {
        EXPECT_TRUE(PluginPreferences::isEffectName(name)) << name;
    }
    EXPECT_FALSE(PluginPreferences::isEffectName("flag"));
    EXPECT_FALSE(PluginPreferences::isEffectName(""));
    EXPECT_FALSE(PluginPreferences::isEffectName("Flag "));
}
