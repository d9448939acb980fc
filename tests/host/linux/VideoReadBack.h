#pragma once

#include "canvas/HostFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DararizudHost {

/// A video file as a player sees it, decoded for tests with FFmpeg's libraries: its container, length
/// and size, every video frame (as RGBA, the way a player converts it, or only a digest of the
/// decoded picture for frames not asked for) and the first audio channel.
class VideoReadBack {
public:
    using Colour = std::array<uint8_t, 3>;
    /// Which frames (by index in presentation order) to convert to RGBA.
    using FramePicker = std::function<bool(size_t index)>;

    /// Reads and decodes the whole file, converting every frame.
    static VideoReadBack read(const std::string& path);
    /// The same, converting only the frames that pick chooses; the others stay empty in frames.
    static VideoReadBack read(const std::string& path, const FramePicker& pick);

    /// The mean colour of the 8x8 pixels around (x, y), which must lie 4 pixels inside the frame.
    static Colour meanAround(const HostFrame& frame, uint32_t x, uint32_t y);

    std::string error; // empty when the file could be read
    std::string formatName;
    double durationSeconds = 0;
    int width = 0;
    int height = 0;
    std::vector<HostFrame> frames;      // in presentation order: RGBA, or empty when not picked
    std::vector<uint64_t> frameDigests; // of each decoded picture (its planes' pixels), every frame
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> left; // the first channel, decoded
};

} // namespace DararizudHost
