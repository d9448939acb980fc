// The encodings of lyrics files every build reads: UTF-8 with and without its byte order mark,
// UTF-16 by its byte order mark in both byte orders, and what is not text.
#include "media/LyricsEncoding.h"

#include <gtest/gtest.h>

using DararizudHost::LyricsEncoding;

TEST(LyricsEncodingTest, ReadsUtf8AndUtf16ByTheirMarksAndRefusesWhatIsNoText) {
    struct Case {
        const char* what;
        std::string bytes;
        bool text;
        std::string utf8;
        std::string encoding;
    };
    // Bytes that contain NULs are given with their length, since a string built from a plain
    // literal would end at the first one. Some literals are split after a hex escape because a
    // following "c" or "a" would be read as another hex digit. In the case past U+FFFF, the units
    // D83D and DE35 are one surrogate pair, 0x10000 + (0x3D << 10) + 0x235 = U+1F635, which takes
    // four bytes in UTF-8.
    const std::vector<Case> cases = {
        {"UTF-8", "caf\xC3\xA9\nline", true, "caf\xC3\xA9\nline", "UTF-8"},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         true, "caf\xC3\xA9", "UTF-8"},
        {"UTF-16 LE with its mark",
         std::string("\xFF\xFE"
                     "c\0a\0f\0\xE9\0\n\0",
                     12),
         true, "caf\xC3\xA9\n", "UTF-16LE"},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10), true, "caf\xC3\xA9",
         "UTF-16BE"},
        {"UTF-16 LE past U+FFFF", std::string("\xFF\xFE\x3D\xD8\x35\xDE", 6), true, "\xF0\x9F\x98\xB5",
         "UTF-16LE"},
        {"UTF-16 cut in a unit",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         false, "", ""},
        {"UTF-16 with a lone surrogate",
         std::string("\xFF\xFE\x3D\xD8"
                     "a\0",
                     6),
         false, "", ""},
        {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), false, "", ""},
        {"text with a NUL", std::string("words\0more", 10), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        std::string encoding;
        const bool isText = LyricsEncoding::toUtf8(c.bytes, text, encoding);
        EXPECT_EQ(isText, c.text);
        // For refused bytes only the return value is checked; the empty strings in those cases say
        // nothing about what the two outputs hold.
        if (c.text) {
            EXPECT_EQ(text, c.utf8);
            EXPECT_EQ(encoding, c.encoding);
        }
    }
}
