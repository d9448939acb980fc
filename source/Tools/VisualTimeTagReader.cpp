/*
 * Turns lyrics text with times in square and angle brackets into lines, words and a timetable
 * sorted by time. read() cuts the text at its breaks and hands each line to readLine(), which
 * takes the tags off the front, passes the rest to readWords() and gathers results and faults in
 * one Reading. After the last line read() decides whether the text counts as timed, shifts the
 * times by the offset and fills timedLines, one entry per kept tag. endOf() and wordTimeOf() then
 * answer from that finished table, so they depend on its order and on firstTagInMS being shifted
 * like the tags.
 */
#include "Tools/VisualTimeTagReader.h"

#include "Tools/VisualErrorHandling.h"

#include <algorithm>

namespace Vavavo {

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kCarriageReturn = 13;
constexpr uint16_t kSpace = 32;
constexpr uint16_t kByteOrderMark = 0xFEFF;
/// Longest inside of a word time worth looking at ("999:59.999" and some room).
constexpr uint32_t kLongestWordTime = 16;
/// Longest name of a tag line ("length", "offset", ...).
constexpr uint32_t kLongestTagName = 16;
/// Units of a faulty tag quoted in the log line.
constexpr uint32_t kQuotedUnits = 24;

// Line breaks need no test here: read() has already cut the text at them, so a line holds neither
// line feed nor carriage return.
bool isBlank(uint16_t unit) {
    return unit == kSpace || unit == kTab;
}

// A plain range test, since a UTF-16 unit can lie beyond what the C library's isdigit accepts.
// Digits of other scripts do not count, so units[i] - '0' is 0 to 9 wherever this holds.
bool isDigit(uint16_t unit) {
    return unit >= '0' && unit <= '9';
}

bool isLetter(uint16_t unit) {
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z');
}

// An offset can push a time below zero or past the latest one; both stop at the limit. A tag at
// 300 ms with an offset of 500 ms gives 0, not -200.
int64_t clampTime(int64_t time) {
    return std::min(std::max<int64_t>(time, 0), VisualTimeTagReader::kLatestTimeInMS);
}

/// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD.
std::string utf8Of(const uint16_t* units, uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = units[i];
        // The test of i + 1 comes before the look at the next unit, so a pair cut in two by count
        // ends as U+FFFD instead of a read past the end. That happens when noteBadTag() shortens
        // its quote.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i keeps the second half from being read again as
            // a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

/// Reads digits from units[at] on, at most maxDigits of them; the number of digits read.
uint32_t readDigits(const uint16_t* units, uint32_t count, uint32_t at, uint32_t maxDigits, int64_t& value) {
    uint32_t read = 0;
    value = 0;
    while (at + read < count && isDigit(units[at + read])) {
        // One digit too many is reported as maxDigits + 1, so a caller can tell "1234" from "123"
        // when three are allowed. The limit also keeps value small enough never to overflow.
        if (read == maxDigits) {
            return maxDigits + 1; // too many
        }
        value = value * 10 + (units[at + read] - '0');
        ++read;
    }
    return read;
}

/// What one pass over the text found, before the display's lines are made.
struct Reading {
    // lyrics.lines and tagTimes run in parallel: readLine() adds to both or to neither, and read()
    // looks up the tags of line i under the same index.
    VisualTimeTagReader::Lyrics lyrics;
    /// Per written line, the times of its tags.
    std::vector<std::vector<int64_t>> tagTimes;
    // Counts all unreadable times, in square and angle brackets alike, while badTagSample keeps
    // just the first for the log.
    uint32_t badTagCount = 0;
    std::string badTagSample;
    uint32_t mostTagsOnALine = 0;
    uint32_t untaggedLineCount = 0;
    bool offsetIgnored = false;
    int64_t ignoredOffset = 0;
};

/// A tag line's name and value; false when the inside is no tag line.
bool readTagLine(const uint16_t* inside, uint32_t count, std::string& name, const uint16_t*& value,
                 uint32_t& valueCount) {
    uint32_t nameLength = 0;
    // The loop may go one letter past the limit; that is how the check below tells a name that is
    // too long from one of exactly the longest length.
    while (nameLength < count && nameLength <= kLongestTagName && isLetter(inside[nameLength])) {
        ++nameLength;
    }
    if (nameLength == 0 || nameLength > kLongestTagName || nameLength >= count || inside[nameLength] != ':') {
        return false;
    }
    name.clear();
    for (uint32_t i = 0; i < nameLength; ++i) {
        const uint16_t unit = inside[i];
        // Names are put in lower case here, so applyTagLine() can compare with plain literals:
        // [Offset:500] and [offset:500] are the same tag.
        name += static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit);
    }
    // value points into the caller's units and is not zero-terminated: it goes with valueCount and
    // lives as long as the text. It may be empty, as for [ti:].
    value = inside + nameLength + 1;
    valueCount = count - nameLength - 1;
    while (valueCount > 0 && isBlank(value[0])) {
        ++value;
        --valueCount;
    }
    while (valueCount > 0 && isBlank(value[valueCount - 1])) {
        --valueCount;
    }
    return true;
}

/// A signed whole number of milliseconds; false for anything else.
bool readOffset(const uint16_t* units, uint32_t count, int64_t& offset) {
    uint32_t at = 0;
    bool negative = false;
    if (at < count && (units[at] == '+' || units[at] == '-')) {
        negative = units[at] == '-';
        ++at;
    }
    // An empty value or a sign alone is no number, so offset keeps what the caller had in it.
    if (at == count) {
        return false;
    }
    int64_t value = 0;
    for (; at < count; ++at) {
        if (!isDigit(units[at])) {
            return false;
        }
        // Beyond any offset worth keeping; the value only needs to stay beyond the limit.
        value = std::min<int64_t>(value * 10 + (units[at] - '0'), int64_t{1} << 50);
    }
    // The cap at 2^50 leaves room for one more multiplication by ten in 64 bits, so a value of any
    // number of digits cannot overflow. The capped value is still far outside the accepted offsets
    // and is refused by applyTagLine().
    offset = negative ? -value : value;
    return true;
}

// A name that occurs twice takes the later value, and a name not listed here is dropped without a
// log line. readLine() takes such a tag off the line all the same, so it never shows up as words.
void applyTagLine(Reading& reading, const std::string& name, const uint16_t* value, uint32_t valueCount) {
    VisualTimeTagReader::Lyrics& lyrics = reading.lyrics;
    if (name == "ti") {
        lyrics.title = utf8Of(value, valueCount);
    } else if (name == "ar") {
        lyrics.artist = utf8Of(value, valueCount);
    } else if (name == "al") {
        lyrics.album = utf8Of(value, valueCount);
    } else if (name == "by") {
        lyrics.author = utf8Of(value, valueCount);
    } else if (name == "length") {
        int64_t length = 0;
        // A length that cannot be read becomes -1, which also replaces one read earlier.
        lyrics.lengthInMS =
            VisualTimeTagReader::parseTime(value, valueCount, length) == VisualTimeTagReader::TimeForm::kTime
                ? length
                : -1;
    } else if (name == "offset") {
        int64_t offset = 0;
        if (readOffset(value, valueCount, offset)) {
            // The offset is only stored here. The tag may stand after lines already read, so
            // read() applies it once the whole text is done.
            if (offset > VisualTimeTagReader::kLargestOffsetInMS ||
                offset < -VisualTimeTagReader::kLargestOffsetInMS) {
                reading.offsetIgnored = true;
                reading.ignoredOffset = offset;
                lyrics.offsetInMS = 0;
            } else {
                lyrics.offsetInMS = offset;
            }
        }
    }
}

void noteBadTag(Reading& reading, const uint16_t* inside, uint32_t count) {
    if (reading.badTagCount++ == 0) {
        reading.badTagSample = utf8Of(inside, std::min(count, kQuotedUnits));
    }
}

/// The words of a line after its tags: the text without word times, and the words they begin.
void readWords(const uint16_t* units, uint32_t count, VisualTimeTagReader::Line& line, Reading& reading) {
    std::vector<VisualTimeTagReader::Word>& words = line.words;
    for (uint32_t i = 0; i < count; ++i) {
        if (units[i] == '<') {
            uint32_t close = i + 1;
            // The limit on the search keeps a '<' that is part of the words from scanning the
            // whole rest of the line for its '>'.
            while (close < count && close <= i + kLongestWordTime + 1 && units[close] != '>') {
                ++close;
            }
            if (close < count && units[close] == '>') {
                int64_t time = 0;
                const VisualTimeTagReader::TimeForm form =
                    VisualTimeTagReader::parseTime(units + i + 1, close - i - 1, time);
                // A faulty time such as <00:75.00> is counted and cut from the text, while
                // brackets around anything else, such as <3>, stay in it as words.
                if (form != VisualTimeTagReader::TimeForm::kNoTime) {
                    if (form == VisualTimeTagReader::TimeForm::kTime) {
                        VisualTimeTagReader::Word word;
                        // The start is the length of the text gathered so far, without the times
                        // themselves: "<00:01.00>Hi <00:02.00>you" gives the text "Hi you" with
                        // words at 0 and 3.
                        word.start = static_cast<uint32_t>(line.text.size());
                        word.timeInMS = time;
                        words.push_back(word);
                    } else {
                        noteBadTag(reading, units + i + 1, close - i - 1);
                    }
                    i = close;
                    continue;
                }
            }
        }
        line.text.push_back(units[i]);
    }

    // Blanks at either end go, and the words with them.
    std::vector<uint16_t>& text = line.text;
    size_t lead = 0;
    while (lead < text.size() && isBlank(text[lead])) {
        ++lead;
    }
    size_t end = text.size();
    while (end > lead && isBlank(text[end - 1])) {
        --end;
    }
    // The tail goes first: end was counted from the untrimmed start and would be wrong once the
    // leading blanks are gone.
    text.erase(text.begin() + static_cast<std::ptrdiff_t>(end), text.end());
    text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lead));
    const auto length = static_cast<uint32_t>(text.size());
    // Starts move left with the text. For "<00:01.00> Hi" the word began at 0, before the blank,
    // and stays at 0; a start in the trimmed tail is pulled back to length, which marks it below
    // as a time with no word after it.
    for (VisualTimeTagReader::Word& word : words) {
        word.start =
            word.start > lead ? std::min<uint32_t>(word.start - static_cast<uint32_t>(lead), length) : 0;
    }
    // A word time with no word after it ends the words; two in a row keep the later one.
    std::vector<VisualTimeTagReader::Word> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        // In "<00:01.00>Hi<00:02.00>" the second time starts at 2, the length of the text, and
        // becomes the end of the words. When the text is empty this holds for every time, so no
        // word is kept.
        if (words[i].start >= length) {
            line.wordsEndInMS = words[i].timeInMS;
            continue;
        }
        if (!kept.empty() && kept.back().start == words[i].start) {
            kept.back().timeInMS = words[i].timeInMS;
        } else {
            kept.push_back(words[i]);
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        // A word reaches to the start of the next one, blank included: in "Hi you" the first has
        // length 3. Text before the first word time belongs to no word.
        kept[i].length = (i + 1 < kept.size() ? kept[i + 1].start : length) - kept[i].start;
        // Times that go back are taken as the time before.
        if (i > 0) {
            // The time before has already been raised, so one late time carries on: 10, 5 and 7
            // seconds become 10, 10 and 10.
            kept[i].timeInMS = std::max(kept[i].timeInMS, kept[i - 1].timeInMS);
        }
    }
    if (line.wordsEndInMS >= 0 && !kept.empty()) {
        line.wordsEndInMS = std::max(line.wordsEndInMS, kept.back().timeInMS);
    }
    words = std::move(kept);
}

void readLine(const uint16_t* units, uint32_t count, Reading& reading) {
    uint32_t at = 0;
    // A byte-order mark that came along with the text of a file stands before the first tag.
    while (at < count && (isBlank(units[at]) || units[at] == kByteOrderMark)) {
        ++at;
    }
    std::vector<int64_t> times;
    uint32_t tagsOnLine = 0;
    // Several tags may stand in front of one text: "[00:10.00][00:50.00]Hello" gives one line with
    // the times 10000 and 50000. A tag that sets a name or an offset may stand among them.
    while (at < count && units[at] == '[') {
        uint32_t close = at + 1;
        while (close < count && units[close] != ']') {
            ++close;
        }
        if (close == count) {
            break; // a stray bracket: the rest is text
        }
        const uint16_t* inside = units + at + 1;
        const uint32_t insideCount = close - at - 1;
        int64_t time = 0;
        const VisualTimeTagReader::TimeForm form = VisualTimeTagReader::parseTime(inside, insideCount, time);
        std::string name;
        const uint16_t* value = nullptr;
        uint32_t valueCount = 0;
        if (form == VisualTimeTagReader::TimeForm::kTime) {
            // Counted beyond the limit too, so that logFaults() can name the real number although
            // the surplus times are not kept.
            ++tagsOnLine;
            if (times.size() < VisualTimeTagReader::kMostTagsPerLine) {
                times.push_back(time);
            }
        } else if (form == VisualTimeTagReader::TimeForm::kBadTime) {
            noteBadTag(reading, inside, insideCount);
        } else if (readTagLine(inside, insideCount, name, value, valueCount)) {
            applyTagLine(reading, name, value, valueCount);
        } else {
            break; // words in brackets, such as [Chorus]
        }
        at = close + 1;
        while (at < count && isBlank(units[at])) {
            ++at;
        }
    }
    reading.mostTagsOnALine = std::max(reading.mostTagsOnALine, tagsOnLine);

    const bool rest = at < count;
    if (times.empty() && !rest) {
        return; // blank, a tag line, or tags that could not be read with nothing after them
    }
    VisualTimeTagReader::Line line;
    readWords(units + at, count - at, line, reading);
    if (times.empty() && line.text.empty()) {
        return; // nothing but word times
    }
    VisualTimeTagReader::Lyrics& lyrics = reading.lyrics;
    // A line with a time tag but no text gets this far and is kept; in the timetable it ends the
    // line before it. It counts on both sides of the share of tagged lines that read() works out.
    ++lyrics.wordLineCount;
    if (!times.empty()) {
        ++lyrics.taggedLineCount;
        line.firstTagInMS = times.front();
        lyrics.lines.push_back(std::move(line));
        reading.tagTimes.push_back(std::move(times));
        return;
    }
    // Words without a line tag go with the line before them as a row of their own.
    ++reading.untaggedLineCount;
    // There is no line before to join, so the words open the lyrics at time 0. The line does not
    // count as tagged.
    if (lyrics.lines.empty()) {
        lyrics.lines.push_back(std::move(line));
        reading.tagTimes.push_back({0});
        return;
    }
    VisualTimeTagReader::Line& before = lyrics.lines.back();
    // Taken before the break is added: behind "Hello", with 5 units, the new row begins at 6, so
    // its word at 0 moves to 6.
    const auto shift = static_cast<uint32_t>(before.text.size() + 1);
    before.text.push_back(kLineFeed);
    before.text.insert(before.text.end(), line.text.begin(), line.text.end());
    for (VisualTimeTagReader::Word word : line.words) {
        word.start += shift;
        // The row's words come after the line's: none is sung before them.
        if (!before.words.empty()) {
            word.timeInMS = std::max(word.timeInMS, before.words.back().timeInMS);
        }
        before.words.push_back(word);
    }
    // An end given by the new row replaces the old one; without it the old end stays, and the step
    // below raises it if the row's words run past it.
    if (line.wordsEndInMS >= 0) {
        before.wordsEndInMS = line.wordsEndInMS;
    }
    if (before.wordsEndInMS >= 0 && !before.words.empty()) {
        before.wordsEndInMS = std::max(before.wordsEndInMS, before.words.back().timeInMS);
    }
}

void logFaults(const Reading& reading) {
    const VisualTimeTagReader::Lyrics& lyrics = reading.lyrics;
    // Needs lyrics.timed to be settled. For plain text the other faults are left out of the log,
    // since no time is used there; each kind of fault gets one line, however often it occurred.
    if (!lyrics.timed) {
        if (lyrics.taggedLineCount > 0) {
            VisualErrorHandling::writeLogFormat(
                "Warn: only %u of the %u lines of the lyrics have a time tag: they are shown as plain text",
                lyrics.taggedLineCount, lyrics.wordLineCount);
        }
        return;
    }
    if (reading.badTagCount > 0) {
        VisualErrorHandling::writeLogFormat(
            "Warn: %u time tags of the lyrics could not be read (the first: [%s]) and are left out",
            reading.badTagCount, reading.badTagSample.c_str());
    }
    if (reading.mostTagsOnALine > VisualTimeTagReader::kMostTagsPerLine) {
        VisualErrorHandling::writeLogFormat(
            "Warn: a line of the lyrics has %u time tags: the first %u are kept", reading.mostTagsOnALine,
            VisualTimeTagReader::kMostTagsPerLine);
    }
    if (reading.offsetIgnored) {
        VisualErrorHandling::writeLogFormat(
            "Warn: the lyrics' offset of %lld ms is more than an hour: ignored",
            static_cast<long long>(reading.ignoredOffset));
    }
    if (reading.untaggedLineCount > 0) {
        VisualErrorHandling::writeLogFormat(
            "Warn: %u lines of the timed lyrics have no time tag: each is shown with the line before it",
            reading.untaggedLineCount);
    }
}

} // namespace

// timeInMS is written only with kTime. "01:02.5" and "01:02:50" both give 62500, "1:75" is a bad
// time, and "Verse 1:" is no time at all, so the caller may treat it as words.
VisualTimeTagReader::TimeForm VisualTimeTagReader::parseTime(const uint16_t* units, uint32_t count,
                                                             int64_t& timeInMS) {
    if (units == nullptr || count == 0) {
        return TimeForm::kNoTime;
    }
    // Only digits, colons, points and signs can make a time (good or bad); anything else is words.
    bool colonSeen = false;
    bool digitSeen = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t unit = units[i];
        if (unit == ':') {
            colonSeen = true;
        } else if (isDigit(unit)) {
            digitSeen = true;
        } else if (unit != '.' && unit != '-' && unit != '+') {
            return TimeForm::kNoTime;
        }
    }
    // A number alone, such as "12", or signs and points alone are not taken for a failed time, so
    // they raise no warning.
    if (!colonSeen || !digitSeen) {
        return TimeForm::kNoTime;
    }
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t fraction = 0;
    const uint32_t minuteDigits = readDigits(units, count, 0, 3, minutes);
    // Signs fail here, as no digit is read at the front. The comparison with count comes before
    // the look at the colon, so "+1:20" and "12" cannot lead to a read past the end.
    if (minuteDigits == 0 || minuteDigits > 3 || minuteDigits >= count || units[minuteDigits] != ':') {
        return TimeForm::kBadTime;
    }
    uint32_t at = minuteDigits + 1;
    const uint32_t secondDigits = readDigits(units, count, at, 2, seconds);
    // Seconds take exactly two digits, so "1:5" is refused rather than guessed as 5 or 50 seconds.
    if (secondDigits != 2 || seconds >= 60) {
        return TimeForm::kBadTime;
    }
    at += 2;
    int64_t fractionInMS = 0;
    // The fraction may be missing: "01:02" is 62000 ms. Once a separator is there, one to three
    // digits must follow and end the text, so "01:02." is a bad time.
    if (at < count) {
        const uint16_t separator = units[at];
        ++at;
        const uint32_t fractionDigits = readDigits(units, count, at, 3, fraction);
        if (at + fractionDigits != count || fractionDigits == 0 || fractionDigits > 3) {
            return TimeForm::kBadTime;
        }
        if (separator == ':') {
            // After a colon the digits are hundredths and must be two; after a point their number
            // sets the unit, so .5, .50 and .500 are all 500 ms.
            if (fractionDigits != 2) {
                return TimeForm::kBadTime;
            }
            fractionInMS = fraction * 10;
        } else if (separator == '.') {
            fractionInMS = fractionDigits == 1   ? fraction * 100
                           : fractionDigits == 2 ? fraction * 10
                                                 : fraction;
        } else {
            return TimeForm::kBadTime;
        }
    }
    timeInMS = minutes * 60000 + seconds * 1000 + fractionInMS;
    return TimeForm::kTime;
}

VisualTimeTagReader::Lyrics VisualTimeTagReader::read(const uint16_t* units, uint32_t count) {
    Reading reading;
    if (units != nullptr) {
        uint32_t lineStart = 0;
        // Runs one step past the last unit, so that a last line without a break is read too; the
        // tests of i against count keep that step from touching units[count].
        for (uint32_t i = 0; i <= count; ++i) {
            if (i < count && units[i] != kLineFeed && units[i] != kCarriageReturn) {
                continue;
            }
            readLine(units + lineStart, i - lineStart, reading);
            // CR LF is one break.
            if (i + 1 < count && units[i] == kCarriageReturn && units[i + 1] == kLineFeed) {
                ++i;
            }
            lineStart = i + 1;
        }
    }

    Lyrics& lyrics = reading.lyrics;
    // More than half of the lines with words must be tagged: 3 of 6 is plain text, 4 of 6 is
    // timed. Plain text loses its lines below, but title, artist and the counts stay.
    lyrics.timed = lyrics.taggedLineCount > 0 && lyrics.taggedLineCount * 2 > lyrics.wordLineCount;
    if (!lyrics.timed) {
        lyrics.lines.clear();
    } else {
        // Later is earlier by the offset; every time stays within the day of a tag.
        const int64_t offset = lyrics.offsetInMS;
        bool full = false;
        for (uint32_t i = 0; i < lyrics.lines.size() && !full; ++i) {
            Line& line = lyrics.lines[i];
            // firstTagInMS moves by the same offset as the tags and words, since wordTimeOf()
            // works with the distance between them. With an offset of 500 a tag at 10000 becomes
            // 9500.
            line.firstTagInMS = clampTime(line.firstTagInMS - offset);
            for (Word& word : line.words) {
                word.timeInMS = clampTime(word.timeInMS - offset);
            }
            if (line.wordsEndInMS >= 0) {
                line.wordsEndInMS = clampTime(line.wordsEndInMS - offset);
            }
            for (int64_t time : reading.tagTimes[i]) {
                // Checked before each entry, so the table never passes the limit, and the warning
                // comes only when a further entry was really there.
                if (lyrics.timedLines.size() == kMostTimedLines) {
                    full = true;
                    break;
                }
                lyrics.timedLines.push_back({clampTime(time - offset), i});
            }
        }
        if (full) {
            VisualErrorHandling::writeLogFormat(
                "Warn: the lyrics have more than %u timed lines: the rest is left out", kMostTimedLines);
        }
        // Entries were added line by line, so a repeated line breaks the order: A at 10 and 50
        // seconds, then B at 30, must become A, B, A. The stable sort leaves lines with equal
        // times in the order of the text.
        std::stable_sort(lyrics.timedLines.begin(), lyrics.timedLines.end(),
                         [](const TimedLine& a, const TimedLine& b) { return a.timeInMS < b.timeInMS; });
    }
    logFaults(reading);
    return lyrics;
}

int64_t VisualTimeTagReader::Lyrics::endOf(uint32_t index) const {
    // A line lasts until the next entry of the sorted table begins. The last one has no successor
    // and gives -1; two entries with the same time leave the first with no duration.
    return index + 1 < timedLines.size() ? timedLines[index + 1].timeInMS : -1;
}

int64_t VisualTimeTagReader::Lyrics::wordTimeOf(uint32_t index, const Word& word) const {
    if (index >= timedLines.size()) {
        return word.timeInMS;
    }
    const TimedLine& timedLine = timedLines[index];
    // Word times are stored for the line's first tag and moved along for a repeat: with a first
    // tag at 10000 and a word at 11000, the entry at 50000 gives 51000.
    return clampTime(word.timeInMS + (timedLine.timeInMS - lines[timedLine.line].firstTagInMS));
}

} // namespace Vavavo
