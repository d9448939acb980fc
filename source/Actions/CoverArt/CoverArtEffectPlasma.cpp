/*
 * Draws the cover as a sheared grid of textured quads in perspective, with flat colour bars over
 * it. The constructor and setImage ask the image for a histogram, which comes back later through
 * handleMessage and is turned into bars by buildBars. The histogram is kept because the bars'
 * coordinates depend on the canvas, so reshape can rebuild them without a new count. The grid's
 * quads are made in reshape alone; show just draws what the other methods have prepared.
 */
#include "Actions/CoverArt/CoverArtEffectPlasma.h"

#include "Actors/CoverArtActor.h"
#include "Tools/VisualColorTools.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualGraphicsFacade.h"
#include "VisualIdentifier.h"
#include "VisualImage.h"
#include "VisualImageHistogram.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"

#include <algorithm>
#include <cmath>

namespace Vavavo {

namespace {

/// The primitive mode of separate quads (GL_QUADS).
constexpr uint32_t kQuadsPrimitive = 7;

} // namespace

CoverArtEffectPlasma::CoverArtEffectPlasma(CoverArtActor* owningActor)
    : CoverArtEffect(kPlasmaEffect, owningActor) {
    // Neither grid nor bars are built here: the grid needs a reshape, the bars a histogram
    // message.
    if (owningActor != nullptr && owningActor->getCoverAsset().hasImage()) {
        plasmaAsset.setImage(*owningActor->getCoverAsset().getImage());
        requestHistogram();
    } else {
        plasmaAsset.removeImage();
    }
}

CoverArtEffectPlasma::~CoverArtEffectPlasma() = default;

void CoverArtEffectPlasma::requestHistogram() {
    if (plasmaAsset.hasImage()) {
        plasmaAsset.getImage()->createHistogram();
    }
}

void CoverArtEffectPlasma::setImage(const VisualImage& image) {
    // The kept histogram goes with the bars: otherwise a reshape before the new count arrives
    // would bring back the old cover's bars.
    bars.clear();
    shownHistogram.clear();
    if (image.isEmpty()) {
        plasmaAsset.removeImage();
    } else {
        plasmaAsset.setImage(image);
    }
    requestHistogram();
}

void CoverArtEffectPlasma::clear() {
    setImage(VisualImage());
    bars.clear();
}

void CoverArtEffectPlasma::handleMessage(EffectMessage message, VisualObject* data) {
    if (message != kHistogramMessage || data == nullptr) {
        return;
    }
    if (const auto* histogram = dynamic_cast<const VisualImageHistogram*>(data)) {
        buildBars(histogram->getEntries());
    } else if (const auto* image = dynamic_cast<const VisualImage*>(data)) {
        // The shared pointer keeps the entries alive while buildBars reads them. An image without
        // a histogram leaves the present bars alone.
        const std::shared_ptr<const Histogram> entries = image->getHistogram();
        if (entries) {
            buildBars(*entries);
        }
    }
}

void CoverArtEffectPlasma::buildBars(const Histogram& histogram) {
    // A histogram replaces the bars of an earlier one rather than adding to them.
    bars.clear();
    // When reshape passes in shownHistogram itself, there is nothing to copy.
    if (&histogram != &shownHistogram) {
        shownHistogram = histogram;
    }
    const VisualCamera camera;
    const double bottom = camera.getBottomCoord();
    const double top = camera.getTopCoord();
    double left = camera.getLeftCoord();
    // The whole histogram (100 %) takes at most its share of the canvas's width, so that the cover is
    // seen beside the bars on a narrow canvas too.
    const VisualGraphics* graphics = VisualGraphics::getInstance();
    const double canvasWidth = graphics != nullptr ? graphics->getCanvasPixelWidth() : 0.0;
    // At 1920 pixels the share would allow 11.52 per percent, so 6 applies and a 25 % entry is 150
    // pixels wide; at 800 pixels 4.8 applies and it is 120. Without graphics the width is 0 and
    // the bars have no extent.
    const double pixelsPerPercent = std::min(kBarPixelsPerPercent, kLargestBarsShare * canvasWidth / 100.0);
    for (const HistogramEntry& entry : histogram) {
        // Truncation makes an entry of less than one pixel vanish: 0.1 % at 6 pixels per percent
        // gives 0. The clamp keeps the value within uint16_t, beyond which the cast below is
        // undefined.
        const double pixels = std::clamp(std::trunc(entry.percent * pixelsPerPercent), 0.0, 65535.0);
        const double right =
            left + VisualGraphicsFacade::yPixelToCoord(static_cast<uint16_t>(pixels), camera);
        const RGBAColor color = VisualColorTools::convertARGBToRGBAColor(entry.color);
        VertexChain bar;
        bar.addVertex(Vertex(left, bottom, 0.0, color));
        bar.addVertex(Vertex(right, bottom, 0.0, color));
        bar.addVertex(Vertex(right, top, 0.0, color));
        bar.addVertex(Vertex(left, top, 0.0, color));
        bars.push_back(std::move(bar));
        // Each bar starts where the last one ended, so the row has no gaps.
        left = right;
    }
}

void CoverArtEffectPlasma::reshape(VisualAsset&) {
    VisualStagePosition position = plasmaAsset.getStagePosition();
    position.reset();
    position.horizontalAlignment = kCenterAligned;
    position.verticalAlignment = kTopAligned;
    VisualStageBox* box = plasmaAsset.getStageBox();
    box->setScalingBehaviour(kApplySizeLimits);
    position.minWidth = position.maxWidth = 100.0;
    position.minHeight = position.maxHeight = 100.0;
    position.minWidthUnit = position.maxWidthUnit = kPercent;
    position.minHeightUnit = position.maxHeightUnit = kPercent;
    plasmaAsset.setStagePosition(position);
    VisualCamera camera;
    camera.setPerspectiveProjection(8.0);
    plasmaAsset.setCamera(camera);
    plasmaAsset.updateCoords();

    // Every cell gets a fresh identifier, so without this each reshape would add another 400 quads
    // to the old ones.
    box->removeAllVertexChains();
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    double x = 0.0;
    double y = 1.0;
    double s = 0.0;
    double t = 1.0;
    // In column 0 the left edge runs 0, 0.005, 0.015, 0.03 and so on to 1.05 after twenty rows.
    // The texture's s stays the same down the column, so the picture leans with the quads.
    for (int column = 0; column < kGridColumns; ++column) {
        for (int row = 0; row < kGridRows; ++row) {
            // Each row further down leans one shear step more to the right than the one above.
            const double lowerX = x + (row + 1) * kShearStep;
            const VisualIdentifier cell;
            box->initializeVertexChain(cell);
            box->addVertexToChain(cell, box->createVertex(x, y, 0.0, s, t, white));
            box->addVertexToChain(cell,
                                  box->createVertex(lowerX, y - kCellSize, 0.0, s, t - kCellSize, white));
            box->addVertexToChain(cell, box->createVertex(lowerX + kCellSize, y - kCellSize, 0.0,
                                                          s + kCellSize, t - kCellSize, white));
            box->addVertexToChain(cell, box->createVertex(x + kCellSize, y, 0.0, s + kCellSize, t, white));
            // The lower edge becomes the next row's upper edge, which keeps the column joined.
            x = lowerX;
            y -= kCellSize;
            t -= kCellSize;
        }
        // Computed from the column number, since the shear has carried x away from the column's
        // start.
        x = (column + 1) * kCellSize;
        y = 1.0;
        t = 1.0;
        s += kCellSize;
    }
    // The bars lie in the stage coordinates and pixels of the canvas they were built for.
    buildBars(shownHistogram);
}

void CoverArtEffectPlasma::show(VisualAsset&) {
    plasmaAsset.draw();
    // The bars are drawn flat over the canvas, whatever the grid's perspective.
    const VisualCamera flatCamera; // applies its orthographic projection
    static_cast<void>(flatCamera);
    for (const VertexChain& bar : bars) {
        VisualGraphicsFacade::drawVertexChain(bar, kQuadsPrimitive, true);
    }
}

void CoverArtEffectPlasma::fadeIn(double, double, uint32_t) {}

void CoverArtEffectPlasma::fadeTo(double, double) {}

void CoverArtEffectPlasma::handleAudioPlayStopped() {}

void CoverArtEffectPlasma::handleAudioPlayResumed() {}

void CoverArtEffectPlasma::handleAudioPlayPaused() {}

} // namespace Vavavo
