#pragma once

#include "VisualObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vavavo {

/// The text type of the system: UTF-16 code units with an identity, an on-demand UTF-8 form and a
/// precomputed line table for the text renderer and the scrolling text view.
///
/// A string either has a text buffer or none. "None" is the state of a string that was never set
/// or was cleared, and it is also what an 8-bit input that decodes to nothing leaves. Copying
/// UTF-16 units always sets a buffer, so UTF-16 input with no units (or a substring of count 0)
/// is a set empty string, which is not equal to a string without buffer.
///
/// Derived strings (lines, substrings, appends, split parts) are new objects with fresh
/// identities, owned by the caller. A string is used by one thread at a time.
class VisualString : public VisualObject {
public:
    /// Byte or unit count meaning "zero-terminated"; every negative count is read that way.
    static constexpr int32_t kZeroTerminated = -1;

    /// A string without text buffer.
    VisualString();
    /// Decodes UTF-8 with the system conversion: exactly byteCount bytes, or up to the terminator.
    explicit VisualString(const char* utf8Text, int32_t byteCount = kZeroTerminated);
    /// Copies UTF-16 code units: exactly unitCount of them, or up to the terminator. A null
    /// pointer leaves the string without buffer.
    explicit VisualString(const uint16_t* codeUnits, int32_t unitCount = kZeroTerminated);
    /// Copies identity, text and line table; the copy starts without a UTF-8 form.
    VisualString(const VisualString& other);
    VisualString& operator=(const VisualString& other);
    ~VisualString() override;

    static std::unique_ptr<VisualString> createWithUTF8Text(const char* utf8Text,
                                                            int32_t byteCount = kZeroTerminated);
    static std::unique_ptr<VisualString> createWithUTF16Text(const uint16_t* codeUnits,
                                                             int32_t unitCount = kZeroTerminated);

    VisualString* clone() const override;
    /// Clears the string and queues a download of the address's text into it; when the whole text
    /// has arrived it is announced with kStringWithIdentifierLoadedAndCreatedMsg, the identity and
    /// this string. The string must live until then or until the download queue is disposed.
    bool initWithContentsOfURL(const char* url, const VisualIdentifier& identity);
    /// Takes the bytes a download collected in the object data as UTF-8 text and frees them; a
    /// string with text then announces itself with the identity (see initWithContentsOfURL).
    void dataLoadDidEnd(const VisualIdentifier& identifier) override;

    /// Number of code units, terminator excluded.
    uint32_t getLength() const { return length; }
    /// Number of code units that are not tab, line feed, carriage return or space.
    uint32_t getVisibleCount() const { return visibleCount; }
    bool isBlank() const { return visibleCount == 0; }

    uint32_t getLineCount() const { return static_cast<uint32_t>(lineTable.size()); }
    /// The line without its break; a string without buffer for an empty line or a bad index.
    std::unique_ptr<VisualString> getLine(uint32_t index) const;

    /// The zero-terminated units, or null when the string has no text buffer.
    const uint16_t* getCodeUnits() const;
    /// The unit at index, or 0 when index is out of range.
    uint16_t getCodeUnitAt(uint32_t index) const;
    /// Zero-terminated UTF-8 form ("" without text), owned by this string and valid until the
    /// next call or the next change of the text.
    const char* getUTF8();

    /// The receiver's text followed by the other's. The result has no buffer only when neither
    /// the receiver has one nor anything is appended.
    std::unique_ptr<VisualString> append(const VisualString& other) const;
    /// The receiver's text followed by the zero-terminated 8-bit text, one unit per byte
    /// (0x80..0xFF become U+0080..U+00FF), with the same buffer rule as above.
    std::unique_ptr<VisualString> append(const char* eightBitText) const;
    /// count units from start; a string without buffer when start + count exceeds the length.
    std::unique_ptr<VisualString> substring(uint32_t start, uint32_t count) const;
    /// The non-empty parts between occurrences of the separator's first code unit. Without
    /// separator unit the whole text, if any, is the only part.
    std::vector<std::unique_ptr<VisualString>> split(const VisualString& separator) const;

    /// Rewrites every break as CR LF, except that a lone LF stays: CR gets an LF after it unless
    /// one follows, a vertical tab becomes CR LF.
    void normalizeLineBreaks();

    /// Equal when both have no buffer, or both have one with the same units.
    bool operator==(const VisualString& other) const;
    bool operator!=(const VisualString& other) const { return !(*this == other); }

private:
    struct LineRange {
        uint32_t start;
        uint32_t length;
    };

    void setFromUTF8(const char* utf8Text, size_t byteCount);
    void setFromUTF16(const uint16_t* codeUnits, size_t unitCount);
    /// Takes units that already end with their terminator.
    void takeText(std::vector<uint16_t>&& terminatedUnits);
    void clear();
    void recount();
    bool hasText() const { return !text.empty(); }

    /// Units plus terminator; empty when the string has no text buffer.
    std::vector<uint16_t> text;
    std::string utf8Form;
    uint32_t length = 0;
    uint32_t visibleCount = 0;
    std::vector<LineRange> lineTable;
};

} // namespace Vavavo
