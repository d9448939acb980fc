#include "Actors/UpdateServiceActor.h"

#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationSequence.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualString.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"
#include "VisualStringStyle.h"
#include "VisualStyledString.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actors\\UpdateServiceActor";
constexpr const char* kNoticeText =
    "Update available \nPress [i] on the keyboard for more info. Press [d] for "
    "download.";
/// The smallest size the notice shrinks to; on a canvas too narrow for that its lines break.
constexpr double kSmallestFontSize = 18.0;
/// Wider than any canvas: the width the text takes without a line break of its own.
constexpr uint32_t kUnboundedWidth = 1u << 20;
/// The graphics library's primitive number for separate quadrilaterals.
constexpr uint32_t kQuadsPrimitive = 7;
// The text image is rendered in white, so the yellow of the notice comes from these vertex
// colours.
const RGBAColor kTextColor(1.0, 1.0, 0.0, 1.0);
const RGBAColor kBoxColor(0.3, 0.3, 0.3, 0.3);

/// Relative place and texture coordinate of a quad corner, in drawing order: top left, bottom left,
/// bottom right, top right.
struct Corner {
    double x;
    double y;
    double s;
    double t;
};

// Goes round the quad in order, as separate quadrilaterals need it; a crosswise order would fold
// the quad. s equals x and t equals y, so the image covers the quad exactly once. Other indices
// leave corner unchanged.
bool cornerAt(int index, Corner& corner) {
    switch (index) {
    case 0:
        corner = {0.0, 1.0, 0.0, 1.0};
        return true;
    case 1:
        corner = {0.0, 0.0, 0.0, 0.0};
        return true;
    case 2:
        corner = {1.0, 0.0, 1.0, 0.0};
        return true;
    case 3:
        corner = {1.0, 1.0, 1.0, 1.0};
        return true;
    default:
        return false;
    }
}

/// An opacity fade of durationInMS from from to to (not from the present opacity), after delayInMS.
VisualAnimation opacityFade(double from, double to, uint32_t durationInMS, uint32_t delayInMS) {
    VisualAnimation fade(kAnimatedOpacity);
    fade.setDurationInMilliseconds(durationInMS);
    fade.setLoopMode(kNoLoop, 1);
    fade.setStartValue(from, false);
    fade.setStopValue(to);
    if (delayInMS > 0) {
        fade.setStartDelayInMilliseconds(delayInMS);
    }
    return fade;
}

} // namespace

UpdateServiceActor::UpdateServiceActor() {
    setName("UPDATESERVICE");
    setState(kVisActNoShow);

    layOutNotice(VisualGraphics::getInstance()->getCanvasSize().width);
    // Invisible until switched on: new vertices carry their colours at full strength.
    asset.setOpacityValue(0.0);
}

UpdateServiceActor::~UpdateServiceActor() = default;

void UpdateServiceActor::layOutNotice(uint32_t canvasWidth) {
    renderedCanvasWidth = canvasWidth;
    VisualStringStyle style;
    style.fontSize = kFontSize;
    style.fontColor = RGBAColor(1.0, 1.0, 1.0, 1.0);
    VisualStyledString noticeText;
    noticeText.setString(VisualString(kNoticeText));
    noticeText.setStyle(style);
    // The longer line at the full size, unbroken; where it and its margins are wider than the canvas,
    // the size shrinks in proportion (with a little room for rounding), so that no line breaks again.
    const uint32_t fullWidth = noticeText.bitmapPixelRect(kUnboundedWidth, kUnboundedWidth).width;
    const double fullExtent = fullWidth + 2.0 * kMarginInPixels;
    double fontSize = kFontSize;
    if (canvasWidth > 0 && fullWidth > 0 && fullExtent > canvasWidth) {
        fontSize = std::max(kSmallestFontSize, std::floor(kFontSize * 0.97 * canvasWidth / fullExtent));
    }
    style.fontSize = fontSize;
    noticeText.setStyle(style);
    VisualImage image;
    if (!image.initWithStyledString(noticeText)) {
        return;
    }
    asset.setImage(image);
    // The box is the text with its margin all round; the text keeps its pixels.
    const uint32_t textWidth = image.getWidth();
    // Never wider than the canvas: on one too narrow the margin gives way first.
    uint32_t margin = static_cast<uint32_t>(std::lround(kMarginInPixels * fontSize / kFontSize));
    if (canvasWidth > 0) {
        margin = std::min(margin, canvasWidth > textWidth ? (canvasWidth - textWidth) / 2 : 0u);
    }
    const uint32_t textHeight = image.getHeight();
    VisualStageBox* box = asset.getStageBox();
    box->setContentPixelWidth(textWidth + 2 * margin);
    box->setContentPixelHeight(textHeight + 2 * margin);
    const double insetX = textWidth > 0 ? static_cast<double>(margin) / (textWidth + 2 * margin) : 0.0;
    const double insetY = textHeight > 0 ? static_cast<double>(margin) / (textHeight + 2 * margin) : 0.0;
    box->initializeVertexChain(textChainIdentifier);
    box->initializeVertexChain(boxChainIdentifier);
    for (int index = 0; index < 4; ++index) {
        Corner corner{};
        if (!cornerAt(index, corner)) {
            VisualErrorHandling::writeLog("ERR: switch case unknown");
            continue;
        }
        const double x = corner.x == 0.0 ? insetX : 1.0 - insetX;
        const double y = corner.y == 0.0 ? insetY : 1.0 - insetY;
        box->addVertexToChain(textChainIdentifier,
                              box->createVertex(x, y, 0.0, corner.s, corner.t, kTextColor));
        box->addVertexToChain(boxChainIdentifier,
                              box->createVertex(corner.x, corner.y, 0.0, corner.s, corner.t, kBoxColor));
    }
    // The new chains show at the asset's opacity.
    asset.setOpacityValue(asset.getOpacityValue());
    asset.updateCoords();
}

void UpdateServiceActor::setState(VisualActorState newState) {
    VisualActor::setState(newState);
    // Other states are only stored. noticeDidEnd relies on this: its kVisActNoShow comes back
    // through here and must not start a new sequence.
    if (newState != kVisActOn) {
        return;
    }
    // A notice switched on again starts over; the sequence it replaces says nothing when it goes.
    asset.removeAnimations(kUndefinedAnimatedProperty);
    VisualAnimation fadeIn = opacityFade(0.0, 1.0, kFadeInTimeInMS, 0);
    // The show time is the start delay of the fade-out: 2000 ms in, 15000 ms waiting, 2000 ms out,
    // 19000 ms in all.
    VisualAnimation fadeOut = opacityFade(1.0, 0.0, kFadeOutTimeInMS, kShowTimeInMS);
    VisualAnimationSequence notice;
    notice.addAnimation(fadeIn);
    notice.addAnimation(fadeOut);
    notice.setAnimationDiedCallback(&UpdateServiceActor::noticeDidEnd, this);
    asset.addAnimation(notice);

    // Read, changed and written back, so the fields of the position other than the two alignments
    // keep their values.
    VisualStagePosition position = asset.getStagePosition();
    position.horizontalAlignment = kCenterAligned;
    position.verticalAlignment = kBottomAligned;
    asset.setStagePosition(position);
}

void UpdateServiceActor::noticeDidEnd(VisualAnimationComponent*, void* userData) {
    static_cast<UpdateServiceActor*>(userData)->setState(kVisActNoShow);
}

void UpdateServiceActor::show(const VisualPlayerState&) {
    if (getState() == kVisActNoShow) {
        return;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    const std::unique_ptr<VisualCamera> camera = VisualCamera::createCamera();
    if (!camera) {
        VisualErrorHandling::writeLogFormat("Unable to create camera in file: %s (line: %d) [%s])",
                                            kSourcePath, 202, "Vavavo::UpdateServiceActor::show");
    }
    const PixelSize canvasSize = graphics->getCanvasSize();
    if (canvasSize.width != renderedCanvasWidth) {
        layOutNotice(canvasSize.width);
    }
    if (canvasSize.width != laidOutCanvasSize.width || canvasSize.height != laidOutCanvasSize.height) {
        // The box's place and size in stage units follow the canvas.
        asset.updateCoords();
        laidOutCanvasSize = canvasSize;
    }
    VisualStageBox* box = asset.getStageBox();
    box->updateIfInvalid();
    if (const VertexChain* boxChain = box->getVertexChain(boxChainIdentifier)) {
        graphics->drawVertexChain(*boxChain, kQuadsPrimitive, false);
    }
    // Without its text the asset would outline the box instead.
    if (asset.hasImage()) {
        asset.draw(textChainIdentifier);
    }
}

// This class registers no key, so there is nothing to answer.
void UpdateServiceActor::handleNotification(VisualNotification&) {}

} // namespace Vavavo
