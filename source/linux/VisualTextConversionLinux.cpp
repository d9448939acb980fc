// Linux text conversion. iconv stops at the first ill-formed byte, so the decoder is written
// out: it follows Unicode's "maximal subpart" practice, one U+FFFD per ill-formed subsequence,
// which is what the Windows conversion produces.
#include "Tools/VisualTextConversion.h"

namespace Vavavo {

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

// Decodes one scalar value starting at bytes[i]; advances i past it (or past the maximal
// subpart of an ill-formed sequence) and returns the value, or kReplacement.
uint32_t decodeOne(const unsigned char* bytes, size_t count, size_t& i) {
    const unsigned char lead = bytes[i++];
    if (lead < 0x80) {
        return lead;
    }
    size_t length;
    uint32_t value;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) {
            lower = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            upper = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) {
            lower = 0x90;
        } else if (lead == 0xF4) {
            upper = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i >= count) {
            return kReplacement;
        }
        const unsigned char next = bytes[i];
        if (next < lower || next > upper) {
            return kReplacement; // the offending byte starts the next sequence
        }
        lower = 0x80;
        upper = 0xBF;
        value = (value << 6) | (next & 0x3Fu);
        ++i;
    }
    return value;
}

template <typename Sink> void decodeAll(const char* bytes, size_t count, Sink&& sink) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < count) {
        const uint32_t value = decodeOne(data, count, i);
        if (value >= 0x10000) {
            const uint32_t offset = value - 0x10000;
            sink(static_cast<uint16_t>(0xD800 + (offset >> 10)));
            sink(static_cast<uint16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            sink(static_cast<uint16_t>(value));
        }
    }
}

template <typename Sink> void encodeAll(const uint16_t* units, size_t count, Sink&& sink) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = units[i];
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            value = kReplacement;
        }
        if (value < 0x80) {
            sink(static_cast<char>(value));
        } else if (value < 0x800) {
            sink(static_cast<char>(0xC0 | (value >> 6)));
            sink(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value < 0x10000) {
            sink(static_cast<char>(0xE0 | (value >> 12)));
            sink(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            sink(static_cast<char>(0x80 | (value & 0x3F)));
        } else {
            sink(static_cast<char>(0xF0 | (value >> 18)));
            sink(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
            sink(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            sink(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
}

// Counts, or writes when it fits; like the Windows calls, a too-small buffer writes nothing useful
// and the result is 0.
template <typename Unit, typename Walk> size_t convert(Unit* output, size_t capacity, Walk&& walk) {
    size_t needed = 0;
    bool overflow = false;
    walk([&](Unit unit) {
        if (output != nullptr) {
            if (needed < capacity) {
                output[needed] = unit;
            } else {
                overflow = true;
            }
        }
        ++needed;
    });
    return overflow ? 0 : needed;
}

} // namespace

size_t VisualTextConversion::utf8ToUtf16(const char* bytes, size_t byteCount, uint16_t* output,
                                         size_t capacity) {
    if (bytes == nullptr || byteCount == 0) {
        return 0;
    }
    return convert<uint16_t>(output, capacity, [&](auto&& sink) { decodeAll(bytes, byteCount, sink); });
}

size_t VisualTextConversion::utf16ToUtf8(const uint16_t* units, size_t unitCount, char* output,
                                         size_t capacity) {
    if (units == nullptr || unitCount == 0) {
        return 0;
    }
    return convert<char>(output, capacity, [&](auto&& sink) { encodeAll(units, unitCount, sink); });
}

} // namespace Vavavo
