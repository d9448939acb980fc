#include "Actions/CoverArt/CoverArtEffectCuboid.h"

namespace Vavavo {

CoverArtEffectCuboid::CoverArtEffectCuboid(CoverArtActor *owningActor)
    : CoverArtEffect(kCuboidEffect, owningActor) {}

CoverArtEffectCuboid::~CoverArtEffectCuboid() = default;

void CoverArtEffectCuboid::show(VisualAsset &) {}
void CoverArtEffectCuboid::clear() {}
void CoverArtEffectCuboid::setImage(const VisualImage &) {}
void CoverArtEffectCuboid::fadeIn(double, double, uint32_t) {}
void CoverArtEffectCuboid::fadeTo(double, double) {}
void CoverArtEffectCuboid::handleAudioPlayStopped() {}
void CoverArtEffectCuboid::handleAudioPlayPaused() {}
void CoverArtEffectCuboid::handleAudioPlayResumed() {}
void CoverArtEffectCuboid::reshape(VisualAsset &) {}

} // namespace Vavavo
