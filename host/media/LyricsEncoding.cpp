// The encodings every build knows (UTF-8, and UTF-16 by its byte order mark), and what text is.
#include "media/LyricsEncoding.h"

#include "protocol/CountedStringEncoder.h"

#include <cstdint>

namespace DararizudHost {

namespace {

// The leading byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
// Surrogates must be ruled out before the call, since they would be encoded like other values.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// UTF-16 after its byte order mark; false when a unit is missing or a surrogate stands alone.
bool fromUtf16(const std::string& bytes, bool bigEndian, std::string& text) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    auto unit = [&](size_t at) {
        // Through uint8_t, as a plain char may be signed and a byte from 0x80 up would spread ones
        // over the upper bits.
        const uint32_t a = static_cast<uint8_t>(bytes[at]);
        const uint32_t b = static_cast<uint8_t>(bytes[at + 1]);
        return bigEndian ? a << 8 | b : b << 8 | a;
    };
    text.clear();
    // Starts behind the two bytes of the mark; a file of nothing else gives empty text.
    for (size_t at = 2; at < bytes.size(); at += 2) {
        uint32_t c = unit(at);
        if (c >= 0xD800 && c < 0xDC00) {
            if (at + 3 >= bytes.size()) {
                return false;
            }
            const uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) {
                return false;
            }
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra step below passes over the second unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        appendUtf8(text, c);
    }
    return true;
}

} // namespace

bool LyricsEncoding::isText(const std::string& utf8) {
    if (!CountedStringEncoder::isWellFormedUTF8(utf8)) {
        return false;
    }
    for (unsigned char c : utf8) {
        // A zero byte is refused here as well, though it is well-formed UTF-8.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

// Marks are looked at first, then plain UTF-8, and a guess comes last because it is the least
// certain. On false, text and encoding may already have been changed.
bool LyricsEncoding::toUtf8(const std::string& bytes, std::string& text, std::string& encoding) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
        encoding = "UTF-8";
        return isText(text);
    }
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        const bool bigEndian = bytes[0] == '\xFE';
        encoding = bigEndian ? "UTF-16BE" : "UTF-16LE";
        return fromUtf16(bytes, bigEndian, text) && isText(text);
    }
    if (isText(bytes)) {
        text = bytes;
        encoding = "UTF-8";
        return true;
    }
    return guessed(bytes, text, encoding) && isText(text);
}

} // namespace DararizudHost
