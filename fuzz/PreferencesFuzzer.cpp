// libFuzzer target for the preferences file's text form, in memory: the decoding of UTF-16 files,
// the line parser over arbitrary bytes, the reading of each value in every type, and the written forms of the
// values read, which must read back as written. (The whole read and rewrite by VisualPreferences has its own
// target, preferences_file_fuzzer: it sets up every default per input and runs far fewer inputs a second.)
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

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isUtf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || at + length > text.size()) {
            return false;
        }
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte & 0x3F);
        }
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            return false;
        }
        at += length;
    }
    return true;
}

// The file's bytes as text: 8-bit text as it is, UTF-16 with a mark as well-formed UTF-8 of at most
// three bytes per unit.
void checkDecoding(std::string_view bytes) {
    const std::string text = VisualPreferencesFileFormat::decodeText(bytes);
    if (VisualPreferencesFileFormat::detectEncoding(bytes) ==
        VisualPreferencesFileFormat::Encoding::kEightBit) {
        check(text == bytes, "8-bit text is kept as it is");
        return;
    }
    check(isUtf8(text), "UTF-16 becomes well-formed UTF-8");
    check(text.size() <= (bytes.size() - 2) / 2 * 3, "at most three bytes per unit");
    checkParser(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkParser(bytes);
    checkDecoding(bytes);
    return 0;
}
