#include "Actions/CoverArt/CoverArtEffectFlag.h"

namespace Vavavo {

CoverArtEffectFlag::CoverArtEffectFlag(CoverArtActor *owningActor)
    : CoverArtEffect(kFlagEffect, owningActor) {}

CoverArtEffectFlag::~CoverArtEffectFlag() = default;

void CoverArtEffectFlag::show(VisualAsset &) {}
void CoverArtEffectFlag::clear() {}
void CoverArtEffectFlag::setImage(const VisualImage &) {}
void CoverArtEffectFlag::fadeIn(double, double, uint32_t) {}
void CoverArtEffectFlag::fadeTo(double, double) {}
void CoverArtEffectFlag::handleAudioPlayStopped() {}
void CoverArtEffectFlag::handleAudioPlayPaused() {}
void CoverArtEffectFlag::handleAudioPlayResumed() {}
void CoverArtEffectFlag::reshape(VisualAsset &) {}

} // namespace Vavavo
