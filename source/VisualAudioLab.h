#pragma once

#include <cstdint>

namespace Vavavo {

/// The total time of the track the host plays, and the remaining time derived from it. Host thread.
class VisualAudioLab {
public:
    static VisualAudioLab* getInstance();
    static void dispose();

    /// 0 means unknown (no track yet, or a stream).
    void setTotalTimeOfCurrentTrack(uint32_t milliseconds) { totalTimeInMS = milliseconds; }
    uint32_t getTotalTimeOfCurrentTrack() const { return totalTimeInMS; }
    bool totalTimeOfTrackIsKnown() const { return totalTimeInMS != 0; }
    /// Total minus the play position; 0 when unknown or when the position is past the end.
    uint32_t getRemainingTimeOfCurrentTrack() const;

    VisualAudioLab(const VisualAudioLab&) = delete;
    VisualAudioLab& operator=(const VisualAudioLab&) = delete;

private:
    VisualAudioLab() = default;
    ~VisualAudioLab() = default;

    uint32_t totalTimeInMS = 0;
};

} // namespace Vavavo
