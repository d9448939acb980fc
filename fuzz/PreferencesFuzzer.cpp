// libFuzzer target for the preferences file's text form, in memory: the line parser over arbitrary
// bytes, the reading of each value in every type, and the written forms of the values read, which must
// read back as written. (The whole read and rewrite by VisualPreferences has its own target,
// preferences_file_fuzzer: it sets up every default per input and runs far fewer inputs a second.)
#include "VisualPreferencesFileFormat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Vavavo;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isInside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// A value as the file is written: read, written, read again gives the written text again.
void checkWrittenForms(std::string_view valueText) {
    const int32_t number = VisualPreferencesFileFormat::parseInt(valueText);
    std::string written;
    VisualPreferencesFileFormat::appendInt(written, number);
    check(VisualPreferencesFileFormat::parseInt(written) == number, "an int reads back as written");
    PreferenceEntry::DataType type = PreferenceEntry::DataType::kFloat;
    check(VisualPreferencesFileFormat::deduceType(written, type) && type == PreferenceEntry::DataType::kInt,
          "a written int reads as an int");

    const float real = VisualPreferencesFileFormat::parseFloat(valueText);
    check(std::isfinite(real), "floats are finite");
    written.clear();
    VisualPreferencesFileFormat::appendFloat(written, real);
    std::string again;
    VisualPreferencesFileFormat::appendFloat(again, VisualPreferencesFileFormat::parseFloat(written));
    check(again == written, "a float reads back as written");
    check(VisualPreferencesFileFormat::deduceType(written, type) && type == PreferenceEntry::DataType::kFloat,
          "a written float reads as a float");

    std::string_view inside;
    if (VisualPreferencesFileFormat::parseChar(valueText, inside)) {
        check(isInside(inside, valueText), "a text inside its value");
        if (inside.find('"') == std::string_view::npos) {
            const std::string quoted = "\"" + std::string(inside) + "\"";
            std::string_view back;
            check(VisualPreferencesFileFormat::parseChar(quoted, back) && back == inside,
                  "a text reads back as written");
        }
    }
}

void checkParser(std::string_view text) {
    // Led by a line end: a name that starts like a byte order mark is a name on any line but the first.
    std::string rewritten = "\r\n";
    size_t count = 0;
    for (const auto& line : VisualPreferencesFileFormat::parseLines(text)) {
        check(!line.name.empty() && isInside(line.name, text), "name inside the text");
        check(!line.valueText.empty() && isInside(line.valueText, text), "value inside the text");
        check(line.name.find_first_of(" \t=\r\n") == std::string_view::npos, "a name is one word");
        check(std::string_view(line.valueText).find_first_of(std::string_view("\r\n\0", 3)) ==
                  std::string_view::npos,
              "a value stays within its line");
        PreferenceEntry::DataType type = PreferenceEntry::DataType::kInt;
        VisualPreferencesFileFormat::deduceType(line.valueText, type);
        VisualPreferencesFileFormat::parseBool(line.valueText);
        check(isInside(VisualPreferencesFileFormat::firstToken(line.valueText), line.valueText),
              "token inside");
        checkWrittenForms(line.valueText);
        rewritten.append(line.name).append(" = ").append(line.valueText).append("\r\n");
        ++count;
    }
    // The lines found, written one per line, are found again as they were.
    const auto again = VisualPreferencesFileFormat::parseLines(rewritten);
    check(again.size() == count, "every preference line is found again");
    const std::string_view whole = VisualPreferencesFileFormat::dropCutLine(text);
    check(whole.size() <= text.size() && whole.data() == text.data(), "whole lines are a prefix");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkParser(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
