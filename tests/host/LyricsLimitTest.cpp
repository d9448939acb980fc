// Lyrics past the limit are cut after a whole line, or after a whole character in one endless line.
#include "media/LyricsLimit.h"

#include <gtest/gtest.h>

using DararizudHost::LyricsLimit;

TEST(LyricsLimitTest, CutsPastTheLimitAfterAWholeLineOrCharacter) {
    constexpr size_t limit = LyricsLimit::kLargestBytes;
    const std::string line = "la la la\n";
    std::string lines;
    while (lines.size() < limit + 100) {
        lines += line;
    }
    std::string endless(limit - 1, 'a');
    endless += "\xC3\xA9\xC3\xA9"; // a two-byte character across the limit
    struct Case {
        const char* what;
        std::string lyrics;
        bool cut;
        size_t size;
    };
    const std::vector<Case> cases = {
        {"short", "words", false, 5},
        {"exactly the limit", std::string(limit, 'x'), false, limit},
        // Up to the last line end within the limit, without it.
        {"lines past the limit", lines, true,
         (limit - line.size()) / line.size() * line.size() + line.size() - 1},
        {"one endless line", endless, true, limit - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string lyrics = c.lyrics;
        EXPECT_EQ(LyricsLimit::cap(lyrics), c.cut);
        EXPECT_EQ(lyrics.size(), c.size);
        EXPECT_LE(lyrics.size(), limit);
        EXPECT_EQ(lyrics, c.lyrics.substr(0, lyrics.size()));
    }
    EXPECT_EQ(LyricsLimit::cutLine("song.mp3: the lyrics tag"),
              "song.mp3: the lyrics tag is longer than 1 MiB; the rest is left out");
}
