#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "VisualIdentifier.h"

#include <cstdint>

namespace Vavavo {

class VisualAnimationComponent;

/// The cover on all six faces of a box that turns slowly in perspective, about the vertical axis and
/// about the space diagonal at once; scaled so that it never leaves the camera's depth range. The
/// faces are chains of the cover asset itself, so the actor's fades act on them directly. On pause the
/// turning slows down to a stop, on resume it speeds up again. Render thread only.
class CoverArtEffectCuboid : public CoverArtEffect {
public:
    /// Starts turning at once.
    explicit CoverArtEffectCuboid(CoverArtActor* owningActor);
    ~CoverArtEffectCuboid() override;

    void show(VisualAsset& coverAsset) override;
    void clear() override;
    void setImage(const VisualImage& image) override;
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    /// The turning slows down to a stop over the pause fade time.
    void handleAudioPlayPaused() override;
    /// The turning goes on from the present angle and speeds up over the resume fade time.
    void handleAudioPlayResumed() override;
    /// The box stands still at its present angle, as after a pause.
    void holdStill() override;
    /// Lays the cover out in perspective, scales the box into the depth range and builds the faces.
    void reshape(VisualAsset& coverAsset) override;
    /// The scale the last reshape gave the box (1.0 before the first).
    double getLaidOutScaleFactor() const override { return laidOutScaleFactor; }

    /// Present rotation in degrees, 0 ... 360.
    double getAngle() const { return angle; }

    /// The box's scale for a box of width x height stage units seen through a camera depth range of
    /// depth, with titleHeight pixels of a canvas canvasPixelHeight pixels high taken by the title:
    /// small enough that the box's space diagonal fits the depth range, and further by the share of
    /// the canvas the title leaves. Never negative; a canvas without height leaves the title out.
    static double computeScale(double width, double height, double depth, int32_t titleHeight,
                               uint32_t canvasPixelHeight);

    /// Edges of the stage, in its coordinates, that the turning box keeps inside.
    struct Room {
        double left = 0.0;
        double right = 0.0;
        double bottom = 0.0;
        double top = 0.0;
    };
    /// The box's scale at which its bounding sphere (the box width x height x depth at scale 1),
    /// centred at centre (eye coordinates), keeps inside the pyramid from the eye through the room's
    /// edges on the near plane, and inside the depth range behind the near plane: at no angle of the
    /// turn does a corner leave the room.
    static double computeSphereScale(double width, double height, double depth, const Room& room,
                                     double nearPosition, double depthRange, const double centre[3]);

    /// One turn in 54 seconds, in degrees per millisecond.
    static double getBaseRotationSpeed();

private:
    /// Starts the rotation under its owner, from the given angle, at speedShare of the base speed.
    void startRotation(double startAngle, double speedShare);
    /// The rotation turns at share of the base speed.
    void setRotationSpeedShare(double share);
    /// The current value of the owner's running custom animation, or fallback without one.
    static double getCurrentValueOfAnimation(const VisualIdentifier& owner, double fallback);

    static void rotationDidAnimate(double value, void* userData);
    static void speedDidAnimate(double value, void* userData);
    static void brakeDidEnd(VisualAnimationComponent* component, void* userData);

    double angle = 0.0;
    double laidOutScaleFactor = 1.0;
    /// Where the last reshape put the box: its centre on the stage, and the point it turns about.
    bool isLaidOut = false;
    double boxCentre[2] = {0.0, 0.0};
    double turnCentre[3] = {0.0, 0.0, 0.0};
    VisualIdentifier frontFace;
    VisualIdentifier backFace;
    VisualIdentifier topFace;
    VisualIdentifier bottomFace;
    VisualIdentifier leftFace;
    VisualIdentifier rightFace;
    VisualIdentifier rotationOwner;
    VisualIdentifier brakeOwner;
    VisualIdentifier boostOwner;
};

} // namespace Vavavo
