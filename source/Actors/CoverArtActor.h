#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "Tools/Timing/VisualAnimationComponent.h"
#include "VisualActor.h"
#include "VisualAsset.h"
#include "VisualIdentifier.h"

#include <cstdint>
#include <memory>

namespace Vavavo {

class VisualImage;

/// The actor "COVERART": shows the album cover of the playing track through the current effect. It
/// owns the cover asset and the effect, and fades the cover in when it arrives or is shown, down on
/// pause, out before the end of a track and when it is hidden. While lyrics are on screen the cover
/// stays at a quarter of its strength so that they remain legible. Render thread only.
class CoverArtActor : public VisualActor {
public:
    /// The effect of the preferences when the show is running (else None), state and opacity from
    /// whether the preferences hide the cover.
    CoverArtActor();
    ~CoverArtActor() override;

    /// Registers the keys the actor reacts to.
    void init() override;
    /// Lets the effect draw the cover, if there is one and the actor is not off.
    void show(const VisualPlayerState& playerState) override;
    void handleNotification(VisualNotification& notification) override;

    /// The asset that holds the cover image; effects lay it out and draw it.
    VisualAsset& getCoverAsset() { return coverAsset; }
    /// Owner identifier under which effects keep animations of their own parameters.
    const VisualIdentifier& getActorIdentifier() const { return actorIdentifier; }
    /// The current effect, or null after a switch to a type that has no effect.
    CoverArtEffect* getEffect() const { return effect.get(); }
    /// Whether a cover has arrived for the current track.
    bool getCoverArtIsAvailable() const { return coverArtIsAvailable; }

    /// The opacity of a fully shown cover: 0.25 while lyrics are on screen, else 1.0.
    static double getFullOpacity();

private:
    /// Why the cover is faded. The class's own: the track title's fades have an enumeration of the
    /// same name, and both may be seen in one file.
    enum FadeMode : int32_t {
        kFadeOnResume = 0,
        kFadeOnPause = 1,
        kFadeOutBeforeEndOfTrack = 2,
        kFadeOnPositionChange = 3,
        kFadeOnLyricsChange = 4,
        kFadeInOnEffectChange = 5,
        kFadeInOnNewCover = 6,
        kFadeOutOnHide = 7,
        kFadeInOnShow = 8
    };

    /// A cover that is there and not switched off.
    bool isVisible() const;
    void fade(FadeMode mode);
    /// An opacity animation of the cover from startValue to stopValue over durationInMS.
    void fadeWithValues(double startValue, double stopValue, uint32_t durationInMS,
                        AnimationComponentCallback diedCallback = nullptr);
    /// An opacity animation of the cover from its present opacity to target at speedPerMS; passed on
    /// to the effect when asked (never to Vertigo).
    void fadeToValue(double target, double speedPerMS, bool passOn, AnimationComponentCallback diedCallback);
    /// A size animation of the cover to target at speedPerMS (the Cuboid grows and shrinks with fades).
    void resizeTo(double target, double speedPerMS);
    void setImage(const VisualImage& image);
    void clear();
    /// While the show runs, the effect of the type takes the place of the current one.
    void replaceEffect(CoverArtEffectType type, bool showIsRunning);
    CoverArtEffectType getEffectType() const;
    /// While paused, the effect stands still from its start.
    void holdStillWhilePaused();
    /// A fade that brings the cover in while the track ends within the fade-out lead (playing) is
    /// shortened to half the time left, and diedCallback then starts the end-of-track fade-out;
    /// otherwise durationInMS and no callback.
    static uint32_t shortenFadeBeforeEndOfTrack(uint32_t durationInMS,
                                                AnimationComponentCallback& diedCallback);
    /// Ends a fade-in inside the fade-out zone with the end-of-track fade-out.
    static void coverDidFadeInBeforeEndOfTrack(VisualAnimationComponent* component, void* userData);
    /// Ends the hiding fade: the actor is off and the cover invisible.
    static void coverDidFadeOutOnHide(VisualAnimationComponent* component, void* userData);

    VisualAsset coverAsset;
    VisualIdentifier actorIdentifier;
    /// Declared after the cover asset, so that it goes first: it works on that asset.
    std::unique_ptr<CoverArtEffect> effect;
    bool coverArtIsAvailable = false;
};

} // namespace Vavavo
