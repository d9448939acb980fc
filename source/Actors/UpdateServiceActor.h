#pragma once

#include "PixelSize.h"
#include "VisualActor.h"
#include "VisualAsset.h"
#include "VisualIdentifier.h"

namespace Vavavo {

class VisualAnimationComponent;

/// The update notice at the bottom of the stage: "Update available" and the keys to press, in yellow
/// on a translucent grey box. Switched on when the version record names a newer version; it fades in
/// over 2 s, stays 15 s, fades out over 2 s and then stops showing. Hears no notification. While it is
/// on, the keys [i] and [d] open the record's pages (the key handling asks for its state).
/// Render thread only.
class UpdateServiceActor : public VisualActor {
public:
    static constexpr uint32_t kFadeInTimeInMS = 2000;
    static constexpr uint32_t kShowTimeInMS = 15000;
    static constexpr uint32_t kFadeOutTimeInMS = 2000;

    /// The notice's font size, where the canvas is wide enough for its longer line.
    static constexpr double kFontSize = 30.0;
    /// The room between the text and the box's edges at kFontSize, in pixels (less with a smaller size).
    static constexpr double kMarginInPixels = 12.0;

    /// Named "UPDATESERVICE", not shown; the notice text is rendered now for the present canvas.
    UpdateServiceActor();
    ~UpdateServiceActor() override;

    /// Draws the box, then the text, unless the state is kVisActNoShow.
    void show(const VisualPlayerState& playerState) override;
    /// kVisActOn starts the notice from the beginning: fade-in, wait, fade-out, then kVisActNoShow.
    void setState(VisualActorState newState) override;
    void handleNotification(VisualNotification& notification) override;

    const VisualAsset& getAsset() const { return asset; }

    /// Died hook of the notice's sequence (userData is the actor): not shown any more.
    static void noticeDidEnd(VisualAnimationComponent* component, void* userData);

private:
    /// Renders the notice in two lines that fit the canvas's width with their margins: at kFontSize,
    /// or smaller on a narrower canvas; the box holds the text with its margin all round.
    void layOutNotice(uint32_t canvasWidth);

    VisualAsset asset;
    VisualIdentifier textChainIdentifier;
    VisualIdentifier boxChainIdentifier;
    /// The canvas the box was last laid out for; the notice hears no reshape, so it looks itself.
    PixelSize laidOutCanvasSize;
    /// The canvas width the text was last rendered for.
    uint32_t renderedCanvasWidth = 0;
};

} // namespace Vavavo
