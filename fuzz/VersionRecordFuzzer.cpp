// libFuzzer target for the version record: arbitrary bytes read as they are and as the download hands
// them over (decoded as UTF-8, bad sequences replaced, encoded again). A reading must keep only fit,
// trimmed addresses, versions that read back the same, and a comparison that orders versions.
#include "Tools/VisualHttpTransfer.h"
#include "Tools/VisualTextConversion.h"
#include "VisualVersionRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <vector>

// Unreadable records are logged, one datagram each to the system's log socket; the fuzzer sends
// nothing anywhere.
extern "C" ssize_t sendto(int, const void*, size_t length, int, const sockaddr*, socklen_t) {
    // Reporting the full length makes the caller see a datagram that went out whole, so no failed
    // or partial send is reported.
    return static_cast<ssize_t>(length);
}

using namespace Vavavo;

namespace {

// Aborting is what libFuzzer takes as a crash, so it keeps the input that broke the rule. Unlike
// assert, this still works when NDEBUG is defined.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The same six characters as isspace in the C locale, but independent of the locale and defined
// for negative char values too.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void checkAddress(const std::string& address) {
    // An empty address passes; returning here also keeps front() and back() below from being
    // called on an empty string.
    if (address.empty()) {
        return;
    }
    check(VisualHttpTransfer::isFetchableAddress(address), "an address is http or https");
    check(!isBlank(address.front()) && !isBlank(address.back()), "an address is trimmed");
    // These three bytes are U+FFFD in UTF-8, the character that replaces a bad sequence in
    // decoding.
    check(address.find("\xEF\xBF\xBD") == std::string::npos, "an address was UTF-8");
    check(address.size() <= VisualVersionRecord::kMaxAddressLength, "an address is at most 2048 bytes");
    for (const char c : address) {
        // Where char is signed, bytes from 0x80 up would be negative and compare wrongly with the
        // limits below.
        const auto byte = static_cast<unsigned char>(c);
        check(byte > 0x20 && byte < 0x7F, "an address is printable ASCII");
        check(byte != '"' && byte != '\'' && byte != '<' && byte != '>' && byte != '`',
              "an address has no quote, angle bracket or backtick");
    }
}

// What the download does to the bytes: UTF-8 into UTF-16 and back.
std::string asDownloaded(const std::string& bytes) {
    // With a null buffer the conversion only returns the number of units needed.
    const size_t units = VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), nullptr, 0);
    std::vector<uint16_t> text(units + 1, 0);
    // Empty input gives 0 units and ends here, as does a second pass that disagrees with the size
    // the first one gave.
    if (units == 0 ||
        VisualTextConversion::utf8ToUtf16(bytes.data(), bytes.size(), text.data(), units) != units) {
        return std::string();
    }
    const size_t length = VisualTextConversion::utf16ToUtf8(text.data(), units, nullptr, 0);
    std::string utf8(length, '\0');
    if (length == 0 || VisualTextConversion::utf16ToUtf8(text.data(), units, utf8.data(), length) != length) {
        return std::string();
    }
    return utf8;
}

void checkRecord(const std::string& text, uint8_t ownMajor, uint8_t ownMinor, uint8_t ownRevision) {
    VisualVersionRecord record;
    const bool readable = record.initWithText(text.data(), text.size());
    check(readable == record.hasVersion(), "the result tells whether the version is readable");
    // Checked before the return for unreadable versions, so the address rules hold for those
    // records as well.
    checkAddress(record.getInfoPageAddress());
    checkAddress(record.getDownloadPageAddress());
    check(record.getVersionText().size() <= text.size(), "the version text is part of the record");

    VisualVersionRecord again;
    again.initWithText(text.data(), text.size());
    check(again.hasVersion() == readable && again.getInfoPageAddress() == record.getInfoPageAddress() &&
              again.getDownloadPageAddress() == record.getDownloadPageAddress(),
          "reading is repeatable");

    if (!readable) {
        // 0.0.0 is the lowest own version, so any version wrongly taken from the record would most
        // easily show as newer here.
        check(!record.isNewerThan(0, 0, 0), "an unreadable version is never newer");
        return;
    }
    const unsigned remote[3] = {record.getMajorVersion(), record.getMinorVersion(),
                                record.getRevisionVersion()};
    const unsigned own[3] = {ownMajor, ownMinor, ownRevision};
    bool newer = false;
    // The first part that differs decides. Remote 2.0.9 against own 2.1.5 stops at the minor part,
    // 0 against 1, and is not newer although 9 is above 5.
    for (int i = 0; i < 3; ++i) {
        if (remote[i] != own[i]) {
            newer = remote[i] > own[i];
            break;
        }
    }
    check(record.isNewerThan(ownMajor, ownMinor, ownRevision) == newer,
          "newer orders major, minor, revision");
    check(
        !record.isNewerThan(record.getMajorVersion(), record.getMinorVersion(), record.getRevisionVersion()),
        "a version is not newer than itself");

    // Built from the numbers read, not from the record's text, so the round trip doesn't depend on
    // how the record spelled its version.
    const std::string plain =
        std::to_string(remote[0]) + "." + std::to_string(remote[1]) + "." + std::to_string(remote[2]);
    VisualVersionRecord written;
    check(written.initWithText(plain.data(), plain.size()), "a written version reads");
    check(written.getMajorVersion() == remote[0] && written.getMinorVersion() == remote[1] &&
              written.getRevisionVersion() == remote[2],
          "a written version reads back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The own version comes from the input's first bytes, so that every ordering is reached.
    const uint8_t ownMajor = size > 0 ? data[0] % 4 : 2;
    // The small ranges make equal parts frequent, so the later parts get to decide too. Input
    // "1.2" has bytes 49, 46 and 50, which give own version 1.2.2; an input too short for a part
    // takes it from 2.1.5.
    const uint8_t ownMinor = size > 1 ? data[1] % 4 : 1;
    const uint8_t ownRevision = size > 2 ? data[2] % 8 : 5;
    checkRecord(bytes, ownMajor, ownMinor, ownRevision);
    // The second pass keeps the own version fixed and also covers the empty text that a failed
    // conversion returns.
    checkRecord(asDownloaded(bytes), 2, 1, 5);
    return 0;
}
