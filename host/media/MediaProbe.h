#pragma once

#include "VisualHostProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// What FFmpeg finds in an audio file: whether it holds audio that decodes, how long that audio
/// really lasts, and the tags and attached picture FFmpeg reads (for the files TagLib cannot read).
/// Linux only (FFmpeg's libraries); the Windows host reads neither tags nor audio.
class MediaProbe {
public:
    struct Result {
        /// FFmpeg found an audio stream and its decoder made samples of it.
        bool hasAudio = false;
        /// Without audio: what went wrong, such as "opening it: Invalid data found when processing input".
        std::string whyNoAudio;
        /// The time the audio stream's packets cover, read through to the end of the file (tracker
        /// modules, whose packets are made by playing them, give their player's length); 0 when
        /// they carry no times.
        uint32_t lengthInMS = 0;
        /// The length the file's headers give (container, stream header, Xing or STREAMINFO); 0 when
        /// they give none or FFmpeg only guessed it from the bit rate.
        uint32_t claimedLengthInMS = 0;
        std::string title;
        std::string artist;
        std::string album;
        std::string lyrics;         // as found; line ends as in the file
        std::vector<uint8_t> cover; // the attached picture's bytes (the front cover first), or empty
    };

    /// Reads the file through once (demuxing every packet, decoding only until audio comes out);
    /// FFmpeg's messages meanwhile name the file.
    static Result probe(const std::string& path);

    /// Whether FFmpeg's decoder for the format ('JPEG', 'PNGf', 'BMPf', 'GIFf') makes a picture of
    /// the bytes; false with FFmpeg's reason in why.
    static bool imageDecodes(const std::vector<uint8_t>& bytes, VisualCode format, std::string& why);
};

} // namespace DararizudHost
