#pragma once

#include <string>

namespace DararizudHost {

/// Short audio files made for tests by FFmpeg's command-line program: a sine tone of the given
/// length, in the format the file name's extension gives (.mp3, .ogg, .flac, .m4a, .wav, ...),
/// without tags.
class GeneratedAudio {
public:
    /// Whether the ffmpeg program is there to make files.
    static bool available();

    /// Writes the tone; false with ffmpeg's complaint in error.
    static bool makeTone(const std::string& path, double seconds, int frequencyHz, std::string& error);

    /// The same with more of ffmpeg's output options before the file name, words for the shell
    /// (such as "-metadata title=Tide -rf64 always").
    static bool makeTone(const std::string& path, double seconds, int frequencyHz, const std::string& options,
                         std::string& error);
};

} // namespace DararizudHost
