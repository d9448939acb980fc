#include "Actions/CoverArt/CoverArtEffectPlasma.h"

namespace Vavavo {

CoverArtEffectPlasma::CoverArtEffectPlasma(CoverArtActor *owningActor)
    : CoverArtEffect(kPlasmaEffect, owningActor) {}

CoverArtEffectPlasma::~CoverArtEffectPlasma() = default;

void CoverArtEffectPlasma::show(VisualAsset &) {}
void CoverArtEffectPlasma::clear() {}
void CoverArtEffectPlasma::setImage(const VisualImage &) {}
void CoverArtEffectPlasma::fadeIn(double, double, uint32_t) {}
void CoverArtEffectPlasma::fadeTo(double, double) {}
void CoverArtEffectPlasma::handleAudioPlayStopped() {}
void CoverArtEffectPlasma::handleAudioPlayPaused() {}
void CoverArtEffectPlasma::handleAudioPlayResumed() {}
void CoverArtEffectPlasma::reshape(VisualAsset &) {}

} // namespace Vavavo
