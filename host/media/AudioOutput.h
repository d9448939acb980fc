#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace DararizudHost {

/// The sound of the files a show plays, through the system's sound server. The play position it
/// reports is what the listener hears now (the server's latency included), so the visualizer's clock
/// can follow it. Calls come from the host thread; decoding runs on a thread of the output's own.
class AudioOutput {
public:
    /// Connects to the sound server. Null when there is none to play on (reason says why), or on a
    /// platform where the host makes no sound (reason is then empty).
    static std::unique_ptr<AudioOutput> connect(const std::string& applicationName, std::string& reason);

    virtual ~AudioOutput() = default;

    /// Plays the file from the position, replacing whatever plays; paused stays paused. False (with
    /// the reason) when the file cannot be decoded: the output is then silent.
    virtual bool play(const std::string& path, uint32_t positionInMS, std::string& error) = 0;
    /// Drops what is queued and goes on from the position of the file that plays.
    virtual void seek(uint32_t positionInMS) = 0;
    /// Holds the sound where it is (the server stops asking for it) or lets it go on.
    virtual void setPaused(bool paused) = 0;
    /// Silence; nothing plays until the next play.
    virtual void stop() = 0;

    /// The position in the file that is heard now; false when no file sounds (none given, or its
    /// sound has ended), and the caller's own clock should run on.
    virtual bool position(uint32_t& positionInMS) = 0;

    /// The stream's own volume (not the system's), in steps of 5 % from 0 to 100 %.
    virtual void changeVolume(int steps) = 0;
    virtual void toggleMute() = 0;
    virtual int volumePercent() const = 0;
    virtual bool isMuted() const = 0;
};

} // namespace DararizudHost
