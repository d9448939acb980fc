#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DararizudHost {

/// Tags written into audio files for tests with TagLib, the way a tagging program writes them for
/// the file's kind: ID3v2 in .mp3, a Xiph comment (and FLAC pictures) in .flac, a Xiph comment in
/// .ogg and .opus, MP4 items in .m4a.
class TaggedAudio {
public:
    /// Picture types of ID3v2 and FLAC; MP4 covers have none.
    enum PictureType { kOther = 0, kFrontCover = 3, kBackCover = 4, kArtist = 8 };

    struct Picture {
        PictureType type = kFrontCover;
        std::vector<uint8_t> bytes; // encoded image, written as they are
        // What the tag claims the bytes are; readers are expected to go by the bytes.
        std::string mimeType = "image/jpeg";
    };

    /// Empty fields are not written.
    struct Tags {
        std::string title;
        std::string artist;
        std::string album;
        std::vector<Picture> pictures;
        std::vector<std::string> lyrics;        // several USLT frames, Xiph fields or MP4 strings
        std::string xiphLyricsField = "LYRICS"; // Xiph comments only
        // One synchronised lyrics frame (ID3v2 SYLT) of these times and texts, its times in ms or in
        // MPEG frames, of this content type (1: lyrics).
        std::vector<std::pair<uint32_t, std::string>> synchronisedLyrics = {};
        bool synchronisedInMpegFrames = false;
        int synchronisedType = 1;
    };

    /// Writes the tags into the file (UTF-8 text); false with the reason in error.
    static bool write(const std::string& path, const Tags& tags, std::string& error);
};

} // namespace DararizudHost
