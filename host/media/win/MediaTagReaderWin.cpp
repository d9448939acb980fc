// Windows: this build has no TagLib, so tags, length, embedded covers and embedded lyrics are not
// read. A track gets its title from the file's name, length 0, and the lyrics files and cover
// beside it.
#include "media/MediaTagReader.h"

#include "media/SideCover.h"
#include "media/SideLyrics.h"

namespace DararizudHost {

bool MediaTagReader::read(const std::string& path, MediaTrack& track, std::string& error) {
    track = MediaTrack();
    track.path = path;
    if (!isReadableFile(path, error)) {
        return false;
    }
    track.title = titleFromFileName(path);
    track.problems.push_back(path + ": tags are not read in this build (no TagLib)");
    SideLyrics::readInto(path, track);
    track.coverArtPath = SideCover::readInto(path, track);
    return true;
}

} // namespace DararizudHost
