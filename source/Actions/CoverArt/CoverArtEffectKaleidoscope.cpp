#include "Actions/CoverArt/CoverArtEffectKaleidoscope.h"

#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualRandom.h"
#include "Vertex.h"
#include "VisualAsset.h"
#include "VisualCamera.h"
#include "VisualGraphicsFacade.h"
#include "VisualIdentifier.h"
#include "VisualImage.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"

#include <cmath>
#include <utility>

namespace Vavavo {

namespace {

constexpr const char* kDriftTimerName = "KaleidoscopeTextureMovement";
constexpr double kPausedOpacity = 0.15;
constexpr double kFullOpacityWithLyrics = 0.25;

/// Radius of a tile's hexagon, relative to its box, and its number of triangles.
constexpr double kPolygonRadius = 0.5;
constexpr uint32_t kPolygonSides = 6;
/// The triangular cut of the cover every triangle shows, in relative texture coordinates: its lower
/// left corner, base width and height (apex in the middle above the base).
constexpr double kCutOriginS = 0.2;
constexpr double kCutOriginT = 0.0;
constexpr double kCutWidth = 0.6;
constexpr double kCutHeight = 0.8;

/// Where the cut drifts along s and t: forward (towards 1) or back. Shared by every kaleidoscope of
/// the process, so that a switch of effects goes on in the direction it had.
bool cutDriftsForwardInS = true;
bool cutDriftsForwardInT = true;

/// The step of the cut along one axis: reversed where it would carry the cut past an edge.
double driftStep(double smallest, double largest, double step, bool& forward) {
    if (largest + step > 1.0) {
        forward = false;
    }
    if (smallest - step < 0.0) {
        forward = true;
    }
    return forward ? step : -step;
}

/// The six triangles of a tile, each showing the cut with its apex in the tile's centre and
/// mirrored against its neighbours, so that the edges between them match.
void buildTileTriangles(VisualStageBox& box) {
    const double centre = kCutWidth / 2.0 + kCutOriginS;
    Vertex corners[kPolygonSides + 1] = {
        VisualGraphicsFacade::getCirclePoint(0, kPolygonSides, kPolygonRadius, centre, centre),
        VisualGraphicsFacade::getCirclePoint(1, kPolygonSides, kPolygonRadius, centre, centre),
        VisualGraphicsFacade::getCirclePoint(2, kPolygonSides, kPolygonRadius, centre, centre),
        VisualGraphicsFacade::getCirclePoint(3, kPolygonSides, kPolygonRadius, centre, centre),
        VisualGraphicsFacade::getCirclePoint(4, kPolygonSides, kPolygonRadius, centre, centre),
        VisualGraphicsFacade::getCirclePoint(5, kPolygonSides, kPolygonRadius, centre, centre),
        VisualGraphicsFacade::getCirclePoint(0, kPolygonSides, kPolygonRadius, centre, centre),
    };
    const double leftS = kCutOriginS;
    const double rightS = kCutOriginS + kCutWidth;
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    for (uint32_t index = 0; index < kPolygonSides; ++index) {
        const bool even = index % 2 == 0;
        const Vertex& from = corners[index];
        const Vertex& to = corners[index + 1];
        const VisualIdentifier triangle;
        box.initializeVertexChain(triangle);
        box.addVertexToChain(triangle, box.createVertex(0.5, 0.5, 0.0, kCutOriginS + kCutWidth / 2.0,
                                                        kCutOriginT + kCutHeight, white));
        box.addVertexToChain(
            triangle, box.createVertex(from.x, from.y, 0.0, even ? leftS : rightS, kCutOriginT, white));
        box.addVertexToChain(triangle,
                             box.createVertex(to.x, to.y, 0.0, even ? rightS : leftS, kCutOriginT, white));
    }
}

} // namespace

CoverArtEffectKaleidoscope::CoverArtEffectKaleidoscope(CoverArtActor* owningActor)
    : CoverArtEffect(kKaleidoscopeEffect, owningActor) {}

CoverArtEffectKaleidoscope::~CoverArtEffectKaleidoscope() = default;

VisualAsset* CoverArtEffectKaleidoscope::getTile(std::size_t index) const {
    return index < tiles.size() ? tiles[index].get() : nullptr;
}

void CoverArtEffectKaleidoscope::deleteTiles() {
    tiles.clear();
}

void CoverArtEffectKaleidoscope::show(VisualAsset& coverAsset) {
    if (!tiles.empty() && VisualTiming::getMillisecondsSinceReset(kDriftTimerName) >= kDriftIntervalInMS) {
        driftCut(coverAsset);
    }
    for (const std::unique_ptr<VisualAsset>& tile : tiles) {
        tile->draw();
    }
}

void CoverArtEffectKaleidoscope::driftCut(const VisualAsset& coverAsset) {
    const VisualStageBox* firstBox = tiles.front()->getStageBox();
    const double a = VisualRandom::nextUnit();
    const double b = VisualRandom::nextUnit();
    const double step = coverAsset.hasImage() ? kMaxDriftStep : 0.0;
    const double ds =
        driftStep(firstBox->getMinRelS(), firstBox->getMaxRelS(), a * step, cutDriftsForwardInS);
    const double dt =
        driftStep(firstBox->getMinRelT(), firstBox->getMaxRelT(), b * step, cutDriftsForwardInT);
    VisualTiming::resetTimer(kDriftTimerName);
    for (const std::unique_ptr<VisualAsset>& tile : tiles) {
        VisualStageBox* box = tile->getStageBox();
        for (std::size_t index = 0; index < box->getNumberOfVertexChains(); ++index) {
            const VertexChain* chain = box->getVertexChainAt(index);
            if (chain == nullptr) {
                continue;
            }
            for (const auto& vertex : *chain) {
                vertex->relS += ds;
                vertex->relT += dt;
            }
        }
        // Texture coordinates follow the relative ones only when the box is laid out.
        box->update();
    }
}

void CoverArtEffectKaleidoscope::clear() {
    setImage(VisualImage());
    deleteTiles();
}

void CoverArtEffectKaleidoscope::setImage(const VisualImage& image) {
    if (!image.isEmpty()) {
        return;
    }
    for (const std::unique_ptr<VisualAsset>& tile : tiles) {
        tile->reset();
    }
}

void CoverArtEffectKaleidoscope::fadeIn(double startValue, double stopValue, uint32_t durationInMS) {
    for (const std::unique_ptr<VisualAsset>& tile : tiles) {
        VisualAnimation fade(kAnimatedOpacity);
        fade.setStartValue(startValue, false);
        fade.setStopValue(stopValue);
        fade.setDurationInMilliseconds(durationInMS);
        tile->addAnimation(fade);
    }
}

void CoverArtEffectKaleidoscope::fadeTo(double targetValue, double speedPerMS) {
    fadeTilesTo(targetValue, speedPerMS);
}

void CoverArtEffectKaleidoscope::fadeTilesTo(double target, double speedPerMS) {
    for (const std::unique_ptr<VisualAsset>& tile : tiles) {
        VisualAnimation fade(kAnimatedOpacity);
        fade.setStopValue(target);
        fade.setSpeed(speedPerMS);
        tile->addAnimation(fade);
    }
}

void CoverArtEffectKaleidoscope::handleAudioPlayStopped() {}

void CoverArtEffectKaleidoscope::handleAudioPlayPaused() {
    fadeTilesTo(kPausedOpacity, VisualAnimation::computeSpeed(1.0, getFadeTimeInMS(kFadeOutTimeOnPauseInMS)));
}

void CoverArtEffectKaleidoscope::handleAudioPlayResumed() {
    fadeTilesTo(lyricsAreOnScreen() ? kFullOpacityWithLyrics : 1.0,
                VisualAnimation::computeSpeed(1.0, getFadeTimeInMS(kFadeInTimeOnResumeInMS)));
}

void CoverArtEffectKaleidoscope::reshape(VisualAsset& coverAsset) {
    coverAsset.setScaleFactor(1.0);
    VisualStageBox* coverBox = coverAsset.getStageBox();
    VisualStagePosition position = applyStandardCoverPosition(coverAsset);
    coverAsset.setCamera(VisualCamera());

    // The tiles fill the whole canvas: no margins, no room for the title.
    position.minTopMargin = position.minLeftMargin = position.minRightMargin = position.minBottomMargin = 0.0;
    // The cover itself is shown only through the tiles.
    coverBox->removeAllVertexChains();
    deleteTiles();
    if (!coverAsset.hasImage()) {
        return;
    }
    const VisualImage& image = *coverAsset.getImage();
    const VisualCamera& camera = coverAsset.getCamera();

    // The grid's steps, measured on a hexagon in a box the shape of a tile (square, as the tiles are
    // whatever the cover's shape) at half size: the next column three quarters of a tile further, the
    // next row a tile's height (twice the step) further. The grid reaches as far as such a tile must.
    VisualAsset measure;
    VisualStageBox* measureBox = measure.getStageBox();
    measureBox->setContentPixelWidth(image.getWidth());
    measureBox->setContentPixelHeight(image.getWidth());
    measure.setStagePosition(position);
    measureBox->setMagnification(0.5);
    const double centre = kCutWidth / 2.0 + kCutOriginS;
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    auto vertexAtCorner = [&](uint32_t index) {
        const Vertex corner =
            VisualGraphicsFacade::getCirclePoint(index, kPolygonSides, kPolygonRadius, centre, centre);
        return std::unique_ptr<Vertex>(measureBox->createVertex(corner.x, corner.y, 0.0, white));
    };
    const std::unique_ptr<Vertex> p5 = vertexAtCorner(5);
    const std::unique_ptr<Vertex> p0 = vertexAtCorner(0);
    const std::unique_ptr<Vertex> p1 = vertexAtCorner(1);
    const std::unique_ptr<Vertex> p3 = vertexAtCorner(3);
    if (!p5 || !p0 || !p1 || !p3) {
        return;
    }
    const double width = measureBox->getCoordWidth();
    const double height = measureBox->getCoordHeight();
    const double columnStep = (p0->x - p3->x - p5->x) / width;
    const double rowStep = p1->y / height;

    // The centre tile, then column by column to both sides until the canvas is covered: even columns
    // on the centre row, odd ones half a tile higher, each row mirrored above and below. A step of 0
    // or an absurd canvas cannot make the grid endless: it stops at kMaxTiles.
    std::vector<std::pair<double, double>> offsets;
    offsets.reserve(64);
    offsets.emplace_back(0.0, 0.0);
    auto append = [&offsets](double x, double y) {
        if (offsets.size() < kMaxTiles) {
            offsets.emplace_back(x, y);
        }
    };
    const bool stepsAreUsable = std::isfinite(columnStep) && std::isfinite(rowStep) && columnStep > 0.0 &&
                                rowStep > 0.0 && std::isfinite(width) && std::isfinite(height);
    for (std::size_t column = 0; stepsAreUsable && column < kMaxTiles && offsets.size() < kMaxTiles;
         ++column) {
        const double x = static_cast<double>(column) * columnStep;
        if (!(x - width / 2.0 < camera.getRightCoord())) {
            break;
        }
        for (double y = column % 2 == 0 ? 0.0 : -rowStep;
             camera.getBottomCoord() < height / 2.0 + y && offsets.size() < kMaxTiles; y -= 2.0 * rowStep) {
            if (x != 0.0 || y != 0.0) {
                append(x, y);
            }
            if (y != 0.0) {
                append(x, -y);
            }
            if (x != 0.0) {
                append(-x, -y);
                if (y != 0.0) {
                    append(-x, y);
                }
            }
        }
    }

    const double opacity = coverAsset.getOpacityValue();
    tiles.reserve(offsets.size());
    for (const auto& [x, y] : offsets) {
        auto tile = std::make_unique<VisualAsset>();
        // Shares the cover's texture.
        tile->setImage(image);
        position.horizontalCoordOffset = x;
        position.verticalCoordOffset = y;
        tile->setStagePosition(position);
        VisualStageBox* tileBox = tile->getStageBox();
        tileBox->setContentPixelWidth(image.getWidth());
        tileBox->setContentPixelHeight(image.getWidth());
        tileBox->setMagnification(0.5);
        // Only the triangles: the image quad would widen the cut's bounds the drift keeps to.
        tileBox->removeAllVertexChains();
        buildTileTriangles(*tileBox);
        tile->setOpacityValue(opacity);
        // A fade in progress goes on on the tile from where the cover is now, not from its beginning.
        VisualAnimationRegistry::copyAnimations(coverAsset, *tile);
        if (auto* fade = dynamic_cast<VisualAnimation*>(tile->getAnimation(kAnimatedOpacity))) {
            fade->setCurrentValue(opacity);
        }
        tile->setOpacityValue(opacity);
        tiles.push_back(std::move(tile));
    }
}

} // namespace Vavavo
