#pragma once

#include "media/MediaTrack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// What a media player knows of an audio file before it plays it: its tags, length, embedded cover
/// and lyrics. One implementation per platform: TagLib and FFmpeg (MediaProbe) on Linux; on Windows
/// only the file's name and the lyrics files beside it.
class MediaTagReader {
public:
    static constexpr VisualCode kJpegFormat = 0x4A504547; // "JPEG"
    static constexpr VisualCode kPngFormat = 0x504E4766;  // "PNGf"
    static constexpr VisualCode kBmpFormat = 0x424D5066;  // "BMPf"
    static constexpr VisualCode kGifFormat = 0x47494666;  // "GIFf"
    static constexpr VisualCode kWebpFormat = 0x57454250; // "WEBP"
    static constexpr VisualCode kTiffFormat = 0x54494646; // "TIFF"

    /// Reads what a media player shows of an audio file into track (path, title, artist, album,
    /// lengthInMS, cover, lyrics). False with one clear message in error only when the file cannot
    /// be played at all (missing, unreadable, no audio FFmpeg can decode); problems that still let it
    /// play (a damaged cover or one that is not an image, a header that claims more or less audio
    /// than there is, a side lyrics file that cannot be read) go to track.problems.
    static bool read(const std::string& path, MediaTrack& track, std::string& error);

    /// The format code of encoded image bytes by their signature: 'JPEG', 'PNGf', 'BMPf', 'GIFf', 'WEBP',
    /// 'TIFF' (what the plug-in decodes on every platform), or 0.
    static VisualCode imageFormatOf(const std::vector<uint8_t>& bytes);

    /// The title of a file without one: its name without folder and extension.
    static std::string titleFromFileName(const std::string& path);

private:
    /// Whether the file is there and can be opened for reading; false with one line naming it.
    static bool isReadableFile(const std::string& path, std::string& error);
};

} // namespace DararizudHost
