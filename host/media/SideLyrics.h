#pragma once

#include "media/MediaTrack.h"

#include <string>
#include <vector>

namespace DararizudHost {

/// Lyrics kept beside an audio file, as players find them: a file of the same name with the
/// extension .lrc (with its time tags when it is timed, else only its words) or .txt.
class SideLyrics {
public:
    /// The files looked for, in order: .lrc, .LRC, .txt, .TXT beside the audio file.
    static std::vector<std::string> candidatesFor(const std::string& audioPath);

    /// Gives the track the lyrics of the first side file there is, with the file's name (without
    /// folder) as their source. A side file that cannot be read adds a problem line and no lyrics.
    /// Returns whether a side file was there.
    static bool readInto(const std::string& audioPath, MediaTrack& track);
};

} // namespace DararizudHost
