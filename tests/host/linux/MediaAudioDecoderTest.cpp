// The sound of play's files as the decoder gives it (16-bit stereo at 48 kHz): mono files on both
// sides at their own level, as players play them, and stereo files as they are.
#include "media/AudioDecoder.h"

#include "GeneratedAudio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using DararizudHost::AudioDecoder;
using DararizudHost::GeneratedAudio;

namespace {

namespace fs = std::filesystem;

/// The highest sample of each channel over the whole file.
bool peaks(const std::string& path, int& left, int& right, std::string& error) {
    AudioDecoder decoder;
    if (!decoder.open(path, error)) {
        return false;
    }
    std::vector<int16_t> samples(4096 * AudioDecoder::kChannels);
    left = right = 0;
    while (const size_t frames = decoder.read(samples.data(), 4096, error)) {
        for (size_t i = 0; i < frames; ++i) {
            left = std::max(left, std::abs(int(samples[2 * i])));
            right = std::max(right, std::abs(int(samples[2 * i + 1])));
        }
    }
    return error.empty();
}

} // namespace

TEST(MediaAudioDecoderTest, AMonoFileSoundsOnBothSidesAtItsOwnLevel) {
    if (!GeneratedAudio::available()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("dararizud-decoder-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // FFmpeg's sine source has an amplitude of 1/8: 4096 of 32768.
    constexpr int kPeak = 4096;
    // Lossy encoders move the peak by up to 5 %; the fault to catch is 29 % (3 dB) down.
    constexpr int kTolerance = kPeak * 6 / 100;
    struct Case {
        const char* file;
        const char* options;
    };
    for (const Case& c :
         std::vector<Case>{{"mono.wav", "-ac 1"},
                           {"mono.mp3", "-ac 1"},
                           {"mono-44k.flac", "-ac 1 -ar 44100"},
                           // Both sides at the tone's level (-ac 2 would take them 3 dB down).
                           {"stereo.wav", "-af 'pan=stereo|c0=c0|c1=c0'"},
                           {"stereo.ogg", "-af 'pan=stereo|c0=c0|c1=c0'"}}) {
        SCOPED_TRACE(c.file);
        const std::string path = (folder / c.file).string();
        std::string error;
        ASSERT_TRUE(GeneratedAudio::makeTone(path, 1.0, 440, c.options, error)) << error;
        int left = 0;
        int right = 0;
        ASSERT_TRUE(peaks(path, left, right, error)) << error;
        EXPECT_NEAR(left, kPeak, kTolerance);
        EXPECT_NEAR(right, kPeak, kTolerance);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
