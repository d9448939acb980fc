// Lyrics files of scripts: plain text as it is, timed LRC as it is, other LRC reduced to its words, faulty
// files refused.
#include "media/LyricsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using DararizudHost::LyricsFile;

namespace {

// The input and the exact text expected from it, line ends included.
struct LrcCase {
    const char* lrc;
    const char* words;
};

class LyricsFileLrcTest : public ::testing::TestWithParam<LrcCase> {};

/// A folder of the test's own for the files it reads.
class LyricsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number keeps test processes that run at the same time out of each other's
        // folders, as they share the system's temporary one.
        folder =
            std::filesystem::temp_directory_path() / ("dararizud-lyrics-test-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error code the removal reports a failure there instead of throwing, so a
        // leftover folder can't fail a test that passed.
        std::filesystem::remove_all(folder, ignored);
    }

    // Returns the path with forward slashes, in the form the refusal messages are expected to
    // quote. Binary mode keeps "\r\n" and byte order marks exactly as given, and the stream is
    // closed on return, so the bytes are on file before the caller reads them.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = (folder / name).generic_string();
        std::ofstream file(path, std::ios::binary);
        file << bytes;
        return path;
    }

    std::filesystem::path folder;
};

} // namespace

TEST_P(LyricsFileLrcTest, TimeTagsAndTagLinesAreDroppedAndTheWordsKept) {
    EXPECT_EQ(LyricsFile::textOfLrc(GetParam().lrc), GetParam().words);
}

// Blank lines at both ends go, but a time tag without words leaves an empty line between two sung
// ones: "One", "", "Two". Brackets are dropped only where they form a whole tag: "[00:1x]" is no
// time, "[ar:Singer] and more" has words after it, and a time tag in mid-line is not at the start,
// so all three stay.
INSTANTIATE_TEST_SUITE_P(
    Lrc, LyricsFileLrcTest,
    ::testing::Values(
        LrcCase{"[ar:Singer]\n[ti:Song]\n[al:Album]\n[00:12.00]First line\n[00:15.30]Second line\n",
                "First line\nSecond line"},
        LrcCase{"[00:12.00][01:30.00]Chorus twice", "Chorus twice"},
        LrcCase{"[00:01.000] Millisecond tag and a space", "Millisecond tag and a space"},
        LrcCase{"[00:01]No fraction", "No fraction"}, LrcCase{"[00:01:50]Colon fraction", "Colon fraction"},
        LrcCase{"[123:01.50]Long minutes", "Long minutes"},
        LrcCase{"[00:01.00]<00:01.00>Word <00:01.50>by <00:02.00>word", "Word by word"},
        LrcCase{"[00:01.00]One\n[00:02.00]\n[00:03.00]Two", "One\n\nTwo"},
        LrcCase{"[offset:+200]\n[length: 03:20]\n[by:Someone]\n[re:Editor]", ""},
        LrcCase{"\n\n[ti:Song]\n\n[00:01.00]Only\n\n\n", "Only"},
        LrcCase{"[00:01.00]One\r\n[00:02.00]Two\r\n", "One\nTwo"},
        LrcCase{"Words without tags [not a tag]", "Words without tags [not a tag]"},
        LrcCase{"[Chorus]\n[00:1x]Not a time\n[ar:Singer] and more",
                "[Chorus]\n[00:1x]Not a time\n[ar:Singer] and more"},
        LrcCase{"[00:01.00]Mid-line [00:02.00] stays", "Mid-line [00:02.00] stays"}, LrcCase{"", ""}));

// The time tag stays here because the name ends in .txt; the same kind of line in an .lrc file is
// reduced in the next test. Only the mark and the carriage returns go, and the empty line and last
// line end are kept.
TEST_F(LyricsFileTest, TextFileIsTakenAsItIsLessItsByteOrderMarkAndCarriageReturns) {
    std::string lyrics;
    std::string error;
    ASSERT_TRUE(
        LyricsFile::read(write("words.txt", "\xEF\xBB\xBF[00:01.00]Line ☃\r\n\r\nLine two\n"), lyrics, error))
        << error;
    EXPECT_EQ(lyrics, "[00:01.00]Line ☃\n\nLine two\n");
}

TEST_F(LyricsFileTest, AnUntimedLrcFileInAnyCaseIsReducedToItsWords) {
    // One time tag is not enough to make this file timed: it comes out as bare words, while the
    // files of the next test, with several different times, keep their tags. Both spellings of the
    // extension must be recognised.
    for (const char* name : {"words.lrc", "WORDS.LRC"}) {
        std::string lyrics;
        std::string error;
        ASSERT_TRUE(
            LyricsFile::read(write(name, "\xEF\xBB\xBF[ti:Song]\r\n[00:01.00]Hello\r\n"), lyrics, error))
            << error;
        EXPECT_EQ(lyrics, "Hello") << name;
    }
}

// The plug-in follows the time tags: a timed file reaches it as it is, less its byte order mark and CRs.
TEST_F(LyricsFileTest, ATimedLrcFileInAnyCaseKeepsItsTimeTags) {
    // The second text has two tags on one line, a time without words, an empty line and times out
    // of order. It must come back unchanged, so nothing may be sorted, unfolded or given a last
    // line end.
    const std::pair<const char*, const char*> cases[] = {
        {"\xEF\xBB\xBF[ti:Song]\r\n[00:01.00]Hello\r\n[00:02.50]<00:02.50>Word <00:03.00>by word\r\n",
         "[ti:Song]\n[00:01.00]Hello\n[00:02.50]<00:02.50>Word <00:03.00>by word\n"},
        {"[00:01.00][00:09.00]Chorus\n[00:05.00]\n\n[00:03.00]Out of order",
         "[00:01.00][00:09.00]Chorus\n[00:05.00]\n\n[00:03.00]Out of order"},
    };
    for (const char* name : {"timed.lrc", "TIMED.LRC"}) {
        for (const auto& [bytes, expected] : cases) {
            std::string lyrics;
            std::string error;
            ASSERT_TRUE(LyricsFile::read(write(name, bytes), lyrics, error)) << error;
            EXPECT_EQ(lyrics, expected) << name;
        }
    }
}

TEST_F(LyricsFileTest, ATimedLrcFileWithoutWordsGivesNoLyrics) {
    // Starts with a value so that the empty result shows it was overwritten. A file without words
    // is a success with no lyrics, not an error, and the spaces after the second tag don't count
    // as words.
    std::string lyrics = "unchanged";
    std::string error;
    ASSERT_TRUE(LyricsFile::read(write("silent.lrc", "[00:01.00]\n[00:02.00]  \n"), lyrics, error)) << error;
    EXPECT_EQ(lyrics, "");
}

TEST_F(LyricsFileTest, FaultyFilesAreRefusedWithTheirReason) {
    const std::string missing = (folder / "missing.txt").generic_string();
    // In UTF-8 the byte E9 opens a sequence of three, and here the file ends right after it.
    const std::string notText = write("latin1.txt", "caf\xE9");
    const std::string binary = write("zero.lrc", std::string("a\0b", 3));
    // One byte past the limit and otherwise valid text, so that size is the only ground for
    // refusing it.
    const std::string large = write("large.txt", std::string(LyricsFile::kLargestBytes + 1, 'a'));
    const std::pair<std::string, std::string> cases[] = {
        {missing, "cannot open the lyrics file '" + missing + "'"},
        {notText, "the lyrics file '" + notText + "' is not UTF-8 text"},
        {binary, "the lyrics file '" + binary + "' is not UTF-8 text"},
        {large, "the lyrics file '" + large + "' is larger than 1 MiB"},
    };
    for (const auto& [path, reason] : cases) {
        std::string lyrics = "unchanged";
        std::string error;
        EXPECT_FALSE(LyricsFile::read(path, lyrics, error)) << path;
        EXPECT_EQ(error, reason);
        // A refused file must leave the caller's lyrics alone, so the earlier value is still there
        // after each failure.
        EXPECT_EQ(lyrics, "unchanged");
    }
}
