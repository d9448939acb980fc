#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vavavo {

/// Reads lyrics with time tags (LRC): lines that start with one or more tags [mm:ss.xx] (also [mm:ss],
/// [mm:ss:xx], [m:ss.xxx]), tag lines such as [ti:...], [ar:...], [al:...], [by:...], [length:...]
/// and [offset:+ms] (which shifts every time: a positive offset makes the lines come sooner), lines in
/// any order, and word times <mm:ss.xx> before the words of a line. The text counts as timed when more
/// than half of its lines with words (tag lines not counted) carry a line tag; the caller shows any
/// other text as it is. The reader is linear in the length of the text; whatever it cannot use it
/// leaves out with one log line, never more than one per kind of fault. Any thread.
class VisualTimeTagReader {
public:
    /// Latest time a tag may give: 999 minutes 59.999 seconds. Larger minutes make no tag.
    static constexpr int64_t kLatestTimeInMS = 999 * 60000 + 59999;
    /// Offsets beyond an hour either way are taken for a fault and ignored.
    static constexpr int64_t kLargestOffsetInMS = 3600000;
    /// Tags of one line that make lines of their own; further tags on the line are left out.
    static constexpr uint32_t kMostTagsPerLine = 256;
    /// Timed lines of one text; lines beyond are left out.
    static constexpr uint32_t kMostTimedLines = 65536;

    /// A word of a line and when it is sung, as a word time of the line gave it.
    struct Word {
        /// The word's units within the line's text (blanks after it included).
        uint32_t start = 0;
        uint32_t length = 0;
        int64_t timeInMS = 0;
    };

    /// A line of the text, without its tags, as it is written once however many tags it has.
    struct Line {
        std::vector<uint16_t> text;
        /// Word times of the line, in order, times as for the line's first tag; empty without any.
        std::vector<Word> words;
        /// When the last word ends, from a word time after it; -1 when none is given.
        int64_t wordsEndInMS = -1;
        /// The time of the line's first tag (what the word times belong to).
        int64_t firstTagInMS = 0;
    };

    /// One line of the display: when it begins and which line it shows.
    struct TimedLine {
        int64_t timeInMS = 0;
        uint32_t line = 0;
    };

    struct Lyrics {
        /// More than half of the lines with words carry a line tag.
        bool timed = false;
        /// The lines as written (those that go with a timed line); what timedLines point into.
        std::vector<Line> lines;
        /// The display's lines in time order (lines of one time in the order of the text).
        std::vector<TimedLine> timedLines;
        /// Values of the tag lines (UTF-8); empty when absent.
        std::string title;
        std::string artist;
        std::string album;
        std::string author;
        /// From [length:], -1 when absent or unreadable.
        int64_t lengthInMS = -1;
        /// From [offset:], already applied to every time.
        int64_t offsetInMS = 0;
        /// Lines with words (not blank, not tag lines only) and those of them with a line tag.
        uint32_t wordLineCount = 0;
        uint32_t taggedLineCount = 0;

        /// When the display's line index ends: the next line's time, or -1 for the last line.
        int64_t endOf(uint32_t index) const;
        /// The word times of a display line, shifted from the line's first tag to this one.
        int64_t wordTimeOf(uint32_t index, const Word& word) const;
    };

    /// Reads count UTF-16 units.
    static Lyrics read(const uint16_t* units, uint32_t count);
    /// What the inside of a tag (without its brackets) says as a time.
    enum class TimeForm { kTime, kBadTime, kNoTime };
    /// Reads mm:ss, mm:ss.x to mm:ss.xxx, mm:ss:xx (minutes of 1 to 3 digits, seconds below 60). Text of
    /// digits, colons, points and signs that is none of these is a bad time (99:99, -0:01, 1:2:3:4).
    static TimeForm parseTime(const uint16_t* units, uint32_t count, int64_t& timeInMS);
};

} // namespace Vavavo
