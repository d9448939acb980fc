#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "VisualAsset.h"
#include "VisualIdentifier.h"

namespace Vavavo {

/// The cover flat, centred and as large as the canvas allows, with an optional mirrored reflection
/// below it that fades from a faint copy at the cover's lower edge to nothing. The reflection is an
/// asset of the effect's own that follows the cover's fades at its own, lower strength.
class CoverArtEffectNone : public CoverArtEffect {
public:
    /// Reflection as the preferences say; an image the actor's cover already holds is taken over.
    explicit CoverArtEffectNone(CoverArtActor* owningActor);
    ~CoverArtEffectNone() override;

    void show(VisualAsset& coverAsset) override;
    void clear() override;
    void setImage(const VisualImage& image) override;
    /// The reflection fades in to its strength; stopValue belongs to the cover.
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    /// The reflection fades to its strength (or to targetValue when that is 0 or less) in the time the
    /// cover takes.
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    void handleAudioPlayPaused() override;
    void handleAudioPlayResumed() override;
    void reshape(VisualAsset& coverAsset) override;
    /// Turns the reflection on or off and lays the cover out again; ignores the other messages.
    void handleMessage(EffectMessage message, VisualObject* data) override;

    bool getShowReflection() const { return showReflection; }
    VisualAsset& getReflectionAsset() { return reflectionAsset; }

    /// Opacity of the reflection at full strength: 0.35, or 0.15 while lyrics are on screen.
    static double getReflectionStrength();

private:
    /// Opacity of the cover asset of the owning actor (0.0 without one).
    double getCoverOpacity() const;
    /// Fades the reflection from its present opacity to target over durationInMS.
    void fadeReflection(double target, uint32_t durationInMS);

    VisualAsset reflectionAsset;
    VisualIdentifier coverChainIdentifier;
    VisualIdentifier reflectionChainIdentifier;
    bool showReflection;
};

} // namespace Vavavo
