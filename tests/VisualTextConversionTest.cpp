/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions against exact expected values.
 * The tables go through decode() and encode(), which call the converter twice, once without an
 * output buffer for the size and once to write, and so hold the two answers to each other as well.
 * Ill-formed input comes out as U+FFFD and does not end the conversion, while missing input or an
 * output that is too small gives 0.
 */
#include "Tools/VisualTextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vavavo::VisualTextConversion;

namespace {

std::vector<uint16_t> decode(const std::string& bytes) {
    const size_t needed = VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), nullptr, 0);
    std::vector<uint16_t> units(needed);
    const size_t written =
        VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), units.data(), units.size());
    EXPECT_EQ(written, needed);
    return units;
}

std::string encode(const std::vector<uint16_t>& units) {
    const size_t needed = VisualTextConversion::utf16ToUtf8(units.data(), units.size(), nullptr, 0);
    std::string bytes(needed, '\0');
    const size_t written =
        VisualTextConversion::utf16ToUtf8(units.data(), units.size(), bytes.data(), bytes.size());
    EXPECT_EQ(written, needed);
    return bytes;
}

constexpr uint16_t R = 0xFFFD;

} // namespace

TEST(VisualTextConversionTest, DecodesWellFormedTextOfEveryLength) {
    struct Case {
        std::string bytes;
        std::vector<uint16_t> units;
    };
    // U+1F3B5 lies above 0xFFFF and needs a surrogate pair: less 0x10000 it is 0xF3B5, whose upper
    // bits 0x3C give 0xD83C and whose lower ten, 0x3B5, give 0xDFB5. The text with a zero byte is
    // built with its length, as a plain literal would end there.
    const Case cases[] = {
        {"A", {0x41}},
        {"\xC3\xA4", {0xE4}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x9F\x8E\xB5", {0xD83C, 0xDFB5}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {std::string("a\0b", 3), {0x61, 0x00, 0x62}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.units) << c.bytes;
        EXPECT_EQ(encode(c.units), c.bytes);
    }
}

TEST(VisualTextConversionTest, EachIllFormedSequenceBecomesOneReplacementCharacter) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> units;
        // Sequences with a valid lead but an out-of-range second byte: Linux counts them by
        // Unicode's maximal subparts; the system conversion under Wine groups them differently,
        // so there only "nothing but replacement characters" is required.
        bool countsBySubparts;
    };
    // E0 80 AF gives three: E0 needs a second byte of A0 or more, so 80 cannot belong to it and
    // each byte stands alone. E2 82 is a valid beginning that only lacks its end, so both bytes
    // share one.
    const Case cases[] = {
        {"lone continuation", "a\x80z", {0x61, R, 0x7A}, false},
        {"two continuations", "\x80\xBF", {R, R}, false},
        {"invalid lead C0", "\xC0\xAF", {R, R}, false},
        {"invalid lead F5", "\xF5\x80", {R, R}, false},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}, true},
        {"surrogate encoded", "\xED\xA0\x80", {R, R, R}, true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, true},
        {"truncated three-byte sequence then ASCII", "\xE2\x82z", {R, 0x7A}, false},
        {"truncated four-byte sequence at the end", "a\xF0\x9F\x8E", {0x61, R}, false},
        {"lead followed by lead", "\xC3\xC3\xA4", {R, 0xE4}, false},
    };
    for (const auto& c : cases) {
        const std::vector<uint16_t> units = decode(c.bytes);
#if defined(_WIN32)
        if (c.countsBySubparts) {
            ASSERT_FALSE(units.empty()) << c.what;
            EXPECT_LE(units.size(), c.bytes.size()) << c.what;
            for (uint16_t unit : units) {
                EXPECT_EQ(unit, R) << c.what;
            }
            continue;
        }
#endif
        EXPECT_EQ(units, c.units) << c.what;
    }
}

TEST(VisualTextConversionTest, NeverReadsPastTheGivenCount) {
    // The count ends in the middle of a sequence; the bytes after it must not complete it.
    const char text[] = "ab\xC3\xA4";
    std::vector<uint16_t> units(8);
    // Only 61, 62 and C3 are counted. Reading on to A4 would give 0xE4 instead of the replacement.
    const size_t written = VisualTextConversion::utf8ToUtf16(text, 3, units.data(), units.size());
    ASSERT_EQ(written, 3u);
    EXPECT_EQ(units[0], 0x61);
    EXPECT_EQ(units[1], 0x62);
    EXPECT_EQ(units[2], R);
}

TEST(VisualTextConversionTest, LoneSurrogatesEncodeAsReplacementCharacter) {
    EXPECT_EQ(encode({0xD800}), "\xEF\xBF\xBD");
    // The literal is split because A is a hexadecimal digit and would otherwise be taken into the
    // escape before it.
    EXPECT_EQ(encode({0xDC00, 0x41}), "\xEF\xBF\xBD"
                                      "A");
    EXPECT_EQ(encode({0xD83C, 0x41}), "\xEF\xBF\xBD"
                                      "A");
}

TEST(VisualTextConversionTest, EmptyInputAndTooSmallOutputGiveZero) {
    uint16_t units[2];
    EXPECT_EQ(VisualTextConversion::utf8ToUtf16("", 0, units, 2), 0u);
    EXPECT_EQ(VisualTextConversion::utf8ToUtf16(nullptr, 3, units, 2), 0u);
    // Three units do not fit in two: the result is 0, not the two that would fit.
    EXPECT_EQ(VisualTextConversion::utf8ToUtf16("abc", 3, units, 2), 0u);
    char bytes[1];
    const uint16_t wide[] = {0xE4};
    EXPECT_EQ(VisualTextConversion::utf16ToUtf8(wide, 1, bytes, 1), 0u);
}
