// libFuzzer target for text crossing the protocol: the host's counted UTF-16 strings (its encoder) as the
// plug-in reads them into a track, and the plug-in's UTF-8 / UTF-16 conversion both ways. The input is
// read once as UTF-8 and once as UTF-16 units. Both sides must replace ill-formed sequences alike, valid
// text must come back unchanged, anything converted to UTF-8 must be well-formed, and no conversion may
// write or read outside the exact sizes it was given (AddressSanitizer checks the heap buffers).
#include "Tools/VisualString.h"
#include "Tools/VisualTextConversion.h"
#include "VisualSharedStore.h"
#include "protocol/CountedStringEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

// The plug-in logs, one datagram each to the system's log socket; the fuzzer sends nothing anywhere.
extern "C" ssize_t sendto(int, const void*, size_t length, int, const sockaddr*, socklen_t) {
    return static_cast<ssize_t>(length);
}

using DararizudHost::CountedStringEncoder;
using Vavavo::VisualSharedStore;
using Vavavo::VisualString;
using Vavavo::VisualTextConversion;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The plug-in's UTF-16 of the bytes, in a buffer of exactly the size it asked for.
std::vector<uint16_t> toUtf16(const std::string& bytes) {
    const size_t needed = VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), nullptr, 0);
    std::vector<uint16_t> units(needed);
    if (needed > 0) {
        check(VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), units.data(), needed) == needed,
              "UTF-16 fits the size asked for");
        // A real buffer even of size 0 (a null one would ask for the size): any write into it is caught.
        const std::unique_ptr<uint16_t[]> tooSmall(new uint16_t[needed - 1]);
        check(VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), tooSmall.get(), needed - 1) == 0,
              "UTF-16 that does not fit gives 0");
    }
    return units;
}

std::string toUtf8(const std::vector<uint16_t>& units) {
    const size_t needed = VisualTextConversion::utf16ToUtf8(units.data(), units.size(), nullptr, 0);
    std::vector<char> bytes(needed);
    if (needed > 0) {
        check(VisualTextConversion::utf16ToUtf8(units.data(), units.size(), bytes.data(), needed) == needed,
              "UTF-8 fits the size asked for");
        const std::unique_ptr<char[]> tooSmall(new char[needed - 1]);
        check(VisualTextConversion::utf16ToUtf8(units.data(), units.size(), tooSmall.get(), needed - 1) == 0,
              "UTF-8 that does not fit gives 0");
    }
    const std::string text(bytes.begin(), bytes.end());
    check(CountedStringEncoder::isWellFormedUTF8(text), "UTF-8 written is well-formed");
    return text;
}

// The units with every unpaired surrogate replaced by U+FFFD: what an encoding and decoding gives.
std::vector<uint16_t> withoutLoneSurrogates(const std::vector<uint16_t>& units) {
    std::vector<uint16_t> result(units);
    for (size_t i = 0; i < result.size(); ++i) {
        if (isHighSurrogate(units[i]) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            ++i;
        } else if (isHighSurrogate(units[i]) || isLowSurrogate(units[i])) {
            result[i] = 0xFFFD;
        }
    }
    return result;
}

// What the plug-in makes of a counted string the host sends as the track's name.
VisualString readAsTrackName(const VisualCountedString& counted, uint32_t count) {
    VisualSharedStore::clearIncoming();
    VisualSharedStore::setIncomingName(&counted.units[1], count);
    VisualSharedStore::commitIncoming();
    return VisualSharedStore::getNameOfCurrentTrack();
}

void checkUtf8Input(const std::string& bytes) {
    const std::vector<uint16_t> units = toUtf16(bytes);
    check(units == CountedStringEncoder::toUTF16(bytes), "host and plug-in decode UTF-8 alike");
    const bool wellFormed = CountedStringEncoder::isWellFormedUTF8(bytes);
    const std::string back = toUtf8(units);
    if (wellFormed) {
        check(back == bytes, "well-formed UTF-8 comes back unchanged");
    }

    VisualCountedString counted;
    const bool whole = CountedStringEncoder::encode(bytes, counted);
    const uint16_t count = counted.units[0];
    check(count <= CountedStringEncoder::kMaximumCount, "a count fits the field");
    check(whole == (count == units.size()), "encode tells whether everything fit");
    check(std::equal(&counted.units[1], &counted.units[1] + count, units.begin()),
          "a counted string is a prefix of the text");
    for (size_t i = count + 1; i < 256; ++i) {
        check(counted.units[i] == 0, "the rest of the field is zero");
    }
    check(count == 0 || !isHighSurrogate(counted.units[count]) || whole, "no half surrogate pair at a cut");

    VisualString name = readAsTrackName(counted, count);
    check(name.getLength() == count, "the plug-in takes the counted units");
    for (uint32_t i = 0; i < count; ++i) {
        check(name.getCodeUnitAt(i) == counted.units[i + 1], "the plug-in keeps the units");
    }
    const std::string utf8 = name.getUTF8();
    check(CountedStringEncoder::isWellFormedUTF8(utf8), "the track name reads as well-formed UTF-8");
    if (wellFormed && whole && bytes.find('\0') == std::string::npos) {
        check(utf8 == bytes, "a name that fits reaches the plug-in unchanged");
    }
}

void checkUtf16Input(const uint8_t* data, size_t size) {
    std::vector<uint16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string utf8 = toUtf8(units);
    check(toUtf16(utf8) == withoutLoneSurrogates(units), "UTF-16 comes back, lone surrogates as U+FFFD");

    // The units as a track's name: the plug-in keeps them all and reads them as well-formed UTF-8.
    VisualCountedString counted;
    std::memset(&counted, 0, sizeof(counted));
    const size_t filled = units.size() < 255 ? units.size() : 255;
    std::copy(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(filled), &counted.units[1]);
    VisualString name = readAsTrackName(counted, static_cast<uint32_t>(filled));
    check(name.getLength() == filled, "the plug-in takes the counted units");
    check(CountedStringEncoder::isWellFormedUTF8(name.getUTF8()),
          "the track name reads as well-formed UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkUtf8Input(std::string(reinterpret_cast<const char*>(data), size));
    checkUtf16Input(data, size);
    return 0;
}
