/*
 * Holds what the cover effects have in common: translation between effect names and types, queries
 * on preferences and published texture heights, and the standard layout of a cover. The layout
 * goes from position to camera to vertex chain. The position step takes its bottom margin from the
 * title height published in the shared store and its size limits from the box as it stands at that
 * moment. Effects that need their own camera or chains call the position step alone and build the
 * rest themselves. Nothing is cached here, so a changed preference or title height takes effect
 * only when a layout is run again.
 */
#include "Actions/CoverArt/CoverArtEffect.h"

#include "Actions/TrackTitle.h"
#include "Tools/VisualErrorHandling.h"
#include "Vertex.h"
#include "VisualAsset.h"
#include "VisualCamera.h"
#include "VisualIdentifier.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"

#include <algorithm>
#include <cstring>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actions\\CoverArt\\CoverArtEffect";

/// The names in the order of the types, from kNoneEffect on.
constexpr const char* kEffectNames[] = {"None",    "Flag",  "Cuboid", "Kaleidoscope",
                                        "Vertigo", "Slide", "Plasma"};
constexpr int32_t kNumberOfEffectNames = static_cast<int32_t>(sizeof(kEffectNames) / sizeof(kEffectNames[0]));

/// Margin kept free on every side of a cover, in pixels.
constexpr double kCoverMarginInPixels = 5.0;
/// The deepest range an effect in perspective uses: the longer side of a 16 : 9 stage, whose shorter
/// side spans 2 units.
constexpr double kWidestDepthRange = 2.0 * 16.0 / 9.0;

} // namespace

CoverArtEffect::CoverArtEffect(CoverArtEffectType type, CoverArtActor* owningActor)
    : effectType(type), actor(owningActor) {}

CoverArtEffect::~CoverArtEffect() = default;

void CoverArtEffect::handleMessage(EffectMessage, VisualObject*) {}

void CoverArtEffect::holdStill() {}

// The position in kEffectNames gives the type, counted from kNoneEffect: "Vertigo" stands at index
// 4 and gives 1 + 4 = 5, kVertigoEffect. A name inserted out of step with the enum would shift the
// types behind it.
CoverArtEffectType CoverArtEffect::getEffectTypeByName(const char* name) {
    if (name != nullptr) {
        for (int32_t index = 0; index < kNumberOfEffectNames; ++index) {
            if (std::strcmp(name, kEffectNames[index]) == 0) {
                return static_cast<CoverArtEffectType>(kNoneEffect + index);
            }
        }
    }
    // A null name is replaced by text first, because %s needs a valid string.
    VisualErrorHandling::writeLogFormat("Unknown effect name %s in file: %s (line: %d) [%s])",
                                        name != nullptr ? name : "(null)", kSourcePath, __LINE__,
                                        "Vavavo::CoverArtEffect::getEffectTypeByName");
    return kUnknownEffect;
}

const char* CoverArtEffect::getEffectName(CoverArtEffectType type) {
    // Inverse of the lookup by name: kUnknownEffect becomes -1 and fails the range check,
    // kPlasmaEffect becomes 6, the last entry.
    const int32_t index = static_cast<int32_t>(type) - kNoneEffect;
    if (index < 0 || index >= kNumberOfEffectNames) {
        return nullptr;
    }
    return kEffectNames[index];
}

bool CoverArtEffect::lyricsAreOnScreen() {
    if (VisualPreferences::getValue(kHideLyricsPref)) {
        return false;
    }
    bool found = false;
    const int32_t height = VisualSharedStore::getValue(kLyricsTextureHeight, found);
    return found && height > 0;
}

uint32_t CoverArtEffect::getFadeTimeInMS(PreferenceKeyInt key) {
    const int32_t milliseconds = VisualPreferences::getValue(key);
    // Without the check the cast would turn -1 into 4294967295 ms, a fade of more than 49 days.
    return milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0;
}

double CoverArtEffect::getBottomMarginForTitle() {
    if (!VisualPreferences::getValue(kHideTrackInfoPref)) {
        bool found = false;
        const int32_t height = VisualSharedStore::getValue(kTrackInfoTextureHeight, found);
        if (found && height > 0) {
            // The title never takes more than its share: the cover keeps at least half the canvas.
            const int32_t share = static_cast<int32_t>(TrackTitle::getMaxHeightInPixels());
            // With a share of 200 pixels, a title of 40 gives a margin of 45, and one of 300 is
            // cut to 200 and gives 205.
            return static_cast<double>(std::min(height, share)) + kCoverMarginInPixels;
        }
    }
    return kCoverMarginInPixels;
}

double CoverArtEffect::getPerspectiveDepthRange(const VisualCamera& camera) {
    // A camera range of 5 is cut to 32 / 9, about 3.56, while a range of 3 is used as it is.
    return std::min(camera.getFarPos() - camera.getNearPos(), kWidestDepthRange);
}

void CoverArtEffect::setFullSizeLimits(VisualAsset& asset, VisualStagePosition& position) {
    VisualStageBox* box = asset.getStageBox();
    // A square box counts as not wide, so its height gets the 100 percent.
    const bool wide = box->getCoordHeight() < box->getCoordWidth();
    position.minWidth = position.maxWidth = wide ? 100.0 : 0.0;
    position.minHeight = position.maxHeight = wide ? 0.0 : 100.0;
    position.minWidthUnit = position.maxWidthUnit = kPercent;
    position.minHeightUnit = position.maxHeightUnit = kPercent;
}

void CoverArtEffect::setStandardCoverChain(VisualAsset& asset, const VisualIdentifier& chainIdentifier) {
    VisualStageBox* box = asset.getStageBox();
    box->removeAllVertexChains();
    // The chain has to exist under the identifier before vertices are added to it.
    box->initializeVertexChain(chainIdentifier);
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    // Texture coordinates equal the relative position in the box, so the image fills the quad. The
    // order runs counter-clockwise as the viewer sees it.
    box->addVertexToChain(chainIdentifier, box->createVertex(0.0, 1.0, 0.0, 0.0, 1.0, white));
    box->addVertexToChain(chainIdentifier, box->createVertex(0.0, 0.0, 0.0, 0.0, 0.0, white));
    box->addVertexToChain(chainIdentifier, box->createVertex(1.0, 0.0, 0.0, 1.0, 0.0, white));
    box->addVertexToChain(chainIdentifier, box->createVertex(1.0, 1.0, 0.0, 1.0, 1.0, white));
}

VisualStagePosition CoverArtEffect::applyStandardCoverPosition(VisualAsset& asset) {
    VisualStagePosition position = asset.getStagePosition();
    position.reset();
    position.horizontalAlignment = kCenterAligned;
    position.verticalAlignment = kMiddleAligned;
    position.minTopMargin = kCoverMarginInPixels;
    position.minLeftMargin = kCoverMarginInPixels;
    position.minRightMargin = kCoverMarginInPixels;
    position.minBottomMargin = getBottomMarginForTitle();
    position.minTopMarginUnit = position.minLeftMarginUnit = kPixel;
    position.minRightMarginUnit = position.minBottomMarginUnit = kPixel;
    asset.getStageBox()->setScalingBehaviour(kApplySizeLimits | kKeepAspectRatio);
    // Compares the box's sides before the new position is set below, so the choice of the long
    // side rests on the present layout.
    setFullSizeLimits(asset, position);
    asset.setStagePosition(position);
    // The copy lets a caller change further fields and set the position again, as the cuboid does
    // for its depth alignment.
    return position;
}

void CoverArtEffect::applyStandardCoverLayout(VisualAsset& asset, const VisualIdentifier& chainIdentifier) {
    applyStandardCoverPosition(asset);
    asset.setCamera(VisualCamera());
    setStandardCoverChain(asset, chainIdentifier);
    // The new vertices show at the asset's present opacity, like every other chain of it.
    asset.setOpacityValue(asset.getOpacityValue());
}

} // namespace Vavavo
