#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace DararizudHost {

/// An audio file's samples as interleaved signed 16-bit stereo at 48 kHz, read a piece at a time
/// (FFmpeg's decoders and libswresample, Linux only). One thread at a time.
class AudioDecoder {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    /// Opens the file's best audio stream; false with the reason.
    bool open(const std::string& path, std::string& error);
    /// Goes to the position (the nearest point the file allows before it, then decodes up to it).
    bool seek(uint32_t positionInMS, std::string& error);
    /// Up to frames frames (each two samples) into samples; 0 at the end of the file or after a
    /// fault that stops the decoding (error then says so).
    size_t read(int16_t* samples, size_t frames, std::string& error);

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace DararizudHost
