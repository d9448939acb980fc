#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"
#include "VisualActor.h"

#include <memory>

namespace Vavavo {

class TrackTitle;

/// The artist and name of the playing track at the bottom of the stage: answers the style request of
/// the track information, takes the image the render pass makes of it, fades with the play events and
/// shows or hides as the settings say. Publishes the title's height (shared store key
/// kTrackInfoTextureHeight) for the lyrics and the cover. Render thread only.
class TrackTitleActor : public VisualActor {
public:
    /// Named "TRACKTITLE"; off when the preferences hide the track information.
    TrackTitleActor();
    ~TrackTitleActor() override;

    /// Registers the keys the actor hears.
    void init() override;
    /// Draws the title, unless there is none or the actor is off.
    void show(const VisualPlayerState& playerState) override;
    void handleNotification(VisualNotification& notification) override;

    bool hasTexture() const { return textureSet; }
    TrackTitle& getTrackTitle() const { return *action; }
    /// The title's present opacity.
    double getOpacityValue() const;

    /// Died hook of the hiding fade (userData is the actor): off, opacity 0.
    static void hideCallback(VisualAnimationComponent* component, void* userData);

private:
    /// Sets shared store key kTrackInfoTextureHeight to the title's present height.
    void publishHeight() const;
    void showTitle();
    /// To full strength over the show time from the present opacity; pulsing instead while paused.
    void fadeInOverShowTime();

    std::unique_ptr<TrackTitle> action;
    bool textureSet = false;
    /// The end-of-track fade-out of the current track runs.
    bool fadingOutBeforeEndOfTrack = false;
};

} // namespace Vavavo
