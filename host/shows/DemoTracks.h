#pragma once

#include "media/MediaTrack.h"

#include <string>
#include <vector>

namespace DararizudHost {

/// The built-in demo's tracks: traditional songs, with covers painted by CoverPainter and the
/// words of the songs as lyrics (one is an instrumental and has none). They have no sound.
class DemoTracks {
public:
    /// The four tracks, in playing order. Empty, with the reason in error, when a cover cannot be
    /// encoded.
    static std::vector<MediaTrack> tracks(std::string& error);
};

} // namespace DararizudHost
