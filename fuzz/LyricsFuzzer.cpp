// libFuzzer target for the host's lyrics: the words of LRC text in memory, the LRC text of synchronised
// syllables cut from the bytes, the same bytes through the encoding detection, then as a side file
// beside an audio file (.lrc or .txt, as the first byte chooses) read as a player would. Text that is
// UTF-8 stays UTF-8 and the words only shrink, lyrics read have no CR left, a timed LRC file is passed on
// as it is and another has no blank first or last line, syllables give timed text or none, the encoding
// detection gives UTF-8 text or nothing, a file in another encoding gives UTF-8 lyrics and one that is
// no text a problem line and no lyrics.
#include "media/LyricsEncoding.h"
#include "media/LyricsFile.h"
#include "media/MediaTrack.h"
#include "media/SideLyrics.h"
#include "media/TimedLyrics.h"
#include "protocol/CountedStringEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace DararizudHost;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isBlankLine(const std::string& text, size_t start, size_t end) {
    for (size_t i = start; i < end; ++i) {
        if (text[i] != ' ' && text[i] != '\t') {
            return false;
        }
    }
    return true;
}

void checkWords(const std::string& lrc) {
    const std::string words = LyricsFile::textOfLrc(lrc);
    check(words.size() <= lrc.size(), "the words are no longer than the file");
    if (CountedStringEncoder::isWellFormedUTF8(lrc)) {
        check(CountedStringEncoder::isWellFormedUTF8(words), "the words of UTF-8 are UTF-8");
    }
    if (words.empty()) {
        return;
    }
    const size_t firstEnd = words.find('\n');
    check(!isBlankLine(words, 0, firstEnd == std::string::npos ? words.size() : firstEnd),
          "no blank first line");
    const size_t lastStart = words.rfind('\n');
    check(!isBlankLine(words, lastStart == std::string::npos ? 0 : lastStart + 1, words.size()),
          "no blank last line");
}

/// Syllables cut at each byte 0x01, each a little later than the one before.
void checkSyllables(const std::string& bytes) {
    std::vector<TimedLyrics::Syllable> syllables;
    uint32_t time = 0;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\x01', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        syllables.push_back({time, bytes.substr(start, end - start)});
        time += 37 + uint32_t(end - start) * 1000;
        start = end + 1;
    }
    const std::string lrc = TimedLyrics::fromSyllables(syllables);
    if (CountedStringEncoder::isWellFormedUTF8(bytes)) {
        check(CountedStringEncoder::isWellFormedUTF8(lrc), "the LRC of UTF-8 syllables is UTF-8");
    }
    check(lrc.empty() || TimedLyrics::looksTimed(lrc), "the LRC of syllables is timed");
    check(lrc.find('\r') == std::string::npos, "no CR in the LRC of syllables");
}

std::string theFolder;

// A folder of its own for every input, removed after it: libFuzzer ends the process without running
// exit handlers.
std::string audioPath() {
    if (theFolder.empty()) {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        theFolder = (base / ("dararizud-fuzz-lyrics-" + std::to_string(getpid()))).string();
    }
    std::filesystem::create_directories(theFolder);
    return theFolder + "/song.mp3";
}

void checkSideFile(const std::string& bytes, bool lrc) {
    const std::string audio = audioPath();
    const std::string side = theFolder + (lrc ? "/song.LRC" : "/song.txt");
    {
        std::ofstream file(side, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    MediaTrack track;
    check(SideLyrics::readInto(audio, track), "the side file is found");

    std::string body = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    const bool text = CountedStringEncoder::isWellFormedUTF8(body) && body.find('\0') == std::string::npos;
    if (!text) {
        // Read in another encoding, or not text at all.
        if (track.problems.empty()) {
            check(CountedStringEncoder::isWellFormedUTF8(track.lyrics),
                  "lyrics of another encoding are UTF-8");
            check(track.lyrics.find('\r') == std::string::npos, "no CR in the lyrics");
            check(track.lyrics.empty() == track.lyricsSource.empty(), "lyrics come with their source");
        } else {
            check(track.problems.size() == 1 && track.lyrics.empty(), "a file that is not text is a problem");
            check(track.problems[0].find("not UTF-8 text") != std::string::npos, "the problem says why");
        }
    } else {
        check(track.problems.empty(), "a text file is no problem");
        check(track.lyrics.find('\r') == std::string::npos, "no CR in the lyrics");
        check(CountedStringEncoder::isWellFormedUTF8(track.lyrics), "lyrics of UTF-8 are UTF-8");
        check(track.lyrics.empty() == track.lyricsSource.empty(), "lyrics come with their source");
        if (!track.lyrics.empty()) {
            check(track.lyricsSource == (lrc ? "song.LRC" : "song.txt"),
                  "the source is the side file's name");
            // Plain text and timed LRC keep their words and tags: only the line ends change.
            std::string expected;
            std::string withLineFeeds;
            for (size_t i = 0; i < body.size(); ++i) {
                if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
                    continue;
                }
                withLineFeeds += body[i];
                expected += body[i] == '\r' ? '\n' : body[i];
            }
            if (!lrc) {
                check(track.lyrics == expected, "plain text lyrics are the file's text");
            } else if (TimedLyrics::looksTimed(withLineFeeds)) {
                check(track.lyrics == expected, "timed LRC lyrics are the file's text");
            } else {
                check(track.lyrics.size() <= expected.size(), "the words of LRC are no longer than the file");
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(theFolder, ignored);
}

} // namespace

// Whatever the bytes, text comes out as UTF-8 without control characters but tab and line ends.
void checkEncoding(const std::string& bytes) {
    std::string text;
    std::string encoding;
    if (!LyricsEncoding::toUtf8(bytes, text, encoding)) {
        return;
    }
    check(CountedStringEncoder::isWellFormedUTF8(text), "text is UTF-8");
    check(!encoding.empty(), "the encoding is named");
    for (unsigned char c : text) {
        check(c >= 0x20 || c == '\t' || c == '\n' || c == '\r', "no control characters in text");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkWords(bytes);
    checkSyllables(bytes);
    checkEncoding(bytes);
    checkSideFile(bytes, size > 0 && (data[0] & 1) != 0);
    return 0;
}
