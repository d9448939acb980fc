#include "Actions/CoverArt/CoverArtEffectVertigo.h"

namespace Vavavo {

CoverArtEffectVertigo::CoverArtEffectVertigo(CoverArtActor *owningActor)
    : CoverArtEffect(kVertigoEffect, owningActor) {}

CoverArtEffectVertigo::~CoverArtEffectVertigo() = default;

void CoverArtEffectVertigo::show(VisualAsset &) {}
void CoverArtEffectVertigo::clear() {}
void CoverArtEffectVertigo::setImage(const VisualImage &) {}
void CoverArtEffectVertigo::fadeIn(double, double, uint32_t) {}
void CoverArtEffectVertigo::fadeTo(double, double) {}
void CoverArtEffectVertigo::handleAudioPlayStopped() {}
void CoverArtEffectVertigo::handleAudioPlayPaused() {}
void CoverArtEffectVertigo::handleAudioPlayResumed() {}
void CoverArtEffectVertigo::reshape(VisualAsset &) {}

} // namespace Vavavo
