#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// Media files made byte by byte for tests, of the kinds that trouble players: headers that claim
/// more audio than the file holds, damaged frames, pictures damaged behind a valid signature, and
/// formats no encoder at hand writes (a tracker module, DSD audio).
class CraftedMedia {
public:
    using Bytes = std::vector<uint8_t>;

    /// A FLAC file of nothing but its STREAMINFO block, which claims seconds of 44.1 kHz stereo.
    static Bytes headerOnlyFlac(double seconds);

    /// Makes the STREAMINFO of a FLAC file claim seconds, whatever its frames hold. False with the reason.
    static bool claimFlacLength(const std::string& path, double seconds, std::string& error);

    /// An MP3 (128 kbit/s, 44.1 kHz, made by ffmpeg) cut after about keptFrames frames and followed
    /// by garbageBytes of noise, whose Info header claims claimedSeconds. False with the reason.
    static bool damagedMp3(const std::string& path, int keptFrames, double claimedSeconds,
                           size_t garbageBytes, std::string& error);

    /// The PNG with the data of its first chunk of that type damaged ("IHDR": a width of 0; "IDAT":
    /// scrambled compressed data); the signature and the chunk's CRC stay as they were.
    static Bytes damagedPng(Bytes png, const std::string& chunk);

    /// A four-channel ProTracker module named title: one note held for 16 rows at speed 6 and
    /// 125 BPM, then a pattern break that ends the song (16 x 0.12 s = 1.92 s).
    static Bytes trackerModule(const std::string& title);
    static constexpr uint32_t kTrackerModuleMS = 1920;

    /// A DSF file (DSD64, stereo, silent) of seconds, with an ID3v2 tag of the title, artist and album.
    static Bytes dsf(double seconds, const std::string& title, const std::string& artist,
                     const std::string& album);
};

} // namespace DararizudHost
