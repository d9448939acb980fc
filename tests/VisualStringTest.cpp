/*
 * Pins down how a UTF-16 string is built from UTF-8 or UTF-16, cut into lines and parts, changed,
 * compared, copied and filled by a download. Most groups pair a case struct with a parameterised
 * test and a table of inputs and expected results. Inputs mostly go in through fromUnits and
 * results come back through unitsOf, which gives gtest values it can compare and print. Since
 * unitsOf shows a missing buffer and a set empty string alike, tests that care about the
 * difference look at getCodeUnits themselves. The download tests share the process-wide
 * notification queue and therefore empty it before they act.
 */
#include "Tools/VisualString.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Vavavo::VisualIdentifier;
using Vavavo::VisualString;

namespace {

// The count is passed explicitly, so embedded zeros stay part of the text and empty input gives a
// set empty string, not one without buffer.
VisualString fromUnits(const std::u16string& units) {
    return VisualString(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
}

// The text of a string; a string without buffer and a set empty string both give "".
std::u16string unitsOf(const VisualString& string) {
    const uint16_t* units = string.getCodeUnits();
    // Without a buffer there is no range to copy, so this case must leave before the pointer
    // arithmetic below.
    if (units == nullptr) {
        return {};
    }
    // The end comes from the length and not from a terminator, so units behind an embedded zero
    // are compared too.
    return std::u16string(units, units + string.getLength());
}

// Collects the lines through getLineCount and getLine, so it depends on both agreeing. Empty lines
// have no buffer and come out as "", which is how the tables write them.
std::vector<std::u16string> linesOf(const VisualString& string) {
    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < string.getLineCount(); ++i) {
        lines.push_back(unitsOf(*string.getLine(i)));
    }
    return lines;
}

// Keeps the order of the parts, so a comparison with a table also checks that order.
std::vector<std::u16string> unitsOfParts(const std::vector<std::unique_ptr<VisualString>>& parts) {
    std::vector<std::u16string> result;
    for (const auto& part : parts) {
        result.push_back(unitsOf(*part));
    }
    return result;
}

// Names the instances of a table after the name field of its cases.
template <typename Case> std::string caseName(const testing::TestParamInfo<Case>& testInfo) {
    // gtest builds the test name from this, so names must be unique within a table and hold just
    // letters, digits or underscores.
    return testInfo.param.name;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Line table

struct LineCase {
    const char* name;
    std::u16string text;
    // In order of appearance, with "" for an empty line and no entry for a break at the very end.
    std::vector<std::u16string> lines;
};

// The class adds nothing to its base; it is the name that ties the parameterised test to its
// table. The other table classes work the same way.
class VisualStringLineTable : public testing::TestWithParam<LineCase> {};

TEST_P(VisualStringLineTable, SplitsTheTextIntoTheExpectedLines) {
    const LineCase& theCase = GetParam();
    const VisualString string = fromUnits(theCase.text);
    // Checked apart from the contents, because linesOf takes its own loop bound from this count.
    EXPECT_EQ(string.getLineCount(), theCase.lines.size());
    EXPECT_EQ(linesOf(string), theCase.lines);
}

// A break ends a line, and text after the last break forms one more line if there is any. So
// "\r\r" ends two empty lines and adds no third, while "a\n\nb" gives "a", "" and "b". Two
// different break units in a row are one break: in "a\n\r\nb" the LF CR pair ends "a", and the LF
// left over ends an empty line before "b".
INSTANTIATE_TEST_SUITE_P(
    , VisualStringLineTable,
    testing::Values(LineCase{"NoTextHasNoLines", u"", {}},
                    LineCase{"TextWithoutBreakIsOneLine", u"abc", {u"abc"}},
                    LineCase{"TwoLineFeedsEndAnEmptyLine", u"a\n\nb", {u"a", u"", u"b"}},
                    LineCase{"CarriageReturnLineFeedIsOneBreak", u"a\r\nb", {u"a", u"b"}},
                    LineCase{"LineFeedCarriageReturnIsOneBreak", u"a\n\rb", {u"a", u"b"}},
                    LineCase{"LoneCarriageReturnIsABreak", u"a\rb", {u"a", u"b"}},
                    LineCase{"CarriageReturnLineFeedAtTheStartGivesOneEmptyLine", u"\r\nabc", {u"", u"abc"}},
                    LineCase{"TwoCarriageReturnsGiveTwoEmptyLines", u"\r\r", {u"", u""}},
                    LineCase{"LineFeedCarriageReturnAloneGivesOneEmptyLine", u"\n\r", {u""}},
                    LineCase{"TrailingBreakAddsNoLine", u"a\n", {u"a"}},
                    LineCase{"TrailingCarriageReturnLineFeedAddsNoLine", u"a\r\n", {u"a"}},
                    LineCase{
                        "RepeatedCarriageReturnLineFeedEndsAnEmptyLine", u"a\r\n\r\nb", {u"a", u"", u"b"}},
                    // The pair's first unit decides: after CR LF another LF is still part of the same break.
                    LineCase{"LineFeedAfterCarriageReturnLineFeedEndsNoLine", u"a\r\n\nb", {u"a", u"b"}},
                    LineCase{"LineFeedCarriageReturnLineFeedEndsAnEmptyLine", u"a\n\r\nb", {u"a", u"", u"b"}},
                    LineCase{"BlanksAndTabsBelongToTheLine", u" a\t\n b ", {u" a\t", u" b "}}),
    caseName<LineCase>);

TEST(VisualStringLines, EmptyLineAndBadIndexGiveAStringWithoutBuffer) {
    const VisualString string = fromUnits(u"a\n\nb");
    // The empty line is counted, yet its string has no buffer, so a caller cannot tell it from a
    // bad index by the result alone.
    EXPECT_EQ(string.getLine(1)->getCodeUnits(), nullptr);
    // The text has three lines with indexes 0 to 2, so 3 is the first bad index. UINT32_MAX would
    // become 0 if one were added to it, which a careless range check could let through.
    EXPECT_EQ(string.getLine(3)->getCodeUnits(), nullptr);
    EXPECT_EQ(string.getLine(UINT32_MAX)->getCodeUnits(), nullptr);
}

TEST(VisualStringLines, EveryLineIsANewStringWithItsOwnIdentity) {
    const VisualString string = fromUnits(u"a\nb");
    const auto first = string.getLine(0);
    const auto again = string.getLine(0);
    EXPECT_NE(first->getIdentifier(), string.getIdentifier());
    // Asking twice for the same line gives two identifiers, so lines cannot be matched by
    // identity.
    EXPECT_NE(first->getIdentifier(), again->getIdentifier());
}

// ---------------------------------------------------------------------------------------------
// Visible count and blank strings

struct VisibleCase {
    const char* name;
    std::u16string text;
    // Counted in UTF-16 units, not in characters.
    uint32_t visibleCount;
};

class VisualStringVisibleCount : public testing::TestWithParam<VisibleCase> {};

TEST_P(VisualStringVisibleCount, CountsUnitsThatAreNotTabBreakOrSpace) {
    const VisibleCase& theCase = GetParam();
    const VisualString string = fromUnits(theCase.text);
    EXPECT_EQ(string.getVisibleCount(), theCase.visibleCount);
    // Blank means exactly that no unit is visible, so the two answers must agree in every case.
    EXPECT_EQ(string.isBlank(), theCase.visibleCount == 0);
}

// In " ab\tc\r\nd " nine units go in; two spaces, one tab, one CR and one LF drop out, which
// leaves 4. A character outside the basic plane is stored as two units and so counts twice.
INSTANTIATE_TEST_SUITE_P(
    , VisualStringVisibleCount,
    testing::Values(VisibleCase{"SpacesOnlyAreBlank", u"    ", 0}, VisibleCase{"SingleTabIsBlank", u"\t", 0},
                    VisibleCase{"BreaksOnlyAreBlank", u"\r\n\n\r", 0}, VisibleCase{"SetEmptyIsBlank", u"", 0},
                    VisibleCase{"WordsBetweenBlanks", u" ab\tc\r\nd ", 4},
                    // Only the four units count as invisible, other white space is visible.
                    VisibleCase{"VerticalTabIsVisible", u"\v", 1},
                    VisibleCase{"NoBreakSpaceIsVisible", u"\u00a0", 1},
                    VisibleCase{"SurrogatePairCountsAsTwoUnits", u"\U0001F600", 2}),
    caseName<VisibleCase>);

TEST(VisualStringVisibleCountWithoutText, StringWithoutBufferIsBlank) {
    // No buffer at all, unlike the SetEmptyIsBlank case of the table, which has one of length
    // zero.
    const VisualString string;
    EXPECT_EQ(string.getLength(), 0u);
    EXPECT_EQ(string.getLineCount(), 0u);
    EXPECT_TRUE(string.isBlank());
}

// ---------------------------------------------------------------------------------------------
// Split

struct SplitCase {
    const char* name;
    std::u16string text;
    // A single unit does the separating; units behind the first have no effect.
    std::u16string separator;
    std::vector<std::u16string> parts;
};

class VisualStringSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(VisualStringSplit, GivesTheNonEmptyPartsBetweenSeparators) {
    const SplitCase& theCase = GetParam();
    const VisualString string = fromUnits(theCase.text);
    // The result owns its parts, and unitsOfParts copies their text before the temporary vector is
    // destroyed.
    EXPECT_EQ(unitsOfParts(string.split(fromUnits(theCase.separator))), theCase.parts);
}

// "1.2|x||y" has four stretches between separators: "1.2", "x", "" and "y". The empty one is
// dropped, so three parts remain and a part's index does not tell its column in the input. With
// the separator "|-" the text "a-b|c" is cut at "|" alone, giving "a-b" and "c". An empty
// separator cuts nowhere.
INSTANTIATE_TEST_SUITE_P(
    , VisualStringSplit,
    testing::Values(SplitCase{"EmptyPartsAreDropped", u"1.2|x||y", u"|", {u"1.2", u"x", u"y"}},
                    SplitCase{"SeparatorsAtBothEnds", u"|a|", u"|", {u"a"}},
                    SplitCase{"OnlySeparatorsGiveNoParts", u"||", u"|", {}},
                    SplitCase{"NoSeparatorGivesTheWholeText", u"abc", u"|", {u"abc"}},
                    SplitCase{"OnlyTheFirstUnitOfTheSeparatorCounts", u"a-b|c", u"|-", {u"a-b", u"c"}},
                    SplitCase{"EmptySeparatorGivesTheWholeText", u"a|b", u"", {u"a|b"}},
                    SplitCase{"EmptyTextGivesNoParts", u"", u"|", {}}),
    caseName<SplitCase>);

// ---------------------------------------------------------------------------------------------
// Line break normalisation

struct NormalizeCase {
    const char* name;
    std::u16string text;
    std::u16string normalized;
    // The count after the rewrite; a count kept from the old text would fail for inputs where
    // breaks were added.
    uint32_t lineCount;
};

class VisualStringNormalizeLineBreaks : public testing::TestWithParam<NormalizeCase> {};

TEST_P(VisualStringNormalizeLineBreaks, RewritesBreaksAndRecountsLines) {
    const NormalizeCase& theCase = GetParam();
    VisualString string = fromUnits(theCase.text);
    // Works in place, so length and line count have to follow the new text.
    string.normalizeLineBreaks();
    EXPECT_EQ(unitsOf(string), theCase.normalized);
    EXPECT_EQ(string.getLength(), theCase.normalized.size());
    EXPECT_EQ(string.getLineCount(), theCase.lineCount);
}

// A CR without LF behind it and a vertical tab each become CR LF, while a lone LF is left as it
// is. In "a\rb\vc\n" two units grow to pairs, so 6 units become 8, and the three breaks end three
// lines. The pair case guards against a second LF being added to a CR that already has one.
INSTANTIATE_TEST_SUITE_P(
    , VisualStringNormalizeLineBreaks,
    testing::Values(NormalizeCase{"CarriageReturnAndVerticalTabBecomePairs", u"a\rb\vc\n", u"a\r\nb\r\nc\n",
                                  3},
                    NormalizeCase{"CarriageReturnAtTheEndGetsALineFeed", u"a\r", u"a\r\n", 1},
                    NormalizeCase{"PairStaysAsItIs", u"a\r\nb", u"a\r\nb", 2},
                    NormalizeCase{"LoneLineFeedStays", u"a\nb", u"a\nb", 2},
                    NormalizeCase{"TwoCarriageReturnsBecomeTwoPairs", u"\r\r", u"\r\n\r\n", 2},
                    NormalizeCase{"VerticalTabStartsANewLine", u"a\vb", u"a\r\nb", 2}),
    caseName<NormalizeCase>);

TEST(VisualStringNormalizeLineBreaksWithoutText, StringWithoutBufferStaysWithoutBuffer) {
    VisualString string;
    string.normalizeLineBreaks();
    EXPECT_EQ(string.getCodeUnits(), nullptr);
    // Equality also compares whether a buffer exists, so this would fail if normalising had
    // created an empty one.
    EXPECT_EQ(string, VisualString());
}

// ---------------------------------------------------------------------------------------------
// Decoding UTF-8 input

struct DecodeCase {
    const char* name;
    std::string bytes; // what lies in memory, possibly more than the count
    // Either the number of bytes to decode or kZeroTerminated, which reads up to the first zero
    // byte.
    int32_t byteCount;
    std::u16string units;
};

class VisualStringUTF8Input : public testing::TestWithParam<DecodeCase> {};

TEST_P(VisualStringUTF8Input, DecodesExactlyTheGivenBytes) {
    const DecodeCase& theCase = GetParam();
    // For the cut cases the memory holds more than the count, so reading too far would change the
    // result instead of going unnoticed.
    const VisualString string(theCase.bytes.c_str(), theCase.byteCount);
    EXPECT_EQ(unitsOf(string), theCase.units);
    EXPECT_EQ(string.getLength(), theCase.units.size());
}

// A sequence cut off by the count gives one U+FFFD however many of its bytes were there: E2 82
// without AC is one replacement. Bytes that cannot begin a sequence are replaced singly, so FF FE
// and the overlong C0 AF give two each. F0 9F 98 80 is U+1F600 and takes two units. The literal
// "a\x80" "b" is split because a hex escape would otherwise take in the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    , VisualStringUTF8Input,
    testing::Values(DecodeCase{"ZeroTerminatedAscii", "abc", VisualString::kZeroTerminated, u"abc"},
                    DecodeCase{"CountShorterThanTheTextStopsAtTheCount", "abcdef", 3, u"abc"},
                    DecodeCase{"CountIncludesEmbeddedZero", std::string("a\0b", 3), 3,
                               std::u16string(u"a\0b", 3)},
                    DecodeCase{"TwoByteSequence", "\xC3\xA4", VisualString::kZeroTerminated, u"\u00e4"},
                    DecodeCase{"FourByteSequenceBecomesASurrogatePair", "\xF0\x9F\x98\x80",
                               VisualString::kZeroTerminated, u"\U0001F600"},
                    // The byte behind the count would complete the sequence if it were read.
                    DecodeCase{"SequenceCutByTheCountIsOneReplacement", "a\xC3\xA4", 2, u"a\uFFFD"},
                    DecodeCase{"ThreeByteSequenceCutAfterTwoIsOneReplacement", "\xE2\x82\xAC", 2, u"\uFFFD"},
                    DecodeCase{"LoneContinuationByteIsReplaced",
                               "a\x80"
                               "b",
                               VisualString::kZeroTerminated, u"a\uFFFDb"},
                    DecodeCase{"InvalidBytesAreReplacedOneByOne", "\xFF\xFE", VisualString::kZeroTerminated,
                               u"\uFFFD\uFFFD"},
                    DecodeCase{"OverlongFormIsReplacedPerByte", "\xC0\xAF", VisualString::kZeroTerminated,
                               u"\uFFFD\uFFFD"}),
    caseName<DecodeCase>);

TEST(VisualStringUTF8InputWithoutUnits, InputThatDecodesToNothingLeavesNoBuffer) {
    // Empty UTF-8 input leaves no buffer, whereas empty UTF-16 input gives a set empty string.
    EXPECT_EQ(VisualString("", VisualString::kZeroTerminated).getCodeUnits(), nullptr);
    EXPECT_EQ(VisualString("abc", 0).getCodeUnits(), nullptr);
    // The cast picks the UTF-8 constructor, since a bare nullptr would fit the UTF-16 one as well.
    EXPECT_EQ(VisualString(static_cast<const char*>(nullptr)).getCodeUnits(), nullptr);
}

TEST(VisualStringUTF8InputWithoutUnits, FactoryBuildsTheSameTextOnTheHeap) {
    // The count of 2 takes x and the first byte of the two-byte sequence, so the factory shows the
    // same single replacement as the constructor.
    const auto string = VisualString::createWithUTF8Text("x\xC3\xA4y", 2);
    EXPECT_EQ(unitsOf(*string), u"x\uFFFD");
}

// ---------------------------------------------------------------------------------------------
// UTF-16 input

TEST(VisualStringUTF16Input, CopiesUpToTheTerminatorOrExactlyTheCount) {
    // Built with a count because the constructor without one would stop at the embedded zero.
    const std::u16string text(u"ab\0cd", 5);
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    EXPECT_EQ(unitsOf(VisualString(units)), u"ab");
    EXPECT_EQ(unitsOf(VisualString(units, 5)), text);
    // Index 5 is one past the five units: the buffer carries a terminator that the length does not
    // include.
    EXPECT_EQ(VisualString(units, 5).getCodeUnits()[5], 0u);
    // Units 3 and 4 are c and d; the count of 1 ends the copy after c although no zero follows it.
    EXPECT_EQ(unitsOf(*VisualString::createWithUTF16Text(units + 3, 1)), u"c");
}

TEST(VisualStringUTF16Input, NoUnitsGiveASetEmptyStringAndNullGivesNone) {
    const uint16_t none[] = {0};
    // A valid pointer with nothing to read still creates a buffer, whether the end comes from the
    // terminator or from a count of zero. Just the null pointer leaves the string without one.
    EXPECT_NE(VisualString(none).getCodeUnits(), nullptr);
    EXPECT_NE(VisualString(none, 0).getCodeUnits(), nullptr);
    EXPECT_EQ(VisualString(static_cast<const uint16_t*>(nullptr)).getCodeUnits(), nullptr);
}

TEST(VisualStringUTF16Input, CodeUnitOutOfRangeIsZero) {
    const VisualString string = fromUnits(u"ab");
    EXPECT_EQ(string.getCodeUnitAt(1), u'b');
    // Index 2 equals the length and is the first one out of range. The answer 0 also stands for an
    // embedded zero unit, so callers that must tell them apart have to compare with the length.
    EXPECT_EQ(string.getCodeUnitAt(2), 0u);
    EXPECT_EQ(string.getCodeUnitAt(UINT32_MAX), 0u);
    EXPECT_EQ(VisualString().getCodeUnitAt(0), 0u);
}

// ---------------------------------------------------------------------------------------------
// UTF-8 form

struct EncodeCase {
    const char* name;
    std::u16string units;
    std::string bytes;
};

class VisualStringUTF8Form : public testing::TestWithParam<EncodeCase> {};

TEST_P(VisualStringUTF8Form, EncodesAllUnits) {
    const EncodeCase& theCase = GetParam();
    VisualString string = fromUnits(theCase.units);
    // The std::string is read up to the first zero byte, so a case with an embedded zero unit
    // could not be compared this way.
    EXPECT_EQ(std::string(string.getUTF8()), theCase.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    , VisualStringUTF8Form,
    testing::Values(EncodeCase{"Ascii", u"abc", "abc"}, EncodeCase{"TwoBytes", u"\u00e4", "\xC3\xA4"},
                    EncodeCase{"ThreeBytes", u"\u20ac", "\xE2\x82\xAC"},
                    EncodeCase{"SurrogatePairBecomesFourBytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
                    EncodeCase{"LoneSurrogateBecomesReplacement",
                               std::u16string(1, static_cast<char16_t>(0xD800)), "\xEF\xBF\xBD"},
                    EncodeCase{"SetEmptyString", u"", ""}),
    caseName<EncodeCase>);

TEST(VisualStringUTF8FormAfterChange, FollowsTheTextAfterAChange) {
    VisualString string = fromUnits(u"a\r");
    // Asked for before the change, so that a UTF-8 form kept from this call would show up as stale
    // below.
    EXPECT_STREQ(string.getUTF8(), "a\r");
    string.normalizeLineBreaks();
    EXPECT_STREQ(string.getUTF8(), "a\r\n");
    // A string without buffer still gives a readable "", not null.
    EXPECT_STREQ(VisualString().getUTF8(), "");
}

// ---------------------------------------------------------------------------------------------
// Append

TEST(VisualStringAppend, EightBitTextIsAppendedAfterTheReceiver) {
    const VisualString string("A");
    const auto appended = string.append(" : ");
    EXPECT_EQ(unitsOf(*appended), u"A : ");
    // Appending builds a new string and leaves the receiver as it was.
    EXPECT_EQ(unitsOf(string), u"A");
}

// Text appended as char is not decoded as UTF-8, unlike text given to the constructor: the byte
// 0xC3 becomes U+00C3, whatever follows it. UTF-8 text with characters beyond ASCII therefore has
// to be turned into a VisualString before it is appended.
TEST(VisualStringAppend, EveryHighByteBecomesTheSameCodePoint) {
    std::string highBytes;
    std::u16string expected;
    // The counter is an int because an eight-bit one could not get past 0xFF to end the loop.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        highBytes.push_back(static_cast<char>(byte));
        expected.push_back(static_cast<char16_t>(byte));
    }
    const auto appended = VisualString("x").append(highBytes.c_str());
    EXPECT_EQ(unitsOf(*appended), u"x" + expected);
}

TEST(VisualStringAppend, StringIsAppendedAndTheResultRecounted) {
    const auto appended = fromUnits(u"a").append(fromUnits(u"\n b"));
    EXPECT_EQ(unitsOf(*appended), u"a\n b");
    // The break comes from the appended part and the first line from the receiver, so the counts
    // must describe the joined text. Of the units a, LF, space and b, two are visible.
    EXPECT_EQ(appended->getLineCount(), 2u);
    EXPECT_EQ(appended->getVisibleCount(), 2u);
}

TEST(VisualStringAppend, ResultHasNoBufferOnlyWhenNothingIsThere) {
    const VisualString none;
    const VisualString setEmpty = fromUnits(u"");
    // When no unit is added, the receiver decides: without a buffer it stays without one even if a
    // set empty string is appended, and a set empty receiver stays set.
    EXPECT_EQ(none.append(none)->getCodeUnits(), nullptr);
    EXPECT_EQ(none.append("")->getCodeUnits(), nullptr);
    EXPECT_EQ(none.append(setEmpty)->getCodeUnits(), nullptr);
    EXPECT_EQ(unitsOf(*none.append("x")), u"x");
    EXPECT_EQ(unitsOf(*none.append(fromUnits(u"y"))), u"y");
    // Comparing with setEmpty rather than through unitsOf also proves that the buffer is there.
    EXPECT_EQ(*setEmpty.append(""), setEmpty);
    EXPECT_EQ(*setEmpty.append(none), setEmpty);
}

// ---------------------------------------------------------------------------------------------
// Substring

struct SubstringCase {
    const char* name;
    uint32_t start;
    uint32_t count;
    // Tells a valid empty range from a rejected one, since both give "" as units.
    bool hasBuffer;
    std::u16string units;
};

class VisualStringSubstring : public testing::TestWithParam<SubstringCase> {};

TEST_P(VisualStringSubstring, GivesTheUnitsInRangeOrAStringWithoutBuffer) {
    const SubstringCase& theCase = GetParam();
    const auto part = fromUnits(u"hello").substring(theCase.start, theCase.count);
    EXPECT_EQ(part->getCodeUnits() != nullptr, theCase.hasBuffer);
    EXPECT_EQ(unitsOf(*part), theCase.units);
}

// With the 5 units of "hello", start 5 and count 0 is still a valid range and gives a set empty
// string. A range that runs past the end is refused whole: start 3 and count 3 would need 6 units
// and does not give "lo". UINT32_MAX plus 2 wraps to 1 in 32 bits, so a plain test of the sum
// against 5 would accept it.
INSTANTIATE_TEST_SUITE_P(, VisualStringSubstring,
                         testing::Values(SubstringCase{"Middle", 1, 3, true, u"ell"},
                                         SubstringCase{"Whole", 0, 5, true, u"hello"},
                                         SubstringCase{"NoUnitsAtTheEnd", 5, 0, true, u""},
                                         SubstringCase{"CountPastTheEnd", 3, 3, false, u""},
                                         SubstringCase{"StartPastTheEnd", 6, 0, false, u""},
                                         SubstringCase{"SumThatWouldWrapAround", UINT32_MAX, 2, false, u""}),
                         caseName<SubstringCase>);

TEST(VisualStringSubstringWithoutText, StringWithoutBufferGivesOnlyStringsWithoutBuffer) {
    // The range 0, 0 fits a length of zero, but with no buffer to cut from the result has none
    // either.
    EXPECT_EQ(VisualString().substring(0, 0)->getCodeUnits(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Equality

struct EqualityCase {
    const char* name;
    // A function instead of a value, so both sides are built anew inside the test. Lambdas without
    // captures convert to this pointer type.
    VisualString (*left)();
    VisualString (*right)();
    bool equal;
};

class VisualStringEquality : public testing::TestWithParam<EqualityCase> {};

TEST_P(VisualStringEquality, ComparesBufferPresenceAndUnits) {
    const EqualityCase& theCase = GetParam();
    const VisualString left = theCase.left();
    const VisualString right = theCase.right();
    EXPECT_EQ(left == right, theCase.equal);
    EXPECT_EQ(left != right, !theCase.equal);
    // Swapping the sides must not matter, which is worth checking where one is a prefix of the
    // other or has no buffer.
    EXPECT_EQ(right == left, theCase.equal);
}

// Identifiers play no part in equality: "ab" from UTF-16 and "ab" from UTF-8 are equal. In the
// last case the strings differ behind an embedded zero, so a comparison that stopped at the first
// zero would wrongly call them equal.
INSTANTIATE_TEST_SUITE_P(
    , VisualStringEquality,
    testing::Values(
        EqualityCase{"BothWithoutBuffer", [] { return VisualString(); }, [] { return VisualString(); }, true},
        EqualityCase{"NoBufferAndSetEmpty", [] { return VisualString(); }, [] { return fromUnits(u""); },
                     false},
        EqualityCase{"BothSetEmpty", [] { return fromUnits(u""); }, [] { return fromUnits(u""); }, true},
        EqualityCase{"SameUnitsDifferentIdentity", [] { return fromUnits(u"ab"); },
                     [] { return VisualString("ab"); }, true},
        EqualityCase{"PrefixIsNotEqual", [] { return fromUnits(u"ab"); }, [] { return fromUnits(u"abc"); },
                     false},
        EqualityCase{"DifferentUnit", [] { return fromUnits(u"ab"); }, [] { return fromUnits(u"ac"); },
                     false},
        EqualityCase{"UnitsAfterAnEmbeddedZeroCount", [] { return fromUnits(std::u16string(u"a\0b", 3)); },
                     [] { return fromUnits(std::u16string(u"a\0c", 3)); }, false}),
    caseName<EqualityCase>);

// ---------------------------------------------------------------------------------------------
// Copies

TEST(VisualStringCopy, CopyKeepsIdentityTextAndLines) {
    const VisualString original = fromUnits(u"a\nb c");
    const VisualString copy(original);
    EXPECT_EQ(copy.getIdentifier(), original.getIdentifier());
    EXPECT_EQ(copy, original);
    // The visible units are a, b and c; the LF and the space do not count.
    EXPECT_EQ(copy.getVisibleCount(), 3u);
    EXPECT_EQ(linesOf(copy), (std::vector<std::u16string>{u"a", u"b c"}));
}

TEST(VisualStringCopy, AssignmentTakesIdentityTextAndLines) {
    const VisualString original = fromUnits(u"x\r\ny");
    VisualString target = fromUnits(u"something else entirely");
    // Reading the UTF-8 form here makes sure that assignment has an earlier form to replace, which
    // the last check of this test looks for.
    EXPECT_STREQ(target.getUTF8(), "something else entirely");
    target = original;
    EXPECT_EQ(target.getIdentifier(), original.getIdentifier());
    EXPECT_EQ(target, original);
    EXPECT_EQ(linesOf(target), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_STREQ(target.getUTF8(), "x\r\ny");
}

TEST(VisualStringCopy, CloneIsAnIndependentStringWithTheSameIdentity) {
    VisualString original = fromUnits(u"a\rb");
    const std::unique_ptr<VisualString> clone(original.clone());
    // Changing the original after cloning shows that the clone has its own units. The identifier
    // survives the change, so the same identity can stand for different text.
    original.normalizeLineBreaks();
    EXPECT_EQ(clone->getIdentifier(), original.getIdentifier());
    EXPECT_EQ(unitsOf(*clone), u"a\rb");
}

TEST(VisualStringCopy, CopyOfAStringWithoutBufferHasNone) {
    const VisualString original;
    const VisualString copy(original);
    EXPECT_EQ(copy.getCodeUnits(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Download target

namespace {

// What the end of a download posted: the queue is process-wide, so each test takes its own out.
std::vector<Vavavo::VisualNotification> drainPosted() {
    // Pops until the queue is empty and returns the notifications in that order. Some callers
    // ignore the result and use the call just to clear the queue.
    std::vector<Vavavo::VisualNotification> posted;
    Vavavo::VisualNotificationQueue::moveIncoming();
    while (Vavavo::VisualNotificationQueue::size() != 0) {
        posted.push_back(Vavavo::VisualNotificationQueue::pop());
    }
    return posted;
}

} // namespace

TEST(VisualStringDataLoad, CollectedBytesBecomeTheTextAndAreAnnounced) {
    // Notifications left by earlier tests in the same process would spoil the count of one
    // expected below.
    drainPosted();
    VisualString string;
    // The two-byte sequence is split across the chunks, as a download may deliver it.
    const std::string first = "caf\xC3";
    // A9 completes the C3 of the first chunk, while the final FF is invalid and must become one
    // replacement.
    const std::string second = "\xA9\nbar\xFF";
    ASSERT_TRUE(string.addData(first.data(), static_cast<uint32_t>(first.size())));
    ASSERT_TRUE(string.addData(second.data(), static_cast<uint32_t>(second.size())));
    // The notification has to carry the identifier handed to dataLoadDidEnd, so one apart from the
    // string's own is passed.
    const VisualIdentifier identity;
    string.dataLoadDidEnd(identity);
    // Decoding has to wait for the end of the load: taken by itself, the first chunk ends in an
    // incomplete sequence.
    EXPECT_EQ(unitsOf(string), u"caf\u00e9\nbar\uFFFD");
    EXPECT_EQ(string.getLineCount(), 2u);
    // The collected bytes are gone once the text has been made from them.
    EXPECT_FALSE(string.hasData());
    EXPECT_EQ(string.getSize(), 0u);

    const std::vector<Vavavo::VisualNotification> posted = drainPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].getKey(), Vavavo::kStringWithIdentifierLoadedAndCreatedMsg);
    EXPECT_EQ(posted[0].getIdentifier(), identity);
    // The notification points at the string itself and not at a copy, so the string must still
    // exist when the pointer is used.
    EXPECT_EQ(posted[0].getPointer(), &string);
}

TEST(VisualStringDataLoad, CollectedBytesReplaceTheEarlierText) {
    drainPosted();
    VisualString string("old text");
    ASSERT_TRUE(string.addData("new", 3));
    string.dataLoadDidEnd(string.getIdentifier());
    // The download replaces the text; it is not appended to "old text".
    EXPECT_EQ(unitsOf(string), u"new");
    EXPECT_EQ(drainPosted().size(), 1u);
}

TEST(VisualStringDataLoad, WithoutBytesTheTextStaysAndOnlyAStringWithTextIsAnnounced) {
    drainPosted();
    VisualString string("kept");
    VisualString none;
    // Ending a load without bytes is no error: the old text stays and is still announced. The
    // string without buffer has nothing to announce, so one notification is expected from the two
    // calls.
    string.dataLoadDidEnd(string.getIdentifier());
    none.dataLoadDidEnd(none.getIdentifier());
    EXPECT_EQ(unitsOf(string), u"kept");
    EXPECT_EQ(none.getCodeUnits(), nullptr);
    const std::vector<Vavavo::VisualNotification> posted = drainPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].getPointer(), &string);
}
