// UTF-8 from scripts into the protocol's counted UTF-16 strings.
#include "protocol/CountedStringEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

using DararizudHost::CountedStringEncoder;

namespace {

// Checks how UTF-8 becomes a VisualCountedString, where units[0] holds the number of UTF-16 units
// and the text starts at units[1]. The table compares count and units for well-formed and
// ill-formed input, through unitsOf, which copies just the counted part. The other tests cover the
// limit of 255 units, the zeroed tail and the separate check for well-formed input. encode returns
// false when text is cut, yet true when ill-formed bytes were merely replaced.
std::vector<VisualUniChar> unitsOf(const VisualCountedString& string) {
    return std::vector<VisualUniChar>(string.units + 1, string.units + 1 + string.units[0]);
}

struct EncodingCase {
    const char* utf8;
    std::vector<VisualUniChar> units;
};

class CountedStringEncoderCaseTest : public ::testing::TestWithParam<EncodingCase> {};

} // namespace

TEST_P(CountedStringEncoderCaseTest, EncodesTheTextAsUTF16WithItsCount) {
    VisualCountedString string;
    EXPECT_TRUE(CountedStringEncoder::encode(GetParam().utf8, string));
    EXPECT_EQ(string.units[0], GetParam().units.size());
    EXPECT_EQ(unitsOf(string), GetParam().units);
}

// The emoji is U+1F600: less 0x10000 that is 0xF600, whose upper ten bits 0x3D give 0xD83D and
// lower ten bits 0x200 give 0xDE00. E2 98 begins a valid sequence and so counts as one subpart,
// while A0 may not follow ED, so ED A0 80 gives three replacements.
INSTANTIATE_TEST_SUITE_P(Texts, CountedStringEncoderCaseTest,
                         ::testing::Values(EncodingCase{"", {}}, EncodingCase{"Abc", {'A', 'b', 'c'}},
                                           EncodingCase{"Hé", {'H', 0x00E9}}, EncodingCase{"☃", {0x2603}},
                                           EncodingCase{"😀!", {0xD83D, 0xDE00, '!'}},
                                           // Ill-formed input: one U+FFFD per maximal ill-formed subpart.
                                           EncodingCase{"a\xE2\x98", {'a', 0xFFFD}},
                                           EncodingCase{"\xC0\xAF", {0xFFFD, 0xFFFD}},
                                           EncodingCase{"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
                                           EncodingCase{"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
                                           EncodingCase{"\xE2\x98x", {0xFFFD, 'x'}},
                                           EncodingCase{"\xFF", {0xFFFD}}));

TEST(CountedStringEncoderTest, TextLongerThan255CharactersIsCutAt255AndSaysSo) {
    VisualCountedString string;
    EXPECT_FALSE(CountedStringEncoder::encode(std::string(300, 'x'), string));
    EXPECT_EQ(string.units[0], 255);
    EXPECT_EQ(unitsOf(string), std::vector<VisualUniChar>(255, 'x'));
}

TEST(CountedStringEncoderTest, CutNeverKeepsHalfASurrogatePair) {
    VisualCountedString string;
    EXPECT_FALSE(CountedStringEncoder::encode(std::string(254, 'x') + "😀", string));
    // The emoji needs two units and only one is left after 254, so the whole pair is dropped and
    // the last unit stays zero.
    EXPECT_EQ(string.units[0], 254);
    EXPECT_EQ(string.units[255], 0);
}

TEST(CountedStringEncoderTest, ExactlyFittingTextIsKeptWhole) {
    VisualCountedString string;
    EXPECT_TRUE(CountedStringEncoder::encode(std::string(253, 'x') + "😀", string));
    // 253 letters and the two halves of the pair fill the 255 units exactly, so nothing is cut.
    EXPECT_EQ(string.units[0], 255);
    EXPECT_EQ(string.units[254], 0xD83D);
    EXPECT_EQ(string.units[255], 0xDE00);
}

TEST(CountedStringEncoderTest, UnitsAfterTheCountAreZeroWhateverWasThereBefore) {
    VisualCountedString string;
    // Filling the record with ones first makes a unit that encode leaves unwritten show up as
    // 0xFFFF. The loop starts at 3, just after the count and the two letters.
    std::memset(&string, 0xFF, sizeof(string));
    CountedStringEncoder::encode("ab", string);
    for (int i = 3; i < 256; ++i) {
        ASSERT_EQ(string.units[i], 0) << "unit " << i;
    }
}

TEST(CountedStringEncoderTest, WellFormedUTF8IsToldFromIllFormed) {
    EXPECT_TRUE(CountedStringEncoder::isWellFormedUTF8("plain"));
    // The escaped bytes are U+10FFFF, the last code point, so the upper limit itself is accepted.
    EXPECT_TRUE(CountedStringEncoder::isWellFormedUTF8("Hé ☃ 😀 \xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(CountedStringEncoder::isWellFormedUTF8("\xC3"));
    EXPECT_FALSE(CountedStringEncoder::isWellFormedUTF8("\xE0\x80\x80"));     // overlong
    EXPECT_FALSE(CountedStringEncoder::isWellFormedUTF8("\xED\xB0\x80"));     // surrogate
    EXPECT_FALSE(CountedStringEncoder::isWellFormedUTF8("\xF4\x90\x80\x80")); // past U+10FFFF
}
