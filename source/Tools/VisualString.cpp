/*
 * Keeps UTF-16 text in a vector that ends with a zero unit, and derives the counts and the line
 * table from it. Text is first built in a separate vector, then handed to takeText(), which stores
 * it, sets the length and runs recount(). clear() ends in recount() as well, so the derived fields
 * follow the text. An empty vector means no buffer, while a vector holding just the terminator is
 * a set empty string. For a download, initWithContentsOfURL() empties the string and
 * dataLoadDidEnd() later decodes the collected bytes into it.
 */
#include "Tools/VisualString.h"

#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualTextConversion.h"
#include "VisualNotification.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vavavo {

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kVerticalTab = 11;
constexpr uint16_t kCarriageReturn = 13;
constexpr uint16_t kSpace = 32;

bool isLineBreak(uint16_t unit) {
    return unit == kLineFeed || unit == kCarriageReturn;
}

// A vertical tab is not in this set, so it counts as visible until normalizeLineBreaks() turns it
// into CR LF.
bool isInvisible(uint16_t unit) {
    return unit == kTab || isLineBreak(unit) || unit == kSpace;
}

// The zero unit is the only bound of this scan, so the caller's text must contain one.
size_t unitCountUpToTerminator(const uint16_t* codeUnits) {
    size_t count = 0;
    while (codeUnits[count] != 0) {
        ++count;
    }
    return count;
}

} // namespace

VisualString::VisualString() = default;

VisualString::VisualString(const char* utf8Text, int32_t byteCount) {
    if (utf8Text != nullptr) {
        setFromUTF8(utf8Text, byteCount < 0 ? std::strlen(utf8Text) : static_cast<size_t>(byteCount));
    }
}

VisualString::VisualString(const uint16_t* codeUnits, int32_t unitCount) {
    if (codeUnits != nullptr) {
        setFromUTF16(codeUnits,
                     unitCount < 0 ? unitCountUpToTerminator(codeUnits) : static_cast<size_t>(unitCount));
    }
}

// The UTF-8 form is a cache of the source, not part of the value, so copies start without it.
VisualString::VisualString(const VisualString& other)
    : VisualObject(other), text(other.text), length(other.length), visibleCount(other.visibleCount),
      lineTable(other.lineTable) {}

VisualString& VisualString::operator=(const VisualString& other) {
    if (this != &other) {
        VisualObject::operator=(other);
        text = other.text;
        utf8Form.clear();
        length = other.length;
        visibleCount = other.visibleCount;
        lineTable = other.lineTable;
    }
    return *this;
}

VisualString::~VisualString() = default;

std::unique_ptr<VisualString> VisualString::createWithUTF8Text(const char* utf8Text, int32_t byteCount) {
    return std::make_unique<VisualString>(utf8Text, byteCount);
}

std::unique_ptr<VisualString> VisualString::createWithUTF16Text(const uint16_t* codeUnits,
                                                                int32_t unitCount) {
    return std::make_unique<VisualString>(codeUnits, unitCount);
}

VisualString* VisualString::clone() const {
    return new VisualString(*this);
}

bool VisualString::initWithContentsOfURL(const char* url, const VisualIdentifier& identity) {
    // The old text has to go first: dataLoadDidEnd() announces whatever text the string holds, so
    // a download that brought no data would otherwise announce the previous text.
    clear();
    freeData();
    return VisualDownloadQueue::addToDownloadQueue(VisualString(url), *this, identity,
                                                   VisualDownloadQueue::kMaxTextBytes);
}

void VisualString::dataLoadDidEnd(const VisualIdentifier& identifier) {
    if (hasData()) {
        setFromUTF8(reinterpret_cast<const char*>(getData()), getSize());
        freeData();
    }
    // Bytes that decode to nothing leave no buffer, so in that case nothing is posted.
    if (hasText()) {
        VisualNotification notification(identifier);
        notification.setKey(kStringWithIdentifierLoadedAndCreatedMsg);
        notification.setPointer(this);
        notification.post();
    }
}

std::unique_ptr<VisualString> VisualString::getLine(uint32_t index) const {
    // An empty line is caught here because substring() with count 0 would return a set empty
    // string instead of one without buffer.
    if (index >= lineTable.size() || lineTable[index].length == 0) {
        return std::make_unique<VisualString>();
    }
    return substring(lineTable[index].start, lineTable[index].length);
}

const uint16_t* VisualString::getCodeUnits() const {
    return hasText() ? text.data() : nullptr;
}

uint16_t VisualString::getCodeUnitAt(uint32_t index) const {
    return index < length ? text[index] : 0;
}

const char* VisualString::getUTF8() {
    utf8Form.clear();
    if (length > 0) {
        // The first call only measures and the second writes. If the two counts differ, the form
        // is emptied and the caller gets "" rather than partial text.
        const size_t needed = VisualTextConversion::utf16ToUtf8(text.data(), length, nullptr, 0);
        utf8Form.resize(needed);
        if (VisualTextConversion::utf16ToUtf8(text.data(), length, utf8Form.data(), needed) != needed) {
            utf8Form.clear();
        }
    }
    return utf8Form.c_str();
}

std::unique_ptr<VisualString> VisualString::append(const VisualString& other) const {
    auto result = std::make_unique<VisualString>();
    if (!hasText() && other.length == 0) {
        return result;
    }
    std::vector<uint16_t> joined;
    joined.reserve(size_t{length} + other.length + 1);
    // Copying by length leaves out the receiver's own terminator, which would otherwise end the
    // joined text early. "ab" and "c" make three units plus the one terminator pushed below.
    joined.insert(joined.end(), text.begin(), text.begin() + length);
    joined.insert(joined.end(), other.text.begin(), other.text.begin() + other.length);
    joined.push_back(0);
    result->takeText(std::move(joined));
    return result;
}

std::unique_ptr<VisualString> VisualString::append(const char* eightBitText) const {
    auto result = std::make_unique<VisualString>();
    const size_t addedCount = eightBitText != nullptr ? std::strlen(eightBitText) : 0;
    if (!hasText() && addedCount == 0) {
        return result;
    }
    std::vector<uint16_t> joined;
    joined.reserve(size_t{length} + addedCount + 1);
    joined.insert(joined.end(), text.begin(), text.begin() + length);
    for (size_t i = 0; i < addedCount; ++i) {
        // Latin-1 widening: the byte value is the code point, whatever the byte is.
        joined.push_back(static_cast<unsigned char>(eightBitText[i]));
    }
    joined.push_back(0);
    result->takeText(std::move(joined));
    return result;
}

std::unique_ptr<VisualString> VisualString::substring(uint32_t start, uint32_t count) const {
    // 64-bit sum: start + count must not wrap around into range.
    if (!hasText() || uint64_t{start} + count > length) {
        return std::make_unique<VisualString>();
    }
    auto result = std::make_unique<VisualString>();
    result->setFromUTF16(text.data() + start, count);
    return result;
}

std::vector<std::unique_ptr<VisualString>> VisualString::split(const VisualString& separator) const {
    std::vector<std::unique_ptr<VisualString>> parts;
    const bool hasSeparator = separator.length > 0;
    const uint16_t separatorUnit = hasSeparator ? separator.text[0] : 0;
    uint32_t partStart = 0;
    // The loop runs one step past the last unit so that the final part is stored too. The end test
    // comes before text[i], so a string without buffer is never indexed. With ";" as separator,
    // "a;;b" stores (0, 1) at i = 1, nothing at i = 2 and (3, 1) at i = 4.
    for (uint32_t i = 0; i <= length; ++i) {
        if (i == length || (hasSeparator && text[i] == separatorUnit)) {
            if (i > partStart) {
                parts.push_back(substring(partStart, i - partStart));
            }
            partStart = i + 1;
        }
    }
    return parts;
}

void VisualString::normalizeLineBreaks() {
    if (!hasText()) {
        return;
    }
    std::vector<uint16_t> normalized;
    // In the worst case every unit becomes two, plus the terminator.
    normalized.reserve(size_t{length} * 2 + 1);
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t unit = text[i];
        if (unit == kCarriageReturn) {
            // When an LF follows, only the CR is written here; the next pass copies that LF
            // through the last branch, so CR LF stays as it is.
            normalized.push_back(kCarriageReturn);
            // text[length] is the terminator, so a CR at the end also gets its LF.
            if (text[i + 1] != kLineFeed) {
                normalized.push_back(kLineFeed);
            }
        } else if (unit == kVerticalTab) {
            normalized.push_back(kCarriageReturn);
            normalized.push_back(kLineFeed);
        } else {
            normalized.push_back(unit);
        }
    }
    normalized.push_back(0);
    takeText(std::move(normalized));
}

bool VisualString::operator==(const VisualString& other) const {
    if (hasText() != other.hasText()) {
        return false;
    }
    return length == other.length && std::equal(text.begin(), text.begin() + length, other.text.begin());
}

void VisualString::setFromUTF8(const char* utf8Text, size_t byteCount) {
    const size_t needed = VisualTextConversion::utf8ToUtf16(utf8Text, byteCount, nullptr, 0);
    if (needed == 0) {
        clear();
        return;
    }
    // The extra unit is already zero and serves as the terminator; the capacity passed below
    // leaves it out, so the decoder cannot overwrite it.
    std::vector<uint16_t> decoded(needed + 1, 0);
    if (VisualTextConversion::utf8ToUtf16(utf8Text, byteCount, decoded.data(), needed) != needed) {
        clear();
        return;
    }
    takeText(std::move(decoded));
}

void VisualString::setFromUTF16(const uint16_t* codeUnits, size_t unitCount) {
    // The units are copied before takeText() replaces the buffer, so codeUnits may even point into
    // this string's own text.
    std::vector<uint16_t> copied(codeUnits, codeUnits + unitCount);
    copied.push_back(0);
    takeText(std::move(copied));
}

void VisualString::takeText(std::vector<uint16_t>&& terminatedUnits) {
    text = std::move(terminatedUnits);
    // This relies on the terminator being there: with an empty vector the subtraction would wrap
    // and length would become 4294967295.
    length = static_cast<uint32_t>(text.size() - 1);
    recount();
}

void VisualString::clear() {
    text.clear();
    text.shrink_to_fit();
    length = 0;
    recount();
}

// Rebuilds everything derived from text in one pass, and drops the UTF-8 form, which would be
// stale. For "a", CR, LF, CR, LF, "b" the first CR stores line (0, 1), its LF stores nothing, the
// second CR matches firstBreakUnit and stores the empty line (3, 0), and the end stores (5, 1).
void VisualString::recount() {
    utf8Form.clear();
    lineTable.clear();
    visibleCount = 0;
    uint32_t lineLength = 0;
    uint32_t lineStart = 0;
    bool breakSeen = false;
    bool previousWasBreak = false;
    uint16_t firstBreakUnit = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t unit = text[i];
        if (isLineBreak(unit)) {
            // CR LF and LF CR are one break; a repeated unit (CR CR, LF LF) ends an empty line.
            const bool startsBreak = !breakSeen || !previousWasBreak;
            if (startsBreak || unit == firstBreakUnit) {
                lineTable.push_back({lineStart, lineLength});
                if (startsBreak) {
                    firstBreakUnit = unit;
                    breakSeen = true;
                }
            }
            // The start moves past every break unit, even one that stores no line, so the second
            // half of a CR LF never becomes part of the next line.
            lineStart = i + 1;
            lineLength = 0;
            previousWasBreak = true;
        } else {
            ++lineLength;
            previousWasBreak = false;
        }
        if (!isInvisible(unit)) {
            ++visibleCount;
        }
    }
    // Text after the last break is a line of its own, but a break at the very end adds no empty
    // line: "a" and LF give one line.
    if (lineLength > 0) {
        lineTable.push_back({lineStart, lineLength});
    }
}

} // namespace Vavavo
