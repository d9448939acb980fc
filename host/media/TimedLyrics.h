#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// Lyrics with time tags (LRC) as the host meets them: whether a text is timed, so that a timed source
/// wins over an untimed one, and the LRC text of lyrics that tags keep as timed syllables (ID3v2 SYLT).
/// The plug-in reads the tags; the host only passes them on.
class TimedLyrics {
public:
    /// A piece of text sung from a time on, as synchronised lyrics keep it. A line feed at the start
    /// or the end of the text breaks the line there.
    struct Syllable {
        uint32_t timeInMS = 0;
        std::string text;
    };

    /// Whether most of the text's non-empty lines start with a time tag ([mm:ss], [mm:ss.xx],
    /// [mm:ss:xx], blanks before it allowed). Tag lines such as [ar:...] count as lines without one.
    static bool looksTimed(const std::string& text);

    /// Length of the time tag (mm:ss, mm:ss.xx or mm:ss:xx between open and close) at the position,
    /// or 0 when there is none.
    static size_t timeTagLength(const std::string& text, size_t at, char open = '[', char close = ']');

    /// The tag of a time, with milliseconds: [mm:ss.xxx], minutes past 99 as they are.
    static std::string timeTag(uint32_t timeInMS, char open = '[', char close = ']');

    /// LRC text of synchronised syllables, one line of it for each line they make: the line's time
    /// tag, then its syllables, each after the first behind its word time (<mm:ss.xxx>). When no
    /// syllable breaks a line, each is a line of its own (an empty one ends the line before it).
    /// Syllables stay in their order; "" for none with text.
    static std::string fromSyllables(const std::vector<Syllable>& syllables);
};

} // namespace DararizudHost
