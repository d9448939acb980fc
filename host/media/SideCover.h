#pragma once

#include "media/MediaTrack.h"

#include <string>

namespace DararizudHost {

/// The cover kept beside an audio file, as players find it when the file has none of its own: an
/// image in the file's folder named cover, folder, front, album or albumart (in any case), ending
/// in .jpg, .jpeg, .png or .webp (in any case), in that order of names, then of endings.
class SideCover {
public:
    /// Anything larger is no cover.
    static constexpr size_t kLargestBytes = 16 * 1024 * 1024;

    /// The path of the cover beside the audio file; "" when there is none.
    static std::string find(const std::string& audioPath);

    /// Gives the track the side cover's bytes and format, and returns its path ("" when there is
    /// none). A cover that cannot be read, is too large or is no image adds a problem line and no
    /// cover.
    static std::string readInto(const std::string& audioPath, MediaTrack& track);
};

} // namespace DararizudHost
