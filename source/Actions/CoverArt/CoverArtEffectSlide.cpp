#include "Actions/CoverArt/CoverArtEffectSlide.h"

namespace Vavavo {

CoverArtEffectSlide::CoverArtEffectSlide(CoverArtActor *owningActor)
    : CoverArtEffect(kSlideEffect, owningActor) {}

CoverArtEffectSlide::~CoverArtEffectSlide() = default;

void CoverArtEffectSlide::show(VisualAsset &) {}
void CoverArtEffectSlide::clear() {}
void CoverArtEffectSlide::setImage(const VisualImage &) {}
void CoverArtEffectSlide::fadeIn(double, double, uint32_t) {}
void CoverArtEffectSlide::fadeTo(double, double) {}
void CoverArtEffectSlide::handleAudioPlayStopped() {}
void CoverArtEffectSlide::handleAudioPlayPaused() {}
void CoverArtEffectSlide::handleAudioPlayResumed() {}
void CoverArtEffectSlide::reshape(VisualAsset &) {}

} // namespace Vavavo
