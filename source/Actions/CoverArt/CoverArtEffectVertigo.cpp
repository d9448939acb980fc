/*
 * Runs a self-renewing stream of cover copies, driven by show once per frame. spawnCopy gives each
 * copy an asset with one animation cluster for growth and fading. show removes copies whose
 * cluster has died, draws the rest, and then uses their magnification to decide on successors and
 * on the next drawing order. The list of copies is the only state of the stream, so an empty list
 * makes show start it again as soon as the cover has an image.
 */
#include "Actions/CoverArt/CoverArtEffectVertigo.h"

#include "Tools/Timing/VisualAnimation.h"
#include "Tools/Timing/VisualAnimationCluster.h"
#include "VisualAsset.h"
#include "VisualImage.h"
#include "VisualStageBox.h"

#include <algorithm>

namespace Vavavo {

namespace {

constexpr double kStartOpacityWithLyrics = 0.5;

} // namespace

CoverArtEffectVertigo::CoverArtEffectVertigo(CoverArtActor* owningActor)
    : CoverArtEffect(kVertigoEffect, owningActor) {}

CoverArtEffectVertigo::~CoverArtEffectVertigo() = default;

VisualAsset* CoverArtEffectVertigo::getCopy(std::size_t index) const {
    return index < copies.size() ? copies[index].asset.get() : nullptr;
}

void CoverArtEffectVertigo::applyCopyLayout(VisualAsset& asset) const {
    applyStandardCoverLayout(asset, chainIdentifier);
}

void CoverArtEffectVertigo::spawnCopy(const VisualImage& image) {
    Copy copy;
    copy.asset = std::make_unique<VisualAsset>();
    VisualAsset& asset = *copy.asset;
    // A copy of the image shares the cover's texture.
    asset.setImage(image);
    applyCopyLayout(asset);

    // The scale runs from 0 to 2 in 30 seconds; at an even pace a copy passes the spawning mark of
    // 0.5 after 7.5 seconds.
    VisualAnimation growth(kAnimatedSize);
    growth.setStartValue(0.0, false);
    growth.setStopValue(kLargestScaleFactor);
    growth.setDurationInMilliseconds(kCopyDurationInMS);

    // Over lyrics the copies stay dim enough to read them.
    const double startOpacity = lyricsAreOnScreen() ? kStartOpacityWithLyrics : 1.0;
    VisualAnimation fading(kAnimatedOpacity);
    fading.setStartValue(startOpacity, false);
    fading.setStopValue(0.0);
    fading.setDurationInMilliseconds(kCopyDurationInMS);
    // The start values are also set directly, so that the new asset does not depend on the first
    // animation step to be tiny.
    asset.setOpacityValue(startOpacity);
    asset.setScaleFactor(0.0);

    // One cluster for both animations lets show find out with a single lookup whether a copy is
    // finished.
    VisualAnimationCluster cluster;
    cluster.addAnimation(growth);
    cluster.addAnimation(fading);
    asset.addAnimation(cluster);
    copies.push_back(std::move(copy));
}

void CoverArtEffectVertigo::show(VisualAsset& coverAsset) {
    // A copy whose cluster has died is gone from the registry.
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [](const Copy& copy) {
                                    return copy.asset->getAnimation(kUndefinedAnimatedProperty) == nullptr;
                                }),
                 copies.end());
    for (const Copy& copy : copies) {
        copy.asset->draw(chainIdentifier);
    }
    // Without a cover image the existing copies play out, but no successors follow.
    const VisualImage* image = coverAsset.getImage();
    if (image == nullptr) {
        return;
    }
    if (copies.empty()) {
        spawnCopy(*image);
    }
    // Successors are counted first and spawned afterwards, because spawnCopy appends to copies and
    // would invalidate the iterators of this loop. hasSpawned limits each copy to one successor,
    // although it stays above the mark for the rest of its life.
    std::size_t due = 0;
    for (Copy& copy : copies) {
        const VisualAnimationComponent* cluster = copy.asset->getAnimation(kUndefinedAnimatedProperty);
        if (cluster != nullptr && cluster->isRunning() && !copy.hasSpawned &&
            copy.asset->getStageBox()->getMagnification() > kSpawningMagnification) {
            copy.hasSpawned = true;
            ++due;
        }
    }
    for (std::size_t i = 0; i < due; ++i) {
        spawnCopy(*image);
    }
    // Larger copies are drawn first, behind the smaller ones; the order takes effect next frame.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.asset->getStageBox()->getMagnification() > b.asset->getStageBox()->getMagnification();
    });
}

void CoverArtEffectVertigo::reshape(VisualAsset& coverAsset) {
    applyCopyLayout(coverAsset);
    for (const Copy& copy : copies) {
        applyCopyLayout(*copy.asset);
    }
}

void CoverArtEffectVertigo::setImage(const VisualImage& image) {
    if (!image.isEmpty()) {
        return;
    }
    // The copies and their animations stay in the list; only their content goes.
    for (const Copy& copy : copies) {
        copy.asset->removeImage();
        copy.asset->getStageBox()->setContentPixelWidth(0);
        copy.asset->getStageBox()->setContentPixelHeight(0);
    }
}

void CoverArtEffectVertigo::clear() {
    setImage(VisualImage());
    copies.clear();
}

void CoverArtEffectVertigo::fadeIn(double, double, uint32_t) {}

void CoverArtEffectVertigo::fadeTo(double, double) {}

void CoverArtEffectVertigo::handleAudioPlayStopped() {}

void CoverArtEffectVertigo::handleAudioPlayPaused() {}

void CoverArtEffectVertigo::handleAudioPlayResumed() {}

} // namespace Vavavo
