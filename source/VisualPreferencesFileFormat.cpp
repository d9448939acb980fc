/*
 * Turns the bytes of a preferences file into name and value texts, reads those values as typed
 * data, and formats numbers for writing back. Reading starts with decodeText, whose result goes to
 * parseLines; for each value text deduceType then tells which of the parse methods fits it. No
 * state is kept between calls. The Line members and other views point into the text passed in, so
 * the string decodeText returned must outlive them. Numbers go through std::from_chars and
 * std::to_chars, which ignore the locale.
 */
#include "VisualPreferencesFileFormat.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace Vavavo {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isLineEnd(char c) {
    // A NUL ends a line too: the rest of a damaged line must not hide the lines after it.
    return c == '\r' || c == '\n' || c == '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns text.size() when only blanks remain, so callers test the bound before they read a
// character there.
size_t skipBlanks(std::string_view text, size_t position) {
    while (position < text.size() && isBlank(text[position])) {
        ++position;
    }
    return position;
}

// Splits at the first '=' after the name: "size = 12 " gives the name "size" and the value text
// "12 ", with its trailing blank kept. A false result may still leave a name in parsed, so the
// caller must drop it.
bool parseLine(std::string_view line, VisualPreferencesFileFormat::Line& parsed) {
    size_t position = skipBlanks(line, 0);
    const size_t nameStart = position;
    while (position < line.size() && !isBlank(line[position]) && line[position] != '=') {
        ++position;
    }
    if (position == nameStart) {
        return false;
    }
    parsed.name = line.substr(nameStart, position - nameStart);
    position = skipBlanks(line, position);
    // Refuses a name followed by anything but '=', so "a b = 1" fails at the 'b'.
    if (position >= line.size() || line[position] != '=') {
        return false;
    }
    position = skipBlanks(line, position + 1);
    if (position >= line.size()) {
        return false;
    }
    parsed.valueText = line.substr(position);
    return true;
}

} // namespace

VisualPreferencesFileFormat::Encoding VisualPreferencesFileFormat::detectEncoding(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        return Encoding::kUtf16LittleEndian;
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        return Encoding::kUtf16BigEndian;
    }
    return Encoding::kEightBit;
}

std::string VisualPreferencesFileFormat::utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    // Reads two bytes at a byte offset. The step through unsigned char matters: a plain char may
    // be negative and would spread its sign bits over the whole unit.
    auto unitAt = [&](size_t at) {
        const auto first = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]));
        const auto second = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1]));
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    // Writes one code point as one to four UTF-8 bytes, six bits in each byte after the first.
    // U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    auto append = [](std::string& text, uint32_t code) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    std::string text;
    text.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    for (size_t unit = 0; unit < units; ++unit) {
        const uint32_t code = unitAt(unit * 2);
        if (code >= 0xD800 && code < 0xDC00 && unit + 1 < units) {
            const uint32_t low = unitAt((unit + 1) * 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of a pair carries ten bits above 0x10000: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200, which is U+1F600. The extra increment below steps over the low
                // half. A unit that forms no pair is not consumed, so it is read again by itself.
                append(text, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                ++unit;
                continue;
            }
        }
        append(text, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
    }
    return text;
}

std::string VisualPreferencesFileFormat::decodeText(std::string_view bytes) {
    switch (detectEncoding(bytes)) {
    case Encoding::kUtf16LittleEndian:
        // At least two bytes are present here, since detectEncoding matched the mark, so substr
        // cannot throw.
        return utf16ToUtf8(bytes.substr(2), false);
    case Encoding::kUtf16BigEndian:
        return utf16ToUtf8(bytes.substr(2), true);
    case Encoding::kEightBit:
        // A UTF-8 byte order mark stays in the text; parseLines removes it.
        break;
    }
    return std::string(bytes);
}

std::vector<VisualPreferencesFileFormat::Line>
VisualPreferencesFileFormat::parseLines(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && !isLineEnd(text[end])) {
            ++end;
        }
        Line parsed;
        // CR LF ends two lines, the second of them empty; the length test passes over it.
        if (end > start && parseLine(text.substr(start, end - start), parsed)) {
            lines.push_back(parsed);
        }
        // May go one past the size when the last line has no line end; the loop condition then
        // stops it.
        start = end + 1;
    }
    return lines;
}

// Walks back to just after the last line end: "a = 1\r\nb = 2" keeps "a = 1\r\n". Text without a
// line end gives an empty view.
std::string_view VisualPreferencesFileFormat::dropCutLine(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && !isLineEnd(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::string_view VisualPreferencesFileFormat::firstToken(std::string_view valueText) {
    size_t end = 0;
    while (end < valueText.size() && !isBlank(valueText[end])) {
        ++end;
    }
    return valueText.substr(0, end);
}

// Leaves type untouched when it returns false. The call to front() is within bounds because a
// quote was found, so the value is not empty.
bool VisualPreferencesFileFormat::deduceType(std::string_view valueText, PreferenceEntry::DataType& type) {
    if (valueText.find('"') != std::string_view::npos) {
        if (valueText.front() != '"') {
            return false;
        }
        type = PreferenceEntry::DataType::kChar;
        return true;
    }
    // Text after the first blank does not count: "16 v1.5" is an int. Without a point "1e5" is an
    // int too, which parseInt reads as 1.
    const std::string_view token = firstToken(valueText);
    if (token.find('.') != std::string_view::npos) {
        type = PreferenceEntry::DataType::kFloat;
    } else if (token == "true" || token == "false") {
        type = PreferenceEntry::DataType::kBool;
    } else {
        type = PreferenceEntry::DataType::kInt;
    }
    return true;
}

int32_t VisualPreferencesFileFormat::parseInt(std::string_view valueText) {
    const std::string_view token = firstToken(valueText);
    size_t position = 0;
    bool negative = false;
    if (position < token.size() && (token[position] == '+' || token[position] == '-')) {
        negative = token[position] == '-';
        ++position;
    }
    // Accumulated towards the sign's side so that the most negative value fits.
    int64_t value = 0;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    for (; position < token.size() && isDigit(token[position]); ++position) {
        const int digit = token[position] - '0';
        // The value is inside 32 bits before each step, so ten times it fits in 64. "2147483648"
        // stops at 2147483647, while "-2147483648" is reached exactly.
        value = negative ? value * 10 - digit : value * 10 + digit;
        if (value > kMax) {
            return static_cast<int32_t>(kMax);
        }
        if (value < kMin) {
            return static_cast<int32_t>(kMin);
        }
    }
    return static_cast<int32_t>(value);
}

float VisualPreferencesFileFormat::parseFloat(std::string_view valueText) {
    const std::string_view token = firstToken(valueText);
    size_t position = 0;
    bool negative = false;
    // std::from_chars takes no leading '+', so the sign is read here and applied at the end.
    if (position < token.size() && (token[position] == '+' || token[position] == '-')) {
        negative = token[position] == '-';
        ++position;
    }
    const char* first = token.data() + position;
    const char* last = token.data() + token.size();
    // std::from_chars would accept a '-' after the sign already taken; "+-5" therefore gives 0.
    if (first == last || *first == '+' || *first == '-') {
        return 0.0f;
    }
    // Parsed as a float directly: one correct rounding from the decimal text.
    float value = 0.0f;
    // When the number is out of range, value is left unchanged and result.ptr is past the number's
    // text.
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero, too large to the largest float.
        bool tooSmall = false;
        for (const char* p = first; p < result.ptr; ++p) {
            if ((*p == 'e' || *p == 'E') && p + 1 < result.ptr && p[1] == '-') {
                tooSmall = true;
            }
        }
        value = tooSmall ? 0.0f : FLT_MAX;
    } else if (result.ec != std::errc()) {
        return 0.0f;
    }
    // std::from_chars also reads the words "nan" and "inf" without an error, hence these two
    // tests.
    if (std::isnan(value)) {
        return 0.0f;
    }
    if (std::isinf(value)) {
        value = FLT_MAX;
    }
    // The sign comes last, so "-1e50" ends at the negative of the largest float.
    return negative ? -value : value;
}

bool VisualPreferencesFileFormat::parseBool(std::string_view valueText) {
    return firstToken(valueText) == "true";
}

bool VisualPreferencesFileFormat::parseChar(std::string_view valueText, std::string_view& value) {
    if (valueText.empty() || valueText.front() != '"') {
        return false;
    }
    const std::string_view inside = valueText.substr(1);
    // Searching from the end keeps inner quotes: "a "b" c" yields a "b" c. Whatever follows the
    // last quote is dropped.
    const size_t closingQuote = inside.rfind('"');
    value = closingQuote == std::string_view::npos ? inside : inside.substr(0, closingQuote);
    return true;
}

void VisualPreferencesFileFormat::appendInt(std::string& text, int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // std::to_chars writes no terminator, so the end comes from result.ptr. The longest value,
    // -2147483648, has 11 characters.
    text.append(buffer, result.ptr);
}

void VisualPreferencesFileFormat::appendFloat(std::string& text, float value) {
    double number = value;
    if (std::isnan(number)) {
        number = 0.0;
    } else if (std::isinf(number)) {
        number = number > 0 ? FLT_MAX : -FLT_MAX;
    }
    // The largest float has 39 digits before the point.
    char buffer[64];
    // Sign, 39 digits, point and six decimals make 47 characters at most, so the buffer is large
    // enough.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::fixed, 6);
    text.append(buffer, result.ptr);
}

} // namespace Vavavo
