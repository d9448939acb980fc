#pragma once

#include <cstdint>

namespace DararizudHost {

/// The play position the host reports: it runs while playing, stands still when stopped and jumps
/// when set. Readings take the host's time in milliseconds.
class PlayClock {
public:
    /// Starts playing from position 0.
    void start(int64_t now) { startAt(0, now); }
    /// Starts (or keeps) playing from the position it stands at.
    void resume(int64_t now);
    /// Stops; the position stays where it is.
    void stop(int64_t now);
    /// Jumps to the position, playing or not.
    void setPosition(uint32_t positionInMS, int64_t now);

    uint32_t position(int64_t now) const;
    bool isRunning() const { return running; }

private:
    void startAt(int64_t positionInMS, int64_t now);

    bool running = false;
    int64_t anchorPosition = 0;
    int64_t anchorTime = 0;
};

} // namespace DararizudHost
