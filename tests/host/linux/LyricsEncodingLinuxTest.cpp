// Lyrics files saved in the encodings of their place and time, read on Linux through uchardet and
// iconv: Latin-1, Windows-1252, Shift-JIS and GB 18030, directly and as lyrics files of tracks.
#include "media/LyricsEncoding.h"
#include "media/SideLyrics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using DararizudHost::LyricsEncoding;
using DararizudHost::MediaTrack;
using DararizudHost::SideLyrics;

namespace {

namespace fs = std::filesystem;

// "Dès que le printemps revient, «l'été» approche — ainsi chantait le marin." twice, in two 8-bit
// encodings (the dash and the quotes exist only in Windows-1252).
const char* const kFrenchUtf8 = "D\xC3\xA8s que le printemps revient, l'\xC3\xA9t\xC3\xA9 approche,\n"
                                "et la mer \xC3\xA0 la fen\xC3\xAAtre ch\xC3\xA2tie les na\xC3\xAF"
                                "fs.\n";
// Here an accented letter is one byte, as \xE8 for the \xC3\xA8 of the UTF-8 text. The literal is
// broken before "fs" because a hex escape takes in as many hex digits as follow, and f is one.
const char* const kFrenchLatin1 = "D\xE8s que le printemps revient, l'\xE9t\xE9 approche,\n"
                                  "et la mer \xE0 la fen\xEAtre ch\xE2tie les na\xEF"
                                  "fs.\n";
const char* const kQuotesUtf8 =
    "\xE2\x80\x9CLe marin\xE2\x80\x9D chante \xE2\x80\x94 et la mer r\xC3\xA9pond, "
    "l\xE2\x80\x99\xC3\xA9t\xC3\xA9 venu.\n";
// The bytes \x93, \x94, \x97 and \x92 are quotes, dash and apostrophe in Windows-1252 but control
// characters in Latin-1, so a reading as Latin-1 would not give the expected text.
const char* const kQuotes1252 = "\x93Le marin\x94 chante \x97 et la mer r\xE9pond, l\x92\xE9t\xE9 venu.\n";
// "さくら さくら 野山も里も 見わたす限り かすみか雲か 朝日ににおう" in Shift-JIS, and the same as UTF-8.
const char* const kSakuraSjis =
    "\x82\xB3\x82\xAD\x82\xE7\x20\x82\xB3\x82\xAD\x82\xE7\n"
    "\x96\xEC\x8E\x52\x82\xE0\x97\xA2\x82\xE0\x20\x8C\xA9\x82\xED\x82\xBD\x82\xB7\x8C\xC0\x82\xE8\n"
    "\x82\xA9\x82\xB7\x82\xDD\x82\xA9\x89\x5F\x82\xA9\x20\x92\xA9\x93\xFA\x82\xC9\x82\xC9\x82\xA8\x82\xA4\n";
// A kana or kanji takes three bytes here and two in Shift-JIS: \xE3\x81\x95 is \x82\xB3 there. The
// second byte of a pair can look like ASCII, as the 0x52 in \x8E\x52, which is R when read alone.
const char* const kSakuraUtf8 =
    "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89 \xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89\n"
    "\xE9\x87\x8E\xE5\xB1\xB1\xE3\x82\x82\xE9\x87\x8C\xE3\x82\x82 \xE8\xA6\x8B\xE3\x82\x8F"
    "\xE3\x81\x9F\xE3\x81\x99\xE9\x99\x90\xE3\x82\x8A\n"
    "\xE3\x81\x8B\xE3\x81\x99\xE3\x81\xBF\xE3\x81\x8B\xE9\x9B\xB2\xE3\x81\x8B \xE6\x9C\x9D"
    "\xE6\x97\xA5\xE3\x81\xAB\xE3\x81\xAB\xE3\x81\x8A\xE3\x81\x86\n";
// "茉莉花 好一朵美丽的茉莉花 芬芳美丽满枝丫 又香又白人人夸" in GB 18030 (here its GB 2312 part).
const char* const kJasmineGb =
    "\xDC\xD4\xC0\xF2\xBB\xA8\n\xBA\xC3\xD2\xBB\xB6\xE4\xC3\xC0\xC0\xF6\xB5\xC4\xDC\xD4\xC0\xF2\xBB\xA8\n"
    "\xB7\xD2\xB7\xBC\xC3\xC0\xC0\xF6\xC2\xFA\xD6\xA6\xD1\xBE\n\xD3\xD6\xCF\xE3\xD3\xD6\xB0\xD7\xC8\xCB\xC8"
    "\xCB\xBF\xE4\n";
// The first character, \xE8\x8C\x89, is the pair \xDC\xD4 in the GB text. The line breaks are the
// same single byte in both, so the lines match one to one.
const char* const kJasmineUtf8 =
    "\xE8\x8C\x89\xE8\x8E\x89\xE8\x8A\xB1\n\xE5\xA5\xBD\xE4\xB8\x80\xE6\x9C\xB5\xE7\xBE\x8E"
    "\xE4\xB8\xBD\xE7\x9A\x84\xE8\x8C\x89\xE8\x8E\x89\xE8\x8A\xB1\n\xE8\x8A\xAC\xE8\x8A\xB3"
    "\xE7\xBE\x8E\xE4\xB8\xBD\xE6\xBB\xA1\xE6\x9E\x9D\xE4\xB8\xAB\n\xE5\x8F\x88\xE9\xA6\x99"
    "\xE5\x8F\x88\xE7\x99\xBD\xE4\xBA\xBA\xE4\xBA\xBA\xE5\xA4\xB8\n";

} // namespace

TEST(LyricsEncodingLinuxTest, ReadsTextInTheEncodingItWasSavedIn) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    // The Latin-1 bytes also serve in the Windows-1252 case, since the accented letters have the
    // same values in both encodings; the quotes line before them makes the difference. The first
    // operand is made a std::string because two char pointers can't be added.
    const std::vector<Case> cases = {
        {"Latin-1", std::string(kFrenchLatin1) + kFrenchLatin1, std::string(kFrenchUtf8) + kFrenchUtf8},
        {"Windows-1252", std::string(kQuotes1252) + kFrenchLatin1, std::string(kQuotesUtf8) + kFrenchUtf8},
        {"Shift-JIS", kSakuraSjis, kSakuraUtf8},
        {"GB 18030", kJasmineGb, kJasmineUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        std::string encoding;
        // A failed conversion ends the whole test, so later cases don't run; a wrong text or
        // encoding name is noted and the loop goes on.
        ASSERT_TRUE(LyricsEncoding::toUtf8(c.bytes, text, encoding));
        EXPECT_EQ(text, c.utf8) << encoding;
        // The exact name is left open: the first sample reads the same as Latin-1 and as
        // Windows-1252, so either name would fit the bytes.
        EXPECT_NE(encoding, "UTF-8");
    }
}

TEST(LyricsEncodingLinuxTest, ALyricsFileInWindows1252OrShiftJisGivesTheTrackItsWords) {
    std::random_device random;
    // The random number keeps runs at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("dararizud-lyrics-encoding-" + std::to_string(random()));
    fs::create_directories(folder);
    // A title line ending in \r\n, then two timed parts ending in \n. The second part has two
    // lines but one time, so its last line stands without a time.
    std::ofstream(folder / "french.lrc", std::ios::binary)
        << "[ti:Le marin]\r\n[00:01.00]" << kQuotes1252 << "[00:05.00]" << kFrenchLatin1;
    std::ofstream(folder / "sakura.txt", std::ios::binary) << kSakuraSjis;

    MediaTrack french;
    // No french.mp3 is ever written: the lyrics file is found from the track's path alone, by the
    // same name with another extension.
    EXPECT_TRUE(SideLyrics::readInto((folder / "french.mp3").string(), french));
    // The words come without the title line and the times, and the untimed line stays. The substr
    // drops the closing newline of the last line, while the one between the two parts remains.
    EXPECT_EQ(french.lyrics, std::string(kQuotesUtf8) +
                                 std::string(kFrenchUtf8).substr(0, std::string(kFrenchUtf8).size() - 1));
    EXPECT_EQ(french.lyricsSource, "french.lrc");
    EXPECT_TRUE(french.problems.empty());

    MediaTrack sakura;
    EXPECT_TRUE(SideLyrics::readInto((folder / "sakura.ogg").string(), sakura));
    // Unlike the .lrc above, the plain text file keeps its final newline.
    EXPECT_EQ(sakura.lyrics, kSakuraUtf8);
    EXPECT_EQ(sakura.lyricsSource, "sakura.txt");
    EXPECT_TRUE(sakura.problems.empty());
    // With an error code, a failed removal doesn't throw, so it can't fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
