/*
 * Pins down the text form of the preferences file, in both directions, without touching a disk. A
 * text is first split into name and value lines, the type is then told from the value text, and a
 * parser for that type converts it. Damaged input has to give a defined result in each step: a
 * skipped line, a zero, a saturated number or a refusal. Writing is covered for floats, whose form
 * must not depend on the process locale.
 */
#include "VisualPreferencesFileFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using Vavavo::PreferenceEntry;
using Vavavo::VisualPreferencesFileFormat;

namespace {

// Joins each parsed line as name|value, so that a whole result compares as a list of strings and a
// failure prints readably. The quotes of a text value are still there, because splitting does not
// interpret values.
std::vector<std::string> linesAsText(const std::string& text) {
    std::vector<std::string> result;
    for (const auto& line : VisualPreferencesFileFormat::parseLines(text)) {
        result.push_back(std::string(line.name) + "|" + std::string(line.valueText));
    }
    return result;
}

std::string floatText(float value) {
    std::string text;
    VisualPreferencesFileFormat::appendFloat(text, value);
    return text;
}

} // namespace

TEST(VisualPreferencesFileFormatTest, SplitsPreferenceLinesIntoNameAndValueAndSkipsOtherText) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // The NUL case passes its length of 13, which is 6 + 1 + 6 characters; without it the string
    // would end at the NUL and the second line would not be tested. Lines that lack a name, an
    // equals sign or a value yield no entry at all.
    const Case cases[] = {
        {"the written form", "kA = 1\r\nkB = \"x y\"\r\n", {"kA|1", "kB|\"x y\""}},
        {"LF, CR and no final line end", "kA = 1\nkB = 2\rkC = 3", {"kA|1", "kB|2", "kC|3"}},
        {"blanks around the equals sign are optional", "  kA=1\r\n\tkB\t=\t2\r\n", {"kA|1", "kB|2"}},
        {"no equals sign", "kA 1\r\n", {}},
        {"no name", " = 1\r\n=2\r\n", {}},
        {"no value", "kA =\r\nkB =   \r\n", {}},
        {"a second word before the equals sign", "kA kB = 1\r\n", {}},
        {"trailing text stays in the value", "kA = 1 2\r\n", {"kA|1 2"}},
        {"a byte order mark", "\xEF\xBB\xBFkA = 1\r\n", {"kA|1"}},
        {"a NUL ends a line", std::string("kA = 1\0kB = 2", 13), {"kA|1", "kB|2"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesAsText(c.text), c.lines) << c.what;
    }
}

TEST(VisualPreferencesFileFormatTest, DropsTheLineCutAtASizeLimit) {
    // Everything after the last line end goes, since a value cut in the middle could still look
    // valid. A text with no line end is therefore dropped whole, even if it happens to be
    // complete.
    EXPECT_EQ(VisualPreferencesFileFormat::dropCutLine("kA = 1\r\nkB = \"ha"), "kA = 1\r\n");
    EXPECT_EQ(VisualPreferencesFileFormat::dropCutLine("kA = 1\r\n"), "kA = 1\r\n");
    EXPECT_EQ(VisualPreferencesFileFormat::dropCutLine("kA = 1"), "");
}

TEST(VisualPreferencesFileFormatTest, TellsTheTypeFromTheValueText) {
    using DataType = PreferenceEntry::DataType;
    struct Case {
        const char* value;
        bool known;
        DataType type;
    };
    // The opening quote decides before anything else, so "1.5" in quotes is a text and not a
    // float. A quote further on, as in 1", leaves the type unknown. What matches no other form
    // counts as an int, including True, because the bool words are case-sensitive.
    const Case cases[] = {
        {"\"text\"", true, DataType::kChar}, {"\"1.5\"", true, DataType::kChar},
        {"\"", true, DataType::kChar},       {"0.250000", true, DataType::kFloat},
        {"-3.", true, DataType::kFloat},     {"true", true, DataType::kBool},
        {"false", true, DataType::kBool},    {"True", true, DataType::kInt},
        {"42", true, DataType::kInt},        {"abc", true, DataType::kInt},
        {"1\"", false, DataType::kInt},
    };
    for (const auto& c : cases) {
        DataType type = DataType::kInt;
        EXPECT_EQ(VisualPreferencesFileFormat::deduceType(c.value, type), c.known) << c.value;
        // The type is compared only for known values; for the others the test makes no demand on
        // it.
        if (c.known) {
            EXPECT_EQ(type, c.type) << c.value;
        }
    }
}

TEST(VisualPreferencesFileFormatTest, ConvertsIntsLikeTheCLibraryButSaturates) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Conversion stops at the first character that does not fit, so 4.9 gives 4 and text without
    // leading digits gives 0. 2147483648 is one above the largest int32_t and saturates, while
    // -2147483648 is still exactly representable.
    const Case cases[] = {{"40", 40},
                          {"-250", -250},
                          {"+7", 7},
                          {"12abc", 12},
                          {"4.9", 4},
                          {"abc", 0},
                          {"-", 0},
                          {"2147483647", 2147483647},
                          {"2147483648", 2147483647},
                          {"-2147483648", INT32_MIN},
                          {"-99999999999999999999", INT32_MIN},
                          {"5 6", 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(VisualPreferencesFileFormat::parseInt(c.text), c.value) << c.text;
    }
}

TEST(VisualPreferencesFileFormatTest, ConvertsFloatsWithADecimalPoint) {
    struct Case {
        const char* text;
        float value;
    };
    // 1e39 is a valid double but lies above FLT_MAX, about 3.4e38, so the limit has to be that of
    // float. In 0,5 the comma ends the number and leaves 0.
    const Case cases[] = {
        {"0.250000", 0.25f},  {"-0.5", -0.5f},         {"+1.5", 1.5f},    {".5", 0.5f},  {"1", 1.0f},
        {"1e2", 100.0f},      {"0.047059", 0.047059f}, {"abc", 0.0f},     {"nan", 0.0f}, {"1e999", FLT_MAX},
        {"-1e999", -FLT_MAX}, {"1e-999", 0.0f},        {"1e39", FLT_MAX}, {"0,5", 0.0f}, {"--1", 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(VisualPreferencesFileFormat::parseFloat(c.text), c.value) << c.text;
    }
}

TEST(VisualPreferencesFileFormatTest, IgnoresADecimalCommaOfTheProcessLocale) {
    // The second name is tried only if the first is not installed, as locale names differ between
    // systems.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma on this system";
    }
    const float parsed = VisualPreferencesFileFormat::parseFloat("0.25");
    const std::string written = floatText(0.25f);
    // The locale belongs to the whole process, so it goes back to "C" before the checks and before
    // any later test.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(parsed, 0.25f);
    EXPECT_EQ(written, "0.250000");
}

TEST(VisualPreferencesFileFormatTest, WritesFloatsWithSixDecimals) {
    struct Case {
        float value;
        const char* text;
    };
    // 12/255 is 0.0470588..., which rounds to 0.047059. The two tiny values lie on either side of
    // 0.0000005, where the sixth decimal rounds down or up. Infinity is written as FLT_MAX and NaN
    // as zero, so the file holds plain decimal numbers that parse again.
    const Case cases[] = {{0.25f, "0.250000"},
                          {1.0f, "1.000000"},
                          {0.0f, "0.000000"},
                          {-0.5f, "-0.500000"},
                          {12.0f / 255.0f, "0.047059"},
                          {0.0000004f, "0.000000"},
                          {0.0000006f, "0.000001"},
                          {123456.75f, "123456.750000"},
                          {FLT_MAX, "340282346638528859811704183484516925440.000000"},
                          {INFINITY, "340282346638528859811704183484516925440.000000"},
                          {NAN, "0.000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(floatText(c.value), c.text) << c.text;
    }
}

TEST(VisualPreferencesFileFormatTest, TextsAreWhatLiesBetweenTheFirstAndTheLastQuote) {
    struct Case {
        const char* value;
        bool isText;
        const char* text;
    };
    // Taking the last quote as the end lets a text contain quotes without escapes: "a"b" gives
    // a"b. If there is just the opening quote, the text runs to the end of the value, and blanks
    // after a closing quote do not belong to it.
    const Case cases[] = {{"\"Verdana\"", true, "Verdana"},
                          {"\" : \"", true, " : "},
                          {"\"\"", true, ""},
                          {"\"a\"b\"", true, "a\"b"},
                          {"\"open", true, "open"},
                          {"\"x\"  ", true, "x"},
                          {"Verdana", false, ""}};
    for (const auto& c : cases) {
        std::string_view text;
        EXPECT_EQ(VisualPreferencesFileFormat::parseChar(c.value, text), c.isText) << c.value;
        if (c.isText) {
            EXPECT_EQ(text, c.text) << c.value;
        }
    }
}
