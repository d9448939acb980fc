#pragma once

#include "Tools/VisualErrorHandling.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vavavo {

/// The version record the maker publishes beside each release: 8-bit text whose fields are separated
/// by "|": the version ("major.minor.revision" in decimal), the information page address and the
/// download page address. Empty fields are dropped before the fields are counted, so a record with an
/// empty second field has its third field as the information page. Parts after the third are ignored.
///
/// Reading is strict where the old reading guessed: each version number must be decimal digits from 0
/// to 255 (blanks around it allowed); anything else makes the version unreadable, which is never newer.
/// Addresses lose surrounding blanks and line breaks and are kept only if they are http or https
/// addresses. An address longer than kMaxAddressLength bytes, or with a byte other than printable
/// ASCII, a quote, an angle bracket or a backtick (such characters come percent-encoded), makes the
/// whole record unreadable: a browser or the shell would cut or read it as something else. Every
/// fault is logged once, with at most a short, cleaned excerpt of the record.
/// A value object; any thread.
class VisualVersionRecord {
public:
    /// Longest piece of record text a log line quotes.
    static constexpr size_t kLogExcerptLength = VisualErrorHandling::kExcerptLength;
    /// Longest address a record may hold, in bytes: what browsers commonly take.
    static constexpr size_t kMaxAddressLength = 2048;

    /// No version, no addresses.
    VisualVersionRecord() = default;

    /// Reads byteCount bytes of record text, replacing what was read before. Returns whether the version
    /// is readable. Text that was not valid UTF-8 reaches here with U+FFFD in place of the bad bytes: a
    /// version with them is unreadable and an address with them is dropped.
    bool initWithText(const char* text, size_t byteCount);

    bool hasVersion() const { return versionReadable; }
    uint8_t getMajorVersion() const { return major; }
    uint8_t getMinorVersion() const { return minor; }
    uint8_t getRevisionVersion() const { return revision; }
    /// The first field as it stands.
    const std::string& getVersionText() const { return versionText; }
    /// Trimmed http or https address, or "" when the record has none or an unfit one.
    const std::string& getInfoPageAddress() const { return infoPageAddress; }
    const std::string& getDownloadPageAddress() const { return downloadPageAddress; }

    /// Whether the record's version is above the given one (major, then minor, then revision); false
    /// when the version is unreadable.
    bool isNewerThan(uint8_t ownMajor, uint8_t ownMinor, uint8_t ownRevision) const;

    /// Parses one version number: decimal digits, blanks before and after allowed, 0 to 255. False for
    /// anything else (no digits, a sign, another character, a larger number).
    static bool parseVersionNumber(const std::string& part, uint8_t& number);
    /// The text without leading and trailing blanks, tabs and line breaks.
    static std::string trim(const std::string& text);

private:
    bool readVersion();
    /// The trimmed address if it is fit to open, else "" (logged when something was there). Clears
    /// readable when the address makes the record unreadable.
    static std::string checkedAddress(const std::string& field, const char* which, bool& readable);

    std::string versionText;
    std::string infoPageAddress;
    std::string downloadPageAddress;
    bool versionReadable = false;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t revision = 0;
};

} // namespace Vavavo
