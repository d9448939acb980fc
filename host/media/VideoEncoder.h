#pragma once

#include "canvas/HostFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DararizudHost {

/// Where a stretch of an audio file plays in the video: from the file's start, for durationInMS,
/// starting at startInMS of the video's time line. A file shorter than its stretch is followed by
/// silence; a stretch of 0 ms plays nothing; stretches that overlap are mixed.
struct AudioSegment {
    std::string path;
    int64_t startInMS = 0;
    uint32_t durationInMS = 0;
};

/// Writes the frames of a render, and the audio of the files that played under them, into a video
/// file: H.264 (MPEG-4 Part 2 where the H.264 encoder is missing) in 4:2:0, and AAC stereo at
/// 48 kHz when there is audio, in the container that the file name's extension names (.mp4, .mkv,
/// .mov, ...). The same frames and audio give the same file. Linux only (FFmpeg's libraries); on
/// Windows open() fails with a message that says so.
class VideoEncoder {
public:
    struct Settings {
        std::string path;
        uint32_t width = 1280; // even: 4:2:0 video has no odd sides
        uint32_t height = 720; // even
        uint32_t framesPerSecond = 30;
        std::vector<AudioSegment> audio; // empty: a video without an audio stream
    };

    /// Opens the file for writing; null with one clear message in error (no encoder, a folder that
    /// cannot be written, an odd or refused size, a name without a known video extension). Writes
    /// into a partial file beside the target (same folder, name + ".partial") and renames it into
    /// place in finish().
    static std::unique_ptr<VideoEncoder> open(const Settings& settings, std::string& error);
    /// Without a successful finish the partial file is removed.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    /// Adds the next frame (width x height of the settings, RGBA top row first; alpha is ignored);
    /// its time is framesWritten() / framesPerSecond. Audio follows up to the frame's end. A frame
    /// of another size is refused and the video goes on; a failure to encode or write ends the
    /// video (every later call fails).
    bool addFrame(const HostFrame& frame, std::string& error);
    /// Writes the audio up to the last frame's end, flushes the encoders, writes the trailer and
    /// renames the file into place. A render interrupted early calls this too, so the file is a
    /// valid, shorter video. Fails without a frame (no file is left then).
    bool finish(std::string& error);

    uint64_t framesWritten() const;
    /// Seconds spent converting and encoding (video and audio) and writing, inside addFrame() and
    /// finish(), for the host's report of where the time went.
    double encodingSeconds() const;
    /// Audio problems that did not stop the video (a file that cannot be decoded: its stretch is
    /// silent), one line each naming the file.
    const std::vector<std::string>& problems() const;

private:
    struct Native;
    explicit VideoEncoder(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native;
};

} // namespace DararizudHost
