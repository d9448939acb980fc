/*
 * Reads a lyrics file into UTF-8 text with its CR LF line ends turned into LF, refusing one that
 * is too large or is not UTF-8. For an .lrc path the text is also taken apart line by line,
 * dropping tag lines and time tags. That result decides whether there are any words at all, and it
 * becomes the lyrics unless the text is timed, in which case the tags stay in. The caller's lyrics
 * are assigned only at the end, so a failed read leaves them alone.
 */
#include "media/LyricsFile.h"

#include "media/TimedLyrics.h"
#include "protocol/CountedStringEncoder.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace DararizudHost {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

/// Whether the line is only a tag such as [ar:Someone] or [offset:+200].
bool isTagLine(const std::string& line, size_t at) {
    if (at >= line.size() || line[at] != '[') {
        return false;
    }
    size_t i = at + 1;
    while (i < line.size() && isLetter(line[i])) {
        ++i;
    }
    // At least one letter and then a colon are required, so a heading such as [Chorus] is kept as
    // words.
    if (i == at + 1 || i >= line.size() || line[i] != ':') {
        return false;
    }
    const size_t close = line.find(']', i);
    if (close == std::string::npos) {
        return false;
    }
    // Words behind the closing bracket make it an ordinary line, which is kept whole.
    for (size_t rest = close + 1; rest < line.size(); ++rest) {
        if (!isBlank(line[rest])) {
            return false;
        }
    }
    return true;
}

// Strips the time tags from one line; keep turns false only for a tag line. Where both tags are
// recognised, "[00:12.00] Hello <00:12.50>world" gives "Hello world".
std::string wordsOfLine(const std::string& line, bool& keep) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) {
        ++at;
    }
    bool timed = false;
    // A line may start with several time tags in a row; a length of 0 means there is no further
    // one.
    while (const size_t length = TimedLyrics::timeTagLength(line, at, '[', ']')) {
        at += length;
        timed = true;
    }
    if (!timed) {
        keep = !isTagLine(line, at);
        if (!keep) {
            return std::string();
        }
        // Back to the start, so that a line without time tags keeps its indentation.
        at = 0;
    }
    keep = true;
    if (timed) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
    }
    std::string words;
    while (at < line.size()) {
        if (const size_t length = TimedLyrics::timeTagLength(line, at, '<', '>')) {
            at += length;
            continue;
        }
        words += line[at++];
    }
    return words;
}

bool isBlankLine(const std::string& line) {
    for (char c : line) {
        if (!isBlank(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string LyricsFile::textOfLrc(const std::string& lrc) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <=, the empty line behind a final line feed is visited too. For "a\nb" start goes 0, 2,
    // 4 and the loop ends, as 4 is past the size of 3.
    while (start <= lrc.size()) {
        size_t end = lrc.find('\n', start);
        if (end == std::string::npos) {
            end = lrc.size();
        }
        std::string line = lrc.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        bool keep = true;
        std::string words = wordsOfLine(line, keep);
        if (keep) {
            lines.push_back(std::move(words));
        }
        start = end + 1;
    }
    size_t first = 0;
    // Blank lines go only from the two ends; those between verses stay. When all are blank, first
    // reaches the end and the text is empty.
    while (first < lines.size() && isBlankLine(lines[first])) {
        ++first;
    }
    size_t last = lines.size();
    while (last > first && isBlankLine(lines[last - 1])) {
        --last;
    }
    std::string text;
    for (size_t i = first; i < last; ++i) {
        text += i == first ? "" : "\n";
        text += lines[i];
    }
    return text;
}

bool LyricsFile::isLrcPath(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string extension = path.substr(path.size() - 4);
    // Only ASCII letters are folded, so "song.LRC" matches whatever the locale.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".lrc";
}

bool LyricsFile::read(const std::string& path, std::string& lyrics, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the lyrics file '" + path + "'";
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // Checked before reading, so an oversized file is never loaded; exactly kLargestBytes still
    // passes.
    if (size < 0 || size > static_cast<std::streamoff>(kLargestBytes)) {
        error = "the lyrics file '" + path + "' is larger than 1 MiB";
        return false;
    }
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A length other than the one measured means that the read stopped short or the file changed
    // meanwhile.
    if (file.bad() || static_cast<std::streamoff>(bytes.size()) != size) {
        error = "cannot read the lyrics file '" + path + "'";
        return false;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
    }
    // Zero bytes need a test of their own, since they are well-formed UTF-8.
    if (!CountedStringEncoder::isWellFormedUTF8(bytes) || bytes.find('\0') != std::string::npos) {
        error = "the lyrics file '" + path + "' is not UTF-8 text";
        return false;
    }
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone one stays in the text.
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    if (isLrcPath(path)) {
        // Timed lyrics go on with their tags, for the plug-in to follow; of others only the words.
        std::string words = textOfLrc(text);
        // Judged on the stripped words, so a file of nothing but tags counts as blank even if it
        // looks timed.
        const bool blank = words.find_first_not_of(" \t\n\r") == std::string::npos;
        lyrics = blank                           ? std::move(words)
                 : TimedLyrics::looksTimed(text) ? std::move(text)
                                                 : std::move(words);
    } else {
        lyrics = std::move(text);
    }
    return true;
}

} // namespace DararizudHost
