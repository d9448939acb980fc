#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "VisualIdentifier.h"

#include <cstdint>
#include <vector>

namespace Vavavo {

class VisualAnimation;
class VisualAnimationComponent;
class VisualNurbs;

/// The cover as a lit, textured NURBS surface that waves like a flag fixed at its left edge. Every
/// frame the depth of its 8 x 8 control points follows a sine wave whose phase an endless animation
/// drives, and their sides swing in and out with it. On pause the wave slows down to a stop, on resume
/// it speeds up again. The flag's own opacity is its material colour; the actor's fades reach it
/// through fadeIn and fadeTo.
class CoverArtEffectFlag : public CoverArtEffect {
public:
    /// Makes the surface (unless one is stored under the effect's identifier), maps the image the
    /// actor's cover already holds and starts the wave.
    explicit CoverArtEffectFlag(CoverArtActor* owningActor);
    /// Ends the effect's animations and deletes its surface.
    ~CoverArtEffectFlag() override;

    /// Moves the control points for the present phase and draws the lit surface.
    void show(VisualAsset& coverAsset) override;
    /// Drops the cover: the flag becomes invisible until the next fade.
    void clear() override;
    /// Maps a new cover image onto the surface; an empty image does nothing.
    void setImage(const VisualImage& image) override;
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    /// Slows the wave down to a stop, from the speed it has reached.
    void handleAudioPlayPaused() override;
    /// Speeds the wave up again from where the slow-down left it.
    void handleAudioPlayResumed() override;
    /// The wave stands still, as after a pause; a resume starts it from the phase it has.
    void holdStill() override;
    /// Lays the cover out, seen through a perspective camera, and maps its image onto the surface.
    void reshape(VisualAsset& coverAsset) override;
    /// kNurbsFillMessage fills the surface, kNurbsPolygonMessage outlines it; others are ignored.
    void handleMessage(EffectMessage message, VisualObject* data) override;

    virtual void setNurbsFill();
    virtual void setNurbsPolygon();

    /// Control points of the surface for the present phase, laid over the cover asset's box.
    void calcControlPointsOfCoverNurbs(VisualAsset& coverAsset);
    /// Maps the image's texture onto the surface.
    void setTextureOfNurbs(const VisualImage& image);

    double getPhase() const { return phase; }
    double getFlagOpacity() const { return flagOpacity; }
    /// The present speed of the wave in degrees per millisecond; 0 when it stands still.
    double getWaveSpeed() const;
    const VisualIdentifier& getNurbsIdentifier() const { return nurbsIdentifier; }

    /// Degrees of phase per millisecond at full speed.
    static double getBaseWaveSpeed();

private:
    struct ControlPointOffset {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
    };

    /// The surface, or null (reported with where when that is given).
    VisualNurbs* getCoverNurbs(const char* functionName) const;
    /// Creates the surface with the flag's knots and sampling tolerance.
    VisualNurbs* createCoverNurbs();
    /// Texture coordinates of the grid for the image (all 0 without one).
    void setTextureCoordinatesOfNurbs(const VisualImage* image);
    /// Keeps the surface on the texture of the image the cover asset holds now: a replaced image (a
    /// new cover, a shared texture copied on write) brings a new texture name and logical size.
    void followCoverImage(const VisualAsset& coverAsset);
    /// The running wave animation, or null.
    VisualAnimation* getWaveAnimation() const;
    static VisualAnimation* getCustomAnimation(const VisualIdentifier& owner);
    /// Replaces the owner's custom animations by the animation.
    static void addCustomAnimation(const VisualAnimation& animation, const VisualIdentifier& owner);

    static void animatePhase(double value, void* userData);
    static void animateFlagOpacity(double value, void* userData);
    static void animateWaveSpeed(double value, void* userData);
    static void brakeDidEnd(VisualAnimationComponent* component, void* userData);

    VisualIdentifier nurbsIdentifier;
    std::vector<ControlPointOffset> controlPointOffsets;
    VisualIdentifier chainIdentifier;
    VisualIdentifier waveOwner;
    VisualIdentifier brakeOwner;
    VisualIdentifier boostOwner;
    uint16_t controlPointsInU = 8;
    uint16_t controlPointsInV = 8;
    uint16_t gridPointsInU = 8;
    uint16_t gridPointsInV = 8;
    double phase = 0.0;
    double flagOpacity = 0.0;
    /// The values handed to the surface each frame; kept so that a frame allocates nothing.
    std::vector<double> controlPointValues;
    /// Logical size of the texture the coordinates were made for.
    double mappedLogicalWidth = -1.0;
    double mappedLogicalHeight = -1.0;
};

} // namespace Vavavo
