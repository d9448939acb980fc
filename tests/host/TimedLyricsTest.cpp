// Timed lyrics as the host meets them: which texts count as timed, and the LRC text that synchronised
// syllables of tags become.
#include "media/TimedLyrics.h"

#include <gtest/gtest.h>

using DararizudHost::TimedLyrics;
using Syllables = std::vector<TimedLyrics::Syllable>;

namespace {

// One text and the verdict expected for it; the name is printed when the check fails, since all
// rows share one test.
struct TimedCase {
    const char* name;
    const char* text;
    bool timed;
};

struct SyllablesCase {
    const char* name;
    // Each syllable is a start time in milliseconds and its text, so {1000, "Sung"} gives
    // [00:01.000]Sung.
    Syllables syllables;
    // Empty when the syllables hold no words at all; the loop then skips the check that the result
    // looks timed.
    const char* lrc;
};

} // namespace

TEST(TimedLyricsTest, MostNonEmptyLinesStartingWithATimeTagMakeATextTimed) {
    // Timed lines must be more than half of the non-blank ones, and tag lines such as [ti:Song]
    // count against them: two of three pass, one of two fails.
    const TimedCase cases[] = {
        {"EveryLine", "[00:01.00]One\n[00:02.00]Two", true},
        {"EachTagForm", "[00:01]a\n[00:01.5]b\n[00:01:50]c\n[1:02.345]d\n[123:00.00]e", true},
        {"TagLinesAndBlankLinesAside", "[ti:Song]\n\n[00:01.00]One\n  \n[00:02.00]Two\n\n", true},
        {"BlanksBeforeTheTag", "  [00:01.00]One\n\t[00:02.00]Two\r\n", true},
        {"RepeatedTagsAndWordTimes", "[00:01.00][00:30.00]Chorus\n[00:02.00]<00:02.00>Word <00:02.50>two",
         true},
        {"EmptyTimedLinesCount", "[00:01.00]One\n[00:02.00]\n[00:03.00]Three\nplain", true},
        {"HalfIsNotMost", "[00:01.00]One\nplain line", false},
        {"TagLinesAreLinesWithoutATime", "[ar:Singer]\n[ti:Song]\n[00:01.00]Only", false},
        {"PlainText", "First line\nSecond line\n", false},
        {"TimesInsideLinesOnly", "Sung at [00:01.00]\nand at [00:02.00]", false},
        {"BracketsThatAreNoTimes", "[Chorus]\n[00:1x]\n[:01.00]\n[00:]\n[00:01.]\n[00:01.00", false},
        {"WordTimesAlone", "<00:01.00>One\n<00:02.00>Two", false},
        {"Empty", "", false},
        {"OnlyBlankLines", "\n \n\t\n", false},
    };
    // EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
    for (const TimedCase& c : cases) {
        EXPECT_EQ(TimedLyrics::looksTimed(c.text), c.timed) << c.name;
    }
}

TEST(TimedLyricsTest, TimeTagsGiveMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(TimedLyrics::timeTag(0), "[00:00.000]");
    // 61234 ms is 60000 + 1000 + 234: one minute, one second and 234 milliseconds.
    EXPECT_EQ(TimedLyrics::timeTag(61234), "[01:01.234]");
    // Minutes are not folded into hours and may take more than two digits: 6000000 ms is 100
    // minutes.
    EXPECT_EQ(TimedLyrics::timeTag(6000000 + 59999, '<', '>'), "<100:59.999>");
    // The largest 32-bit time has five digits of minutes (71582:47.295), and the tag must still be
    // recognised over its whole length.
    EXPECT_EQ(TimedLyrics::timeTagLength(TimedLyrics::timeTag(4294967295u), 0),
              TimedLyrics::timeTag(4294967295u).size());
}

TEST(TimedLyricsTest, SynchronisedSyllablesBecomeLrcLinesWithWordTimes) {
    // The first syllable of a line gets a square tag, later ones angle tags. A line feed at a
    // syllable's start breaks before it, one at its end makes the next syllable open a line.
    const SyllablesCase cases[] = {
        {"OneLineEach",
         {{1000, "First line"}, {2500, "Second line"}},
         "[00:01.000]First line\n[00:02.500]Second line"},
        {"AnEmptyOneEndsTheLineBefore",
         {{1000, "Sung"}, {2000, ""}, {3000, "Again"}},
         "[00:01.000]Sung\n[00:02.000]\n[00:03.000]Again"},
        {"LineFeedsAtTheStartBreakLines",
         {{1000, "Hel"}, {1200, "lo "}, {1500, "world"}, {2000, "\nNext "}, {2400, "line"}},
         "[00:01.000]Hel<00:01.200>lo <00:01.500>world\n[00:02.000]Next <00:02.400>line"},
        {"LineFeedsAtTheEndBreakLines",
         {{1000, "One "}, {1300, "two\r\n"}, {2000, "Three\r"}, {2600, "Four"}},
         "[00:01.000]One <00:01.300>two\n[00:02.000]Three\n[00:02.600]Four"},
        {"ALineFeedInsideStartsALineAtTheSameTime", {{1000, "One\nTwo"}}, "[00:01.000]One\n[00:01.000]Two"},
        {"OrderIsKept", {{5000, "Later"}, {1000, "Earlier"}}, "[00:05.000]Later\n[00:01.000]Earlier"},
        {"NoWordsAtAll", {{1000, ""}, {2000, "  "}}, ""},
        {"NoSyllables", {}, ""},
    };
    for (const SyllablesCase& c : cases) {
        EXPECT_EQ(TimedLyrics::fromSyllables(c.syllables), c.lrc) << c.name;
        // Text written from syllables must be recognised as timed when read back; an empty result
        // has no timed line to find.
        if (*c.lrc != '\0') {
            EXPECT_TRUE(TimedLyrics::looksTimed(c.lrc)) << c.name;
        }
    }
}
