#include "Actions/CoverArt/CoverArtEffectKaleidoscope.h"

namespace Vavavo {

CoverArtEffectKaleidoscope::CoverArtEffectKaleidoscope(
    CoverArtActor *owningActor)
    : CoverArtEffect(kKaleidoscopeEffect, owningActor) {}

CoverArtEffectKaleidoscope::~CoverArtEffectKaleidoscope() = default;

void CoverArtEffectKaleidoscope::show(VisualAsset &) {}
void CoverArtEffectKaleidoscope::clear() {}
void CoverArtEffectKaleidoscope::setImage(const VisualImage &) {}
void CoverArtEffectKaleidoscope::fadeIn(double, double, uint32_t) {}
void CoverArtEffectKaleidoscope::fadeTo(double, double) {}
void CoverArtEffectKaleidoscope::handleAudioPlayStopped() {}
void CoverArtEffectKaleidoscope::handleAudioPlayPaused() {}
void CoverArtEffectKaleidoscope::handleAudioPlayResumed() {}
void CoverArtEffectKaleidoscope::reshape(VisualAsset &) {}

} // namespace Vavavo
