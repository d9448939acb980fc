/*
 * Recognises LRC time tags and builds LRC text from timed syllables. Both directions work on their
 * arguments alone and keep no state between calls. Detection scans a text line by line and asks
 * one tag parser about the start of each; building first gathers syllables into lines, then puts a
 * tag before each line as it joins them.
 */
#include "media/TimedLyrics.h"

#include <cstdio>

namespace DararizudHost {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

size_t skipDigits(const std::string& text, size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

// The text may already hold word tags, but not the line's own time, which is put in front only on
// joining.
struct Line {
    uint32_t timeInMS = 0;
    std::string text;
};

} // namespace

// Digit counts and ranges are not checked: "[5:7]" gives 5, and seconds above 59 pass too.
size_t TimedLyrics::timeTagLength(const std::string& text, size_t at, char open, char close) {
    if (at >= text.size() || text[at] != open) {
        return 0;
    }
    size_t i = at + 1;
    const size_t minutesEnd = skipDigits(text, i);
    if (minutesEnd == i || minutesEnd >= text.size() || text[minutesEnd] != ':') {
        return 0;
    }
    i = minutesEnd + 1;
    const size_t secondsEnd = skipDigits(text, i);
    if (secondsEnd == i) {
        return 0;
    }
    i = secondsEnd;
    // A separator must have a digit after it, so "[01:02.]" is no tag.
    if (i < text.size() && (text[i] == '.' || text[i] == ':')) {
        const size_t fractionEnd = skipDigits(text, i + 1);
        if (fractionEnd == i + 1) {
            return 0;
        }
        i = fractionEnd;
    }
    if (i >= text.size() || text[i] != close) {
        return 0;
    }
    return i + 1 - at;
}

bool TimedLyrics::looksTimed(const std::string& text) {
    size_t lines = 0;
    size_t timed = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t at = start;
        while (at < end && isBlank(text[at])) {
            ++at;
        }
        if (at < end) {
            ++lines;
            timed += timeTagLength(text, at) > 0 ? 1 : 0;
        }
        start = end + 1;
    }
    // A strict majority: one timed line of two is not enough, and a text without lines gives
    // false.
    return timed * 2 > lines;
}

std::string TimedLyrics::timeTag(uint32_t timeInMS, char open, char close) {
    char tag[32];
    // 83450 ms gives [01:23.450]; the largest uint32_t needs five minute digits, well within the
    // buffer.
    std::snprintf(tag, sizeof tag, "%c%02u:%02u.%03u%c", open, timeInMS / 60000, timeInMS / 1000 % 60,
                  timeInMS % 1000, close);
    return tag;
}

std::string TimedLyrics::fromSyllables(const std::vector<Syllable>& syllables) {
    bool breaksLines = false;
    for (const Syllable& syllable : syllables) {
        breaksLines = breaksLines || syllable.text.find_first_of("\r\n") != std::string::npos;
    }
    std::vector<Line> lines;
    // Starts true so that the first part opens a line before lines.back() is used, and carries a
    // break over to the next syllable.
    bool newLine = true;
    for (const Syllable& syllable : syllables) {
        if (!breaksLines) {
            // One line each: an empty one stands for the end of the line before it.
            lines.push_back(Line{syllable.timeInMS, syllable.text});
            continue;
        }
        // CR LF and a lone CR break lines as LF does.
        std::string text;
        for (size_t i = 0; i < syllable.text.size(); ++i) {
            const char c = syllable.text[i];
            if (c == '\r' && i + 1 < syllable.text.size() && syllable.text[i + 1] == '\n') {
                continue;
            }
            text += c == '\r' ? '\n' : c;
        }
        size_t start = 0;
        // The <= lets a final line feed yield one more, empty part: "la\n" adds "la", then sets
        // newLine for the next syllable.
        for (bool first = true; start <= text.size(); first = false) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            newLine = newLine || !first;
            const std::string part = text.substr(start, end - start);
            if (!part.empty()) {
                if (newLine) {
                    lines.push_back(Line{syllable.timeInMS, part});
                    newLine = false;
                } else {
                    // "Hel" at 1000 and "lo\n" at 1500 become [00:01.000]Hel<00:01.500>lo.
                    lines.back().text += timeTag(syllable.timeInMS, '<', '>') + part;
                }
            }
            start = end + 1;
        }
    }
    std::string lrc;
    bool anyText = false;
    for (const Line& line : lines) {
        anyText = anyText || line.text.find_first_not_of(" \t") != std::string::npos;
        lrc += (lrc.empty() ? "" : "\n") + timeTag(line.timeInMS) + line.text;
    }
    return anyText ? lrc : std::string();
}

} // namespace DararizudHost
