#pragma once

#include "media/MediaTrack.h"

#include <string>
#include <vector>

namespace DararizudHost {

/// Lyrics kept in files, as lyrics programs find them: a file with the extension .lrc (with its
/// time tags when it is timed, else only its words) or .txt, named after the audio file, after "artist -
/// title", "title - artist" or "title", in the audio file's folder and then in the user's lyrics folders
/// ($XDG_DATA_HOME/lyrics, else ~/.local/share/lyrics, and ~/.lyrics). Files that are not UTF-8
/// are read in the encoding they were saved in, when it can be told (LyricsEncoding).
class SideLyrics {
public:
    /// The files looked for, in order: for each folder, for each name, .lrc, .LRC, .txt, .TXT.
    /// Names that cannot be file names (empty, or holding a slash) are left out.
    static std::vector<std::string> candidatesFor(const std::string& audioPath, const std::string& artist,
                                                  const std::string& title);

    /// The user's lyrics folders, in order.
    static std::vector<std::string> lyricsFolders();

    /// Gives the track the lyrics of the first lyrics file there is for it (by its path, artist and
    /// title), with the file's name (without folder) as their source. A file that cannot be read
    /// adds a problem line and no lyrics. Returns whether a lyrics file was there.
    static bool readInto(const std::string& audioPath, MediaTrack& track);
};

} // namespace DararizudHost
