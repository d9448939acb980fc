#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"
#include "VisualActor.h"

#include <memory>

namespace Vavavo {

class TrackLyrics;

/// The lyrics of the playing track at the top of the stage: takes the styled lyrics the render pass
/// posts, answers its style request, fades with the play events and shows or hides as the settings
/// say. Publishes the height of the lyrics block (shared store key kLyricsTextureHeight) for the
/// title and the cover. Render thread only.
class TrackLyricsActor : public VisualActor {
public:
    /// Named "TRACKLYRICS"; off when the preferences hide the lyrics.
    TrackLyricsActor();
    ~TrackLyricsActor() override;

    /// Registers the keys the actor hears.
    void init() override;
    /// Draws the lyrics scrolled to the play position, unless there are none or the actor is off.
    void show(const VisualPlayerState& playerState) override;
    void handleNotification(VisualNotification& notification) override;

    bool hasLyrics() const { return lyricsSet; }
    const TrackLyrics& getTrackLyrics() const { return *action; }

    /// Died hook of the hiding fade (userData is the actor): off, lyrics gone, height 0 published.
    static void hideCallback(VisualAnimationComponent* component, void* userData);

private:
    /// Sets shared store key kLyricsTextureHeight to the present height.
    void publishHeight() const;

    std::unique_ptr<TrackLyrics> action;
    bool lyricsSet = false;
    /// The end-of-track fade-out of the current track runs.
    bool fadingOutBeforeEndOfTrack = false;
};

} // namespace Vavavo
