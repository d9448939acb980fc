// The time-tag reader: LRC texts of every tag form and of the faults found in the wild, against the
// lines and times read (or "not timed"), and the log lines that name what was left out.
#include "Tools/VisualTimeTagReader.h"
#include "LogCapture.h"
#include "Tools/VisualString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// The code units belong to the local string, which is gone on return, so callers rely on the
// returned Lyrics holding its own text. Going through c_str() also means that a test text ends at
// its first NUL.
VisualTimeTagReader::Lyrics readText(const std::string& text) {
    VisualString string(text.c_str());
    return VisualTimeTagReader::read(string.getCodeUnits(), string.getLength());
}

// An empty text returns before getUTF8() is asked for, and any other is copied into a std::string
// while the local string that owns the bytes still lives.
std::string utf8Of(const std::vector<uint16_t>& units) {
    VisualString string(units.data(), static_cast<int32_t>(units.size()));
    return string.getLength() == 0 ? std::string() : std::string(string.getUTF8());
}

// The display's lines as "ms text" joined by " | ", or "plain" for a text that is not timed.
std::string linesOf(const VisualTimeTagReader::Lyrics& lyrics) {
    if (!lyrics.timed) {
        return "plain";
    }
    std::string out;
    // Walks the times rather than the written lines: timedLine.line is an index into lyrics.lines,
    // so a chorus with two tags is written once and printed twice, each time with its own time.
    for (const VisualTimeTagReader::TimedLine& timedLine : lyrics.timedLines) {
        // An entry starts with its digits, so out is non-empty after the first one even when that
        // line has no text. Such a line prints as "4000 " with its blank, which is why the table
        // expects two blanks before the next bar.
        if (!out.empty()) {
            out += " | ";
        }
        out += std::to_string(timedLine.timeInMS) + " " + utf8Of(lyrics.lines[timedLine.line].text);
    }
    return out;
}

// The words of the display's line index as "ms word" joined by " / ", then "end ms" when given.
std::string wordsOf(const VisualTimeTagReader::Lyrics& lyrics, uint32_t index) {
    // Turns a wrong index into a readable mismatch instead of an access past the end of the
    // vector.
    if (index >= lyrics.timedLines.size()) {
        return "no line " + std::to_string(index);
    }
    // The index counts lines as displayed, in order of time, and not as written: with a chorus at
    // 6000 and 10000 after two other lines, indices 2 and 3 both lead to the third written line.
    const VisualTimeTagReader::Line& line = lyrics.lines[lyrics.timedLines[index].line];
    std::string out;
    for (const VisualTimeTagReader::Word& word : line.words) {
        // Start and length count code units of the line's text, so the word is cut out before the
        // conversion to UTF-8; the same offsets in UTF-8 bytes would be wrong after the first
        // non-ASCII character.
        std::vector<uint16_t> units(line.text.begin() + word.start,
                                    line.text.begin() + word.start + word.length);
        // The time comes from wordTimeOf and not from the word alone, because one written word has
        // a different time in each repeat of its line.
        out +=
            (out.empty() ? "" : " / ") + std::to_string(lyrics.wordTimeOf(index, word)) + " " + utf8Of(units);
    }
    // A negative end means that no word time closes the line. The end is printed as stored,
    // without the shift that wordTimeOf gives the words of a repeat.
    if (line.wordsEndInMS >= 0) {
        out += " / end " + std::to_string(line.wordsEndInMS);
    }
    return out;
}

// GoogleTest takes only letters, digits and underscores in the name of a parameterised case, and
// the names of one suite must differ. Two cases that differ only in punctuation would therefore
// clash. The cast is needed because std::isalnum is undefined for negative char values.
std::string caseName(const char* words) {
    std::string name;
    for (const char c : std::string(words)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// The name becomes part of the test's name through caseName; lines is the expected result in the
// format of linesOf, where "plain" stands for a text that is not timed.
struct ReadCase {
    const char* name;
    std::string text;
    std::string lines;
};

class TimeTagTexts : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TimeTagTexts, GiveTheseLinesAtTheseTimes) {
    EXPECT_EQ(linesOf(readText(GetParam().text)), GetParam().lines) << GetParam().text;
}

// Reserves the full size first, since the tests for speed build texts of several megabytes with
// it.
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Some expected values, worked out: "[1:02.345]" is 60000 + 2000 + 345 = 62345 ms, and the
// fraction ".5" counts as 500 ms. An offset is subtracted, so 1000 with +500 gives 500, and 1000
// with 2000 would give -1000 and is held at 0. More than half of the non-blank lines need a time:
// two of three are timed, two of four are plain. The rows with one bad tag keep two good lines for
// that reason, and the line that lost its tag appears at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeTagTexts,
    ::testing::Values(
        ReadCase{"hundredths", "[00:12.34]One\n[00:15.00]Two\n", "12340 One | 15000 Two"},
        ReadCase{"whole seconds", "[00:12]One\n[01:05]Two", "12000 One | 65000 Two"},
        ReadCase{"colon hundredths", "[00:12:50]One\n[00:13:05]Two", "12500 One | 13050 Two"},
        ReadCase{"one digit minutes, milliseconds", "[1:02.345]One\n[1:03.5]Two", "62345 One | 63500 Two"},
        ReadCase{"three digit minutes", "[123:00.00]Late\n[000:01.00]Early", "1000 Early | 7380000 Late"},
        ReadCase{"a byte-order mark before the first tag", "\xEF\xBB\xBF[ti:Song]\n[00:01.00]One",
                 "1000 One"},
        ReadCase{"carriage returns and blanks", "  [00:01.00]  One  \r\n[00:02.00]\tTwo\r[00:03.00]Three",
                 "1000 One | 2000 Two | 3000 Three"},
        ReadCase{
            "tag lines are no lines",
            "[ti:Song]\n[ar:Someone]\n[al:Album]\n[by:Me]\n[length: 03:20]\n[00:01.00]One\n[00:02.00]Two",
            "1000 One | 2000 Two"},
        ReadCase{"a positive offset makes lines sooner", "[offset:+500]\n[00:01.00]One\n[00:02.00]Two",
                 "500 One | 1500 Two"},
        ReadCase{"a negative offset makes them later", "[offset:-250]\n[00:01.00]One", "1250 One"},
        ReadCase{"no time goes below zero", "[offset:2000]\n[00:01.00]One\n[00:03.00]Two",
                 "0 One | 1000 Two"},
        ReadCase{"an offset of years is ignored", "[offset:+94608000000]\n[00:01.00]One", "1000 One"},
        ReadCase{"a repeated chorus", "[00:10.00][00:30.00]Chorus\n[00:20.00]Verse",
                 "10000 Chorus | 20000 Verse | 30000 Chorus"},
        ReadCase{"lines out of order", "[00:30.00]Three\n[00:10.00]One\n[00:20.00]Two",
                 "10000 One | 20000 Two | 30000 Three"},
        ReadCase{"times far past any track are kept", "[00:01.00]One\n[999:00.00]Far",
                 "1000 One | 59940000 Far"},
        ReadCase{"lines of one time keep the order of the text", "[00:05.00]A\n[00:05.00]B",
                 "5000 A | 5000 B"},
        ReadCase{"a tag with no text is an empty line", "[00:01.00]One\n[00:04.00]\n[00:06.00]Two",
                 "1000 One | 4000  | 6000 Two"},
        ReadCase{"word times leave the text", "[00:01.00]<00:01.00>Hello <00:01.50>world<00:02.00>",
                 "1000 Hello world"},
        ReadCase{"words in brackets stay", "[00:01.00][Chorus] Sing\n[00:02.00]Two",
                 "1000 [Chorus] Sing | 2000 Two"},
        ReadCase{"a stray bracket is text", "[00:01.00]One [two\n[00:02.00]Three]",
                 "1000 One [two | 2000 Three]"},
        ReadCase{"an untagged line goes with the line before it", "[00:01.00]One\nmore of one\n[00:02.00]Two",
                 "1000 One\nmore of one | 2000 Two"},
        ReadCase{"mostly tagged is timed", "Title\n[00:01.00]One\n[00:02.00]Two",
                 "0 Title | 1000 One | 2000 Two"},
        ReadCase{"plain words are plain", "One\nTwo\nThree", "plain"},
        ReadCase{"half tagged is plain", "[00:01.00]One\nTwo\n[00:03.00]Three\nFour", "plain"},
        ReadCase{"tag lines alone are plain", "[ti:Song]\n[ar:Someone]\nWords", "plain"},
        ReadCase{"an empty text is plain", "", "plain"},
        ReadCase{"blank lines do not count", "[00:01.00]One\n\n\n   \n\n[00:02.00]Two",
                 "1000 One | 2000 Two"},
        ReadCase{"seconds of 99 are no time", "[99:99.00]Bad\n[00:02.00]Good\n[00:03.00]Fine",
                 "0 Bad | 2000 Good | 3000 Fine"},
        ReadCase{"negative times are no time", "[-00:01.00]Bad\n[00:02.00]Good\n[00:03.00]Fine",
                 "0 Bad | 2000 Good | 3000 Fine"},
        ReadCase{"hours are no time", "[1:00:00:00]Bad\n[00:02.00]Good\n[00:03.00]Fine",
                 "0 Bad | 2000 Good | 3000 Fine"},
        ReadCase{"four digit minutes are no time", "[1000:00.00]Bad\n[00:02.00]Good\n[00:03.00]Fine",
                 "0 Bad | 2000 Good | 3000 Fine"},
        ReadCase{"only bad tags are plain", "[99:99]One\n[-1:00]Two", "plain"},
        ReadCase{"brackets everywhere are plain", "[[[[\n]]]]\n[:]\n[]\n[a:\n<00:01.00>", "plain"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return caseName(param.param.name); });

// Blanks around a value are trimmed. The length is 4 * 60000 + 5500 = 245500 ms, and the offset is
// reported with the sign it was written with, although it makes the lines sooner.
TEST(VisualTimeTagReaderTest, TagLinesGiveTheirValues) {
    const VisualTimeTagReader::Lyrics lyrics =
        readText("[ti: Leave Her, Johnny ]\n[ar:Traditional]\n[al:Shanties]\n[by:Ned]\n[length:04:05.50]\n"
                 "[offset:+100]\n[00:01.00]One");
    EXPECT_EQ(lyrics.title, "Leave Her, Johnny");
    EXPECT_EQ(lyrics.artist, "Traditional");
    EXPECT_EQ(lyrics.album, "Shanties");
    EXPECT_EQ(lyrics.author, "Ned");
    EXPECT_EQ(lyrics.lengthInMS, 245500);
    EXPECT_EQ(lyrics.offsetInMS, 100);
    // A length that is no time gives -1, which keeps it apart from a length of zero.
    EXPECT_EQ(readText("[length:soon]\n[00:01.00]One").lengthInMS, -1);
}

TEST(VisualTimeTagReaderTest, WordTimesMarkTheWordsAndTheirEnd) {
    const VisualTimeTagReader::Lyrics lyrics =
        readText("[00:01.00]<00:01.00>Hello <00:01.50>big <00:02.25>world<00:03.00>\n"
                 "[00:04.00]Lead <00:04.50>in\n"
                 "[00:06.00][00:10.00]<00:06.00>Chorus <00:07.00>again\n");
    // Asserted first because the indices below depend on this order: the third written line has
    // two times, so index 3 is its repeat.
    ASSERT_EQ(linesOf(lyrics),
              "1000 Hello big world | 4000 Lead in | 6000 Chorus again | 10000 Chorus again");
    // The blank after a word belongs to that word, hence the two blanks before a slash. A last
    // word time with no text after it becomes the end of the line, not an empty word.
    EXPECT_EQ(wordsOf(lyrics, 0), "1000 Hello  / 1500 big  / 2250 world / end 3000");
    EXPECT_EQ(wordsOf(lyrics, 1), "4500 in") << "words before the first word time are sung with the line";
    // The repeat starts 10000 - 6000 = 4000 ms later, so "again" moves from 7000 to 11000.
    EXPECT_EQ(wordsOf(lyrics, 3), "10000 Chorus  / 11000 again") << "a repeat sings its words as late";
}

TEST(VisualTimeTagReaderTest, WordTimesThatGoBackAreHeldAtTheTimeBefore) {
    const VisualTimeTagReader::Lyrics lyrics =
        readText("[00:01.00]<00:02.00>One <00:01.00>two <00:03.00>three");
    // The second word's 1000 is raised to the 2000 of the word before it, while 3000 is already
    // later and stays.
    EXPECT_EQ(wordsOf(lyrics, 0), "2000 One  / 2000 two  / 3000 three");
    // A row without a line tag joins the line before it; its word times cannot go back either.
    const VisualTimeTagReader::Lyrics joined =
        readText("[00:05.00]<00:05.00>One <00:06.00>two<00:07.00>\n<00:01.00>back <00:02.00>again<00:03.00>\n"
                 "[00:09.00]Three");
    // The floor is the time of the last word, 6000, and not the 7000 that closed the first row.
    // The words at 1000 and 2000 and the end at 3000 are all raised to it, and the joined line
    // keeps only this last end.
    EXPECT_EQ(wordsOf(joined, 0), "5000 One  / 6000 two / 6000 back  / 6000 again / end 6000");
}

TEST(VisualTimeTagReaderTest, AMillionTagsOnALineKeepAFewAndTakeLittleTime) {
    const auto start = std::chrono::steady_clock::now();
    const VisualTimeTagReader::Lyrics lyrics =
        readText(repeated("[00:01.00]", 1000000) + "Again\n[00:02.00]Two");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(lyrics.timed);
    // The repeated line is cut to the limit for one line, and the one more is "Two", which must
    // still be read after the cut.
    EXPECT_EQ(lyrics.timedLines.size(), VisualTimeTagReader::kMostTagsPerLine + 1);
    EXPECT_EQ(lyrics.lines.size(), 2u) << "the repeats share one written line";
    // A wide bound: a quadratic reader takes hours here, a linear one a fraction of a second.
    EXPECT_LT(seconds, 10.0);
}

// Each row carries two tags, so the text asks for twice the limit and the result must stop exactly
// at it.
TEST(VisualTimeTagReaderTest, ManyTaggedLinesStopAtTheLimit) {
    const VisualTimeTagReader::Lyrics lyrics =
        readText(repeated("[00:01.00][00:02.00]x\n", VisualTimeTagReader::kMostTimedLines));
    ASSERT_TRUE(lyrics.timed);
    EXPECT_EQ(lyrics.timedLines.size(), VisualTimeTagReader::kMostTimedLines);
}

// None of these brackets is ever closed. A reader that searched the rest of the row from each of
// the 2000000 openers would take about 2 * 10^12 steps for one row.
TEST(VisualTimeTagReaderTest, ALongRunOfOpenBracketsIsReadInLinearTime) {
    const auto start = std::chrono::steady_clock::now();
    const VisualTimeTagReader::Lyrics lyrics =
        readText(repeated("[", 2000000) + "\n" + repeated("<", 2000000) + "\n" + repeated("[0:", 500000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(lyrics.timed);
    EXPECT_LT(seconds, 10.0);
}

// The line is the whole log line, with its "Warn: " prefix, as it is compared for equality.
struct LogCase {
    const char* name;
    std::string text;
    std::string line;
};

class TimeTagFaults : public ::testing::TestWithParam<LogCase> {};

// Each kind of fault is named once, however often it occurs.
TEST_P(TimeTagFaults, AreNamedInALogLineOfTheirOwn) {
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    // Must exist before the text is read, since the reader logs while it reads; the lyrics
    // themselves are not looked at here.
    LogCapture capture;
    readText(GetParam().text);
    const std::vector<std::string> texts = capture.texts();
    // A count of exactly one fails both for a missing line and for one logged per occurrence.
    // Other log lines are allowed, because a text can have several faults: a row whose bad tag is
    // dropped is also left without a time.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), GetParam().line), 1) << GetParam().text;
}

// The texts are balanced so that the wanted fault shows: "untagged lines" has three tagged rows of
// five and stays timed, while "few tags" has one of three and falls back to plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeTagFaults,
    ::testing::Values(
        LogCase{"bad tags", "[00:01.00]One\n[99:99.00]Two\n[00:03.00]Three\n[-1:00]Four\n[00:05.00]Five",
                "Warn: 2 time tags of the lyrics could not be read (the first: [99:99.00]) and are left out"},
        LogCase{"many tags", repeated("[00:01.00]", 300) + "Again",
                "Warn: a line of the lyrics has 300 time tags: the first 256 are kept"},
        LogCase{"offset of years", "[offset:-94608000000]\n[00:01.00]One",
                "Warn: the lyrics' offset of -94608000000 ms is more than an hour: ignored"},
        LogCase{"untagged lines", "[00:01.00]One\nmore\n[00:02.00]Two\n[00:03.00]Three\nand more",
                "Warn: 2 lines of the timed lyrics have no time tag: each is shown with the line before it"},
        LogCase{"few tags", "[00:01.00]One\nTwo\nThree",
                "Warn: only 1 of the 3 lines of the lyrics have a time tag: they are shown as plain text"}),
    [](const ::testing::TestParamInfo<LogCase>& param) { return caseName(param.param.name); });

// Covers what must not count as a fault: a blank line between timed ones, word times, and a text
// without any tags, which is plain without the warning that a single tag among three lines brings.
// Both texts share one capture, so a line from either fails the test.
TEST(VisualTimeTagReaderTest, GoodLyricsWriteNoLogLine) {
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    LogCapture capture;
    readText("[ti:Song]\n[00:01.00]One\n\n[00:02.00]<00:02.00>Two <00:02.50>words");
    readText("Plain\nwords");
    EXPECT_TRUE(capture.texts().empty());
}

} // namespace
