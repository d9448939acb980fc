#pragma once

#include "VisualHostProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// One track the host plays: what a media player knows of it from its tags (or, for the built-in
/// demo, what the host made up), ready to go into the track block, "Vart" and the player's lyrics.
struct MediaTrack {
    std::string path; // the audio file; empty for a track without sound (the demo's)
    std::string title;
    std::string artist;
    std::string album;
    uint32_t lengthInMS = 0;

    std::vector<uint8_t> coverArt; // encoded image bytes as found, empty without a cover
    VisualCode coverArtFormat = 0; // 'JPEG', 'PNGf', 'BMPf', 'GIFf', 'WEBP', 'TIFF', or 0 when unknown
    std::string coverArtPath;      // the cover's own file when it lies beside the audio file
    std::string lyrics;            // UTF-8, lines separated by '\n'; empty without lyrics
    std::string lyricsSource;      // where they came from: "tags", a side file's name, or ""

    /// Problems met while reading the track that did not stop it from playing (one line each,
    /// naming the file), such as a cover that is not an image.
    std::vector<std::string> problems;
};

} // namespace DararizudHost
