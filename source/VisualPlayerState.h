#pragma once

#include <cstdint>

namespace Vavavo {

/// Playback phase. The values are fixed; there is no 4.
enum AudioPlayState {
    kAudioIsNotPlaying = 0,
    kAudioIsPlaying = 1,
    kAudioPlayPaused = 2,
    kAudioPlayStarted = 3,
    kAudioPlayResumed = 5
};

/// Visibility; bit 0 set means showing.
enum PlayerShowMode {
    kIsNotShowing = 0,
    kIsShowingInWindow = 1,
    kIsShowingInFullScreen = 3,
    kErrorState = 128
};

/// What playback is doing, whether the visualizer is shown, the play position and when the
/// end-of-track fade-out is due. State and show mode: host thread; position: any thread (lock 14).
class VisualPlayerState {
public:
    static VisualPlayerState* getInstance();
    static void dispose();

    AudioPlayState getAudioPlayState() const { return audioPlayState; }
    /// kAudioPlayStarted re-arms the fade-out event.
    void setAudioPlayState(AudioPlayState state);

    PlayerShowMode getShowMode() const { return showMode; }
    void setShowMode(PlayerShowMode mode) { showMode = mode; }
    bool isShowing() const { return (showMode & 1) != 0; }

    uint32_t getTrackPlayPositionInMS() const;
    /// Leaving the fade-out zone backwards re-arms the fade-out event.
    void setTrackPlayPositionInMS(uint32_t milliseconds);

    bool remainingAudioTimeIsKnown() const;
    uint32_t getRemainingAudioTime() const;
    /// True once per track, when the remaining time falls below the fade-out lead time.
    bool fadeOutEventShouldBeSent();
    /// Milliseconds since the timer "trackPlayStart" was reset.
    uint32_t getElapsedAudioPlayStartTime() const;

    VisualPlayerState(const VisualPlayerState&) = delete;
    VisualPlayerState& operator=(const VisualPlayerState&) = delete;

private:
    VisualPlayerState() = default;
    ~VisualPlayerState() = default;

    AudioPlayState audioPlayState = kAudioIsNotPlaying;
    PlayerShowMode showMode = kIsNotShowing;
    bool fadeOutEventSent = false;
    uint32_t trackPlayPositionInMS = 0;
};

} // namespace Vavavo
