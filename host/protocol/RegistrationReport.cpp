/*
 * Turns a registration into readable lines of text. format fills one template from the message
 * header and the record; the helpers decode packed version digits, four-character codes and the
 * counted UTF-16 name. Nothing is kept between calls, and odd values are shown or replaced rather
 * than refused.
 */
#include "protocol/RegistrationReport.h"

#include <cstdio>

namespace DararizudHost {

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; countedStringToUTF8 sees to both. 0xE9
// takes two bytes, C3 A9.
void appendUTF8(std::string& out, uint32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// Each half of the byte is one decimal digit: 0x12 gives 12.
int fromBCD(uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

// The highest byte comes first: 0x72656776 reads "regv". Bytes outside printable ASCII become '?',
// which keeps control characters out of the report.
std::string fourCharacters(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

} // namespace

std::string RegistrationReport::countedStringToUTF8(const VisualCountedString& string) {
    // The first unit holds the count, so the room for text is one less than the array. The count
    // comes from the plug-in and is cut to that room.
    const size_t capacity = sizeof(string.units) / sizeof(string.units[0]) - 1;
    size_t count = string.units[0];
    if (count > capacity) {
        count = capacity;
    }
    std::string out;
    for (size_t i = 1; i <= count; ++i) {
        uint32_t value = string.units[i];
        // A pair must lie wholly within the count; a high surrogate in the last counted unit
        // becomes U+FFFD. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 <= count && string.units[i + 1] >= 0xDC00 &&
            string.units[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (string.units[i + 1] - 0xDC00u);
            ++i;
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            value = 0xFFFD;
        }
        appendUTF8(out, value);
    }
    return out;
}

std::string RegistrationReport::format(const HostMessageRecord& header, const VisualRegistrationRecord& r) {
    char buffer[1024];
    // The temporary strings behind c_str() live until this call ends. The number of characters is
    // the plug-in's own count, not cut to 255, and a report too long for the buffer is cut at its
    // end.
    std::snprintf(buffer, sizeof(buffer),
                  "regv header: version %u.%u, record size %u\n"
                  "show name: \"%s\" (%u characters)\n"
                  "version: %d.%d, stage 0x%02X, revision %u (bytes %02X %02X %02X %02X)\n"
                  "options: 0x%08X\n"
                  "creator: '%s'\n"
                  "handler: %s\n"
                  "handler reference: %s\n"
                  "pulse: %u ms between data, %u waveform channels, %u spectrum channels\n"
                  "minimum size: %u x %u\n"
                  "maximum size: %u x %u\n",
                  header.majorVersion, header.minorVersion, header.messageInfoSize,
                  countedStringToUTF8(r.name).c_str(), static_cast<unsigned>(r.name.units[0]),
                  fromBCD(r.version[0]), fromBCD(r.version[1]), r.version[2], r.version[3], r.version[0],
                  r.version[1], r.version[2], r.version[3], r.options, fourCharacters(r.creator).c_str(),
                  r.handler ? "present" : "none", r.refCon ? "set" : "0", r.timeBetweenDataInMS,
                  r.numWaveformChannels, r.numSpectrumChannels, r.minWidth, r.minHeight, r.maxWidth,
                  r.maxHeight);
    return buffer;
}

} // namespace DararizudHost
