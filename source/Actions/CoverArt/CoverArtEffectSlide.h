#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "VisualIdentifier.h"
#include "VisualStagePosition.h"

#include <cstdint>

namespace Vavavo {

class VisualAnimationComponent;

/// An enlarged cut-out of the cover that fills the canvas and glides from one randomly chosen
/// cut-out to another, without end: one location animation after the other moves the cover asset
/// between two stage positions, each of which enlarges and shifts the cover so that a rectangle of the
/// image fills the canvas. Moves are pans at one enlargement (60 %), moves to a new enlargement
/// (20 %) and rests on the last rectangle (20 %). Pausing freezes the cover where it is; resuming
/// glides on from there. The actor's opacity fades act on the cover asset directly.
class CoverArtEffectSlide : public CoverArtEffect {
public:
    enum MoveKind : int32_t { kPanMove = 0, kZoomMove = 1, kRestMove = 2 };

    /// A rectangle of the image in its pixels, origin at the lower-left corner.
    struct Rectangle {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Rectangle& other) const {
            return x == other.x && y == other.y && width == other.width && height == other.height;
        }
    };

    /// Starts a move at once when the actor's cover already holds an image.
    explicit CoverArtEffectSlide(CoverArtActor* owningActor);
    /// Ends the running move; the actor's own animations of the cover go on.
    ~CoverArtEffectSlide() override;

    void show(VisualAsset& coverAsset) override;
    void clear() override;
    /// A real image starts a move; an empty one ends the running move.
    void setImage(const VisualImage& image) override;
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    /// Freezes the cover where the running move has brought it.
    void handleAudioPlayPaused() override;
    /// Glides on from where a pause froze the cover; without such a pause nothing changes.
    void handleAudioPlayResumed() override;
    /// Frozen where the running move is, as a pause freezes it.
    void holdStill() override;
    void reshape(VisualAsset& coverAsset) override;

    /// The kind of the next move: the first kind whose share of all moves so far lies below its
    /// target share (60 % pans, 20 % zooms, 20 % rests), a pan when none does. Counts the move.
    MoveKind pickMoveKind();
    /// Forgets the moves so far; the next move is never a rest.
    void resetStatistics();
    uint32_t getMoveCount() const { return moveCount; }
    uint32_t getKindCount(MoveKind kind) const;
    /// Whether the running (or last) move rests on the rectangle the move before it ended on.
    bool lastMoveIsRest() const { return lastMoveWasRest; }
    /// The rectangle the last move ends on, as chosen (before it is fitted to the canvas's shape).
    const Rectangle& getLastRectangle() const { return lastRectangle; }
    /// Ends of the running move.
    const VisualStagePosition& getStartPosition() const { return startPosition; }
    const VisualStagePosition& getStopPosition() const { return stopPosition; }

    /// The rectangle given the shape of a stage of stageWidth x stageHeight, about the same centre,
    /// cut where it sticks out of the imageWidth x imageHeight image and shrunk in proportion. The
    /// result lies inside the image and is at least one pixel wide and high.
    static Rectangle fitRectangleToStage(const Rectangle& rectangle, uint32_t imageWidth,
                                         uint32_t imageHeight, double stageWidth, double stageHeight);
    /// The cover's stage position (left and bottom aligned, limits in percent) that makes the fitted
    /// rectangle fill a stage of stageWidth x stageHeight.
    static VisualStagePosition getPositionForRectangle(const Rectangle& fitted, uint32_t imageWidth,
                                                       uint32_t imageHeight, double stageWidth,
                                                       double stageHeight);

    /// The rectangle of the image that a position made by getPositionForRectangle (or between two of
    /// them) shows on a stage of stageWidth x stageHeight: in the stage's shape, not yet fitted.
    static Rectangle getRectangleForPosition(const VisualStagePosition& position, uint32_t imageWidth,
                                             uint32_t imageHeight, double stageWidth, double stageHeight);

private:
    /// Ends the running move where it has reached (0 its start, 1 its end) and keeps the cover there.
    void freezeAt(VisualAsset& cover, double reached);
    /// The cover asset of the owning actor, or null.
    VisualAsset* getCoverAsset() const;
    /// A rectangle of 1/zoom of the image's size (kept inside the image) at a random place.
    static Rectangle makeRandomRectangle(double zoom, uint32_t imageWidth, uint32_t imageHeight);
    /// A new move to a random rectangle, from start when given, else from a random rectangle.
    void startMove(const VisualStagePosition* start);
    static void moveDidEnd(VisualAnimationComponent* component, void* userData);

    static constexpr int kNumberOfKinds = 3;
    uint32_t kindCounts[kNumberOfKinds] = {0, 0, 0};
    uint32_t moveCount = 0;
    bool hasRectangle = false;
    Rectangle lastRectangle;
    /// The enlargement lastRectangle was chosen at.
    double lastZoom = 1.0;
    bool lastMoveWasRest = false;
    VisualStagePosition startPosition;
    VisualStagePosition stopPosition;
    /// Where a pause froze the cover; valid while isPaused. The stage it is in terms of, and the
    /// cut-out of the image it shows.
    VisualStagePosition pausedPosition;
    double pausedStageWidth = 0.0;
    double pausedStageHeight = 0.0;
    Rectangle pausedRectangle;
    bool isPaused = false;
    VisualIdentifier coverChainIdentifier;
};

} // namespace Vavavo
