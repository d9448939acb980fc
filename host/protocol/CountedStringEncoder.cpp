/*
 * Turns UTF-8 into code points, then UTF-16, then a fixed-size string with its length in front.
 * All of it rests on decodeUTF8, which never fails: it puts U+FFFD in place of bad bytes and
 * counts how often it did. The UTF-8 check looks only at that count, while encode cuts the UTF-16
 * units to the room there is. No state is kept between calls.
 */
#include "protocol/CountedStringEncoder.h"

#include <cstring>

namespace DararizudHost {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// What a lead byte demands of the bytes after it. The range holds for the second byte only; later
// ones may be anything from 0x80 to 0xBF.
struct LeadByte {
    int continuations; // -1: not a lead byte
    uint8_t secondLow;
    uint8_t secondHigh;
};

// The second byte's range narrows for some lead bytes (overlong forms, surrogates, past U+10FFFF).
LeadByte classify(uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {1, 0x80, 0xBF};
    }
    if (byte == 0xE0) {
        return {2, 0xA0, 0xBF};
    }
    if ((byte >= 0xE1 && byte <= 0xEC) || byte == 0xEE || byte == 0xEF) {
        return {2, 0x80, 0xBF};
    }
    if (byte == 0xED) {
        return {2, 0x80, 0x9F};
    }
    if (byte == 0xF0) {
        return {3, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return {3, 0x80, 0xBF};
    }
    if (byte == 0xF4) {
        return {3, 0x80, 0x8F};
    }
    return {-1, 0, 0};
}

} // namespace

std::vector<uint32_t> CountedStringEncoder::decodeUTF8(const std::string& text, size_t* replaced) {
    std::vector<uint32_t> codePoints;
    codePoints.reserve(text.size());
    size_t replacements = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            codePoints.push_back(lead);
            ++i;
            continue;
        }
        const LeadByte kind = classify(lead);
        if (kind.continuations < 0) {
            codePoints.push_back(kReplacementCharacter);
            ++replacements;
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for one, two and
        // three continuations. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
        uint32_t value = lead & (0x3F >> kind.continuations);
        int taken = 0;
        while (taken < kind.continuations && i + 1 + taken < text.size()) {
            const auto next = static_cast<uint8_t>(text[i + 1 + taken]);
            const uint8_t low = taken == 0 ? kind.secondLow : 0x80;
            const uint8_t high = taken == 0 ? kind.secondHigh : 0xBF;
            if (next < low || next > high) {
                break;
            }
            value = value << 6 | (next & 0x3Fu);
            ++taken;
        }
        if (taken == kind.continuations) {
            codePoints.push_back(value);
        } else {
            // The lead byte and the valid continuations before the fault form one ill-formed subpart.
            codePoints.push_back(kReplacementCharacter);
            ++replacements;
        }
        // The byte that broke the sequence is not skipped but read again as a lead byte: E2 82 41
        // gives U+FFFD and then 'A'.
        i += 1 + taken;
    }
    if (replaced) {
        *replaced = replacements;
    }
    return codePoints;
}

// A U+FFFD properly encoded in the text is well-formed, as only replacements count, not the
// character itself.
bool CountedStringEncoder::isWellFormedUTF8(const std::string& text) {
    size_t replaced = 0;
    decodeUTF8(text, &replaced);
    return replaced == 0;
}

std::vector<VisualUniChar> CountedStringEncoder::toUTF16(const std::string& utf8) {
    std::vector<VisualUniChar> units;
    for (uint32_t value : decodeUTF8(utf8)) {
        // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
        if (value >= 0x10000) {
            value -= 0x10000;
            units.push_back(static_cast<VisualUniChar>(0xD800 + (value >> 10)));
            units.push_back(static_cast<VisualUniChar>(0xDC00 + (value & 0x3FF)));
        } else {
            units.push_back(static_cast<VisualUniChar>(value));
        }
    }
    return units;
}

bool CountedStringEncoder::encode(const std::string& utf8, VisualCountedString& out) {
    std::memset(&out, 0, sizeof(out));
    const std::vector<VisualUniChar> units = toUTF16(utf8);
    size_t count = units.size() < kMaximumCount ? units.size() : kMaximumCount;
    // Never keep half of a surrogate pair.
    if (count < units.size() && count > 0 && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) {
        --count;
    }
    // The count is that of the units kept after the cut. The units behind them are zero from the
    // memset.
    out.units[0] = static_cast<VisualUniChar>(count);
    for (size_t i = 0; i < count; ++i) {
        out.units[i + 1] = units[i];
    }
    return count == units.size();
}

} // namespace DararizudHost
