#include "VisualVersionRecord.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualHttpTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualVersionRecord";
constexpr const char* kFunctionName = "Vavavo::VisualVersionRecord::initWithText";
constexpr const char* kBlanks = " \t\r\n\v\f";
/// U+FFFD in UTF-8: what the download's decoding put where the record's bytes were not UTF-8.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";
constexpr size_t kFieldCount = 3;
// The numbers are stored in uint8_t, so anything larger would be cut off by the cast.
constexpr unsigned kLargestNumber = 255;

bool isBlank(char c) {
    // strchr also finds the terminating zero of kBlanks, so a zero character must be ruled out
    // first.
    return c != '\0' && std::strchr(kBlanks, c) != nullptr;
}

/// The first count non-empty parts of text between separators.
std::vector<std::string> nonEmptyParts(const char* text, size_t byteCount, char separator, size_t count) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the text so that its end closes the last part; the end is tested first,
    // so text[byteCount] is not read. Empty parts do not count: "a||b" gives "a" and "b".
    for (size_t i = 0; i <= byteCount && parts.size() < count; ++i) {
        if (i == byteCount || text[i] == separator) {
            if (i > start) {
                parts.emplace_back(text + start, i - start);
            }
            start = i + 1;
        }
    }
    return parts;
}

std::string excerpt(const std::string& text) {
    return VisualErrorHandling::excerpt(text);
}

/// Characters an address carries only percent-encoded: a browser, the shell or a log would read them
/// as the end of the address or as something else.
bool isRefusedInAddress(unsigned char byte) {
    return byte <= 0x20 || byte >= 0x7F || byte == '"' || byte == '\'' || byte == '<' || byte == '>' ||
           byte == '`';
}

} // namespace

bool VisualVersionRecord::initWithText(const char* text, size_t byteCount) {
    *this = VisualVersionRecord();
    const std::vector<std::string> fields =
        text != nullptr ? nonEmptyParts(text, byteCount, '|', kFieldCount) : std::vector<std::string>();
    if (fields.size() > 0) {
        versionText = fields[0];
    }
    bool addressesReadable = true;
    if (fields.size() > 1) {
        infoPageAddress = checkedAddress(fields[1], "information page", addressesReadable);
    }
    if (fields.size() > 2 && addressesReadable) {
        downloadPageAddress = checkedAddress(fields[2], "download page", addressesReadable);
    }
    if (!addressesReadable) {
        infoPageAddress.clear();
        downloadPageAddress.clear();
        return false;
    }
    versionReadable = readVersion();
    return versionReadable;
}

bool VisualVersionRecord::readVersion() {
    const std::vector<std::string> parts = nonEmptyParts(versionText.data(), versionText.size(), '.', 3);
    if (parts.empty()) {
        VisualErrorHandling::writeLogFormat(
            "Err: Version record without a version in file: %s (line: %d) [%s])", kSourcePath, __LINE__,
            kFunctionName);
        return false;
    }
    uint8_t numbers[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parseVersionNumber(parts[i], numbers[i])) {
            VisualErrorHandling::writeLogFormat("Err: Version \"%s\" unreadable: \"%s\" is no number from 0 "
                                                "to 255 in file: %s (line: %d) [%s])",
                                                excerpt(versionText).c_str(), excerpt(parts[i]).c_str(),
                                                kSourcePath, __LINE__, kFunctionName);
            return false;
        }
    }
    major = numbers[0];
    minor = numbers[1];
    revision = numbers[2];
    return true;
}

std::string VisualVersionRecord::checkedAddress(const std::string& field, const char* which, bool& readable) {
    const std::string address = trim(field);
    if (address.empty()) {
        return address;
    }
    const char* fault = nullptr;
    if (address.size() > kMaxAddressLength) {
        fault = "is longer than 2048 bytes; the record is unreadable";
        readable = false;
    } else if (address.find(kReplacementCharacter) != std::string::npos) {
        fault = "is not UTF-8; the record is unreadable";
        readable = false;
    } else if (std::any_of(address.begin(), address.end(),
                           [](char c) { return isRefusedInAddress(static_cast<unsigned char>(c)); })) {
        fault = "has a blank, quote, angle bracket, backtick or non-ASCII byte; the record is unreadable";
        readable = false;
    } else if (!VisualHttpTransfer::isFetchableAddress(address)) {
        fault = "is no http or https address";
    }
    if (fault != nullptr) {
        VisualErrorHandling::writeLogFormat(
            "Err: Version record: %s address \"%s\" %s in file: %s (line: %d) [%s])", which,
            excerpt(address).c_str(), fault, kSourcePath, __LINE__, kFunctionName);
        return std::string();
    }
    return address;
}

// The first number that differs decides: 2.0.0 is newer than 1.9.9, and an equal version is not
// newer.
bool VisualVersionRecord::isNewerThan(uint8_t ownMajor, uint8_t ownMinor, uint8_t ownRevision) const {
    if (!versionReadable) {
        return false;
    }
    if (major != ownMajor) {
        return major > ownMajor;
    }
    if (minor != ownMinor) {
        return minor > ownMinor;
    }
    return revision > ownRevision;
}

// Accepts digits with blanks around them and nothing else: " 12 " gives 12 and "007" gives 7,
// while "", "-1", "1x" and "1 2" fail. On failure number keeps its value.
bool VisualVersionRecord::parseVersionNumber(const std::string& part, uint8_t& number) {
    size_t i = 0;
    while (i < part.size() && isBlank(part[i])) {
        ++i;
    }
    const size_t firstDigit = i;
    unsigned value = 0;
    while (i < part.size() && part[i] >= '0' && part[i] <= '9') {
        // Once above the limit the value stays there: no overflow, however many digits follow.
        if (value <= kLargestNumber) {
            // The largest value reachable is 255 * 10 + 9 = 2559. "256" grows through 2 and 25 to
            // 256 and is refused below.
            value = value * 10 + static_cast<unsigned>(part[i] - '0');
        }
        ++i;
    }
    if (i == firstDigit || value > kLargestNumber) {
        return false;
    }
    while (i < part.size() && isBlank(part[i])) {
        ++i;
    }
    if (i != part.size()) {
        return false;
    }
    number = static_cast<uint8_t>(value);
    return true;
}

std::string VisualVersionRecord::trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    // Cannot fail here, because a character that is not blank was found above; blanks inside the
    // text stay.
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

} // namespace Vavavo
