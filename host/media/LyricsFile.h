#pragma once

#include <cstddef>
#include <string>

namespace DararizudHost {

/// Lyrics that a script gives a track from a file: plain UTF-8 text, or LRC (a name ending in
/// .lrc, in any case), which goes on as it is when it is timed (TimedLyrics::looksTimed) and of which
/// only the words are kept otherwise.
class LyricsFile {
public:
    /// Anything larger is a wrong file rather than lyrics.
    static constexpr size_t kLargestBytes = 1024 * 1024;

    /// Reads the lyrics; a byte order mark is dropped and CR LF becomes LF. False with the reason
    /// when the file cannot be read or is not UTF-8 text.
    static bool read(const std::string& path, std::string& lyrics, std::string& error);

    /// The words of LRC lyrics: time tags ([mm:ss.xx] at the start of a line, <mm:ss.xx> between
    /// words) and tag lines ([ar:...], [ti:...], [offset:...], ...) are dropped, as are blank lines
    /// at the start and the end. Other lines keep their words as they are.
    static std::string textOfLrc(const std::string& lrc);

    static bool isLrcPath(const std::string& path);
};

} // namespace DararizudHost
