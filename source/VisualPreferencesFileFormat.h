#pragma once

#include "PreferenceEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vavavo {

/// The text form of the preferences file: one "name = value" line per preference, CR LF line ends,
/// numbers with a '.' decimal point whatever the process locale. Pure functions over bytes: any input,
/// however malformed, is read within its bounds.
class VisualPreferencesFileFormat {
public:
    /// A preference line: the name and the value text (from its first non-blank character on).
    struct Line {
        std::string_view name;
        std::string_view valueText;
    };

    enum class Encoding { kEightBit, kUtf16LittleEndian, kUtf16BigEndian };

    /// The encoding of a file's bytes: UTF-16 in the byte order of its byte order mark when they start
    /// with one (as Notepad's "Unicode" saves), else 8-bit text.
    static Encoding detectEncoding(std::string_view bytes);

    /// UTF-16 bytes in the given order, from after the byte order mark, as UTF-8: an unpaired surrogate
    /// becomes U+FFFD and an odd last byte is dropped.
    static std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);

    /// The text of a file's bytes: 8-bit text as it is, UTF-16 with a byte order mark as UTF-8.
    static std::string decodeText(std::string_view bytes);

    /// The preference lines of a file's text in file order. Lines end at CR, LF or NUL. A line is a
    /// preference when it reads: optional blanks, a name without blanks or '=', optional blanks, '=',
    /// optional blanks and a non-empty value; every other line is skipped. A leading UTF-8 byte order
    /// mark (as some editors save) is skipped.
    static std::vector<Line> parseLines(std::string_view text);

    /// The text up to and including its last line end: what is whole of a text cut at a size limit.
    static std::string_view dropCutLine(std::string_view text);

    /// The type a value text is written in: a double quote makes it char, else a decimal point in the
    /// value makes it float, else "true" or "false" bool, else int. False for a quote anywhere but at
    /// the start, which no type is written with.
    static bool deduceType(std::string_view valueText, PreferenceEntry::DataType& type);

    /// Decimal conversion of the value's leading number (optional sign, digits); 0 without digits,
    /// saturated at the limits of 32 bits.
    static int32_t parseInt(std::string_view valueText);
    /// Decimal conversion of the value's leading number (optional sign, digits, point, exponent); 0
    /// without digits or for NaN, the largest finite float beyond its range.
    static float parseFloat(std::string_view valueText);
    /// True exactly for the value "true".
    static bool parseBool(std::string_view valueText);
    /// The text inside the quotes: from after the opening quote up to the last quote after it, or to
    /// the end of the line when there is none. False when the value does not start with a quote.
    static bool parseChar(std::string_view valueText, std::string_view& value);

    /// The value as "%d" writes it.
    static void appendInt(std::string& text, int32_t value);
    /// The value as "%.6f" writes it in the "C" locale; NaN as 0, infinities as the largest float.
    static void appendFloat(std::string& text, float value);

    /// The value's first blank-delimited token.
    static std::string_view firstToken(std::string_view valueText);
};

} // namespace Vavavo
