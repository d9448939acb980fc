// libFuzzer target for the time-tag reader: the input as UTF-16 units (or, when its first byte is odd,
// as UTF-8 text made into units the way lyrics arrive), read as lyrics. The display's lines come in
// time order and point at lines that exist, every time lies between 0 and the latest a tag can give,
// words lie inside their line's text in time order, and a text that is not timed keeps no lines.
#include "Tools/VisualTimeTagReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Vavavo;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isTime(int64_t time) {
    return time >= 0 && time <= VisualTimeTagReader::kLatestTimeInMS;
}

// Bytes as UTF-8 code points below U+10000 (one unit each); a byte that starts no sequence stands for
// itself, as an 8-bit text would.
std::vector<uint16_t> unitsOfUTF8(const uint8_t* data, size_t size) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte >= 0xE0 && i + 2 < size) {
            units.push_back(static_cast<uint16_t>(((byte & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) |
                                                  (data[i + 2] & 0x3F)));
            i += 2;
        } else if (byte >= 0xC0 && i + 1 < size) {
            units.push_back(static_cast<uint16_t>(((byte & 0x1F) << 6) | (data[i + 1] & 0x3F)));
            i += 1;
        } else {
            units.push_back(byte);
        }
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<uint16_t> units;
    if ((data[0] & 1) != 0) {
        units = unitsOfUTF8(data + 1, size - 1);
    } else {
        for (size_t i = 1; i + 1 < size; i += 2) {
            units.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
        }
    }
    const VisualTimeTagReader::Lyrics lyrics =
        VisualTimeTagReader::read(units.data(), static_cast<uint32_t>(units.size()));
    check(lyrics.taggedLineCount <= lyrics.wordLineCount, "tagged lines are lines with words");
    if (!lyrics.timed) {
        check(lyrics.lines.empty() && lyrics.timedLines.empty(), "plain text keeps no lines");
        return 0;
    }
    check(!lyrics.timedLines.empty(), "timed text has lines");
    check(lyrics.timedLines.size() <= VisualTimeTagReader::kMostTimedLines, "the lines stop at the limit");
    check(lyrics.offsetInMS >= -VisualTimeTagReader::kLargestOffsetInMS &&
              lyrics.offsetInMS <= VisualTimeTagReader::kLargestOffsetInMS,
          "the offset kept is within an hour");
    int64_t previous = 0;
    for (uint32_t i = 0; i < lyrics.timedLines.size(); ++i) {
        const VisualTimeTagReader::TimedLine& timedLine = lyrics.timedLines[i];
        check(timedLine.line < lyrics.lines.size(), "a display line shows a line that exists");
        check(isTime(timedLine.timeInMS), "line times lie in range");
        check(timedLine.timeInMS >= previous, "display lines come in time order");
        previous = timedLine.timeInMS;
        const VisualTimeTagReader::Line& line = lyrics.lines[timedLine.line];
        int64_t wordTime = 0;
        for (const VisualTimeTagReader::Word& word : line.words) {
            check(word.length > 0 && word.start + word.length <= line.text.size(),
                  "words lie inside their line");
            check(isTime(lyrics.wordTimeOf(i, word)), "word times lie in range");
            check(word.timeInMS >= wordTime, "words come in time order");
            wordTime = word.timeInMS;
        }
        check(line.wordsEndInMS == -1 || isTime(line.wordsEndInMS), "the end of the words lies in range");
        for (uint16_t unit : line.text) {
            check(unit != 13, "no carriage return is left in a line");
        }
    }
    return 0;
}
