#pragma once

#include "VisualPreferences.h"
#include "VisualStagePosition.h"

#include <cstdint>

namespace Vavavo {

class CoverArtActor;
class VisualAsset;
class VisualIdentifier;
class VisualCamera;
class VisualImage;
class VisualObject;

/// The ways a cover can be presented. The values are fixed; the names are those of the preferences
/// and of kCoverArtEffectMsg.
enum CoverArtEffectType : int32_t {
    kUnknownEffect = 0,
    kNoneEffect = 1,
    kFlagEffect = 2,
    kCuboidEffect = 3,
    kKaleidoscopeEffect = 4,
    kVertigoEffect = 5,
    kSlideEffect = 6,
    kPlasmaEffect = 7
};

/// What the actor passes on to its effect besides the fixed operations.
enum EffectMessage : int32_t {
    kReflectionOnMessage = 0,
    kReflectionOffMessage = 1,
    kNurbsFillMessage = 2,
    kNurbsPolygonMessage = 3,
    /// Comes with the finished colour histogram (a VisualImageHistogram).
    kHistogramMessage = 4
};

/// How the cover-art actor's cover is presented. The actor owns one effect at a time and drives it
/// through these operations; the effect reaches the cover asset and the actor's identifier through
/// the actor. Render thread only.
class CoverArtEffect {
public:
    virtual ~CoverArtEffect();

    /// Draws the cover; called in every render pass while a cover is present and shown.
    virtual void show(VisualAsset& coverAsset) = 0;
    /// Drops everything of the current cover.
    virtual void clear() = 0;
    /// A new cover image; an empty image drops the one held.
    virtual void setImage(const VisualImage& image) = 0;
    /// The cover fades in from startValue to stopValue over durationInMS.
    virtual void fadeIn(double startValue, double stopValue, uint32_t durationInMS) = 0;
    /// The cover fades to targetValue at speedPerMS (value per millisecond).
    virtual void fadeTo(double targetValue, double speedPerMS) = 0;
    virtual void handleAudioPlayStopped() = 0;
    virtual void handleAudioPlayPaused() = 0;
    virtual void handleAudioPlayResumed() = 0;
    /// Playback is paused already when the effect or its cover comes: it stands as a pause that has
    /// run its course leaves it, until handleAudioPlayResumed. The base does nothing.
    virtual void holdStill();
    /// Lays the cover out again for the canvas, the title height and the effect's own settings.
    virtual void reshape(VisualAsset& coverAsset) = 0;
    /// Reacts to a message the actor passes on; the base ignores every message. data is borrowed.
    virtual void handleMessage(EffectMessage message, VisualObject* data);
    /// The scale factor the effect's layout gives the cover asset; the actor grows the cover back to
    /// it when the listener moves out of the end-of-track fade-out.
    virtual double getLaidOutScaleFactor() const { return 1.0; }

    CoverArtEffectType getType() const { return effectType; }
    CoverArtActor* getActor() const { return actor; }

    /// The type of an effect name (exact and case-sensitive); an unknown name is logged and gives
    /// kUnknownEffect.
    static CoverArtEffectType getEffectTypeByName(const char* name);
    /// The name of a type, or null for kUnknownEffect and values outside the list.
    static const char* getEffectName(CoverArtEffectType type);

    /// Whether the lyrics take room on the stage: shown by the preferences and published with a
    /// height of at least one pixel.
    static bool lyricsAreOnScreen();
    /// A fade time of the preferences in milliseconds; a negative one (a hand-edited file) counts as 0.
    static uint32_t getFadeTimeInMS(PreferenceKeyInt key);
    /// The room the cover leaves below itself for the track title, in pixels: the published title
    /// height (at most the title's share of the canvas, TrackTitle::getMaxHeightInPixels) plus 5 while
    /// the title is shown, else 5.
    static double getBottomMarginForTitle();

    /// The depth range an effect in perspective lays its cover into: the camera's (as long as the
    /// stage's longer side), but never more than a 16 : 9 stage gives. On a very wide canvas the whole
    /// range would put the cover so far away that it shrank to a fraction of what other effects show.
    static double getPerspectiveDepthRange(const VisualCamera& camera);

    CoverArtEffect(const CoverArtEffect&) = delete;
    CoverArtEffect& operator=(const CoverArtEffect&) = delete;

protected:
    CoverArtEffect(CoverArtEffectType type, CoverArtActor* owningActor);

    /// The standard layout of a cover: centred, as large as the canvas allows with 5-pixel margins and
    /// room for the title below, seen through a new orthographic camera, with one white quad under
    /// chainIdentifier as its only vertex chain.
    static void applyStandardCoverLayout(VisualAsset& asset, const VisualIdentifier& chainIdentifier);
    /// The position part of the standard layout, set on the asset and returned: centred, as large as
    /// the canvas allows with 5-pixel margins and room for the title below. Camera and chains stay.
    static VisualStagePosition applyStandardCoverPosition(VisualAsset& asset);
    /// Size limits in position that let the asset's box grow to 100 percent of the stage along the
    /// side that is longer as the box is laid out now (the other pair 0).
    static void setFullSizeLimits(VisualAsset& asset, VisualStagePosition& position);
    /// Replaces every chain of the asset's box by the standard quad of white vertices under the
    /// identifier: top-left, bottom-left, bottom-right, top-right.
    static void setStandardCoverChain(VisualAsset& asset, const VisualIdentifier& chainIdentifier);

private:
    CoverArtEffectType effectType;
    CoverArtActor* actor;
};

} // namespace Vavavo
