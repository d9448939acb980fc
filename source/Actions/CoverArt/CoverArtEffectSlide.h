#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"

namespace Vavavo {

/// Placeholder: the effect "Slide" is being built; it draws nothing yet.
class CoverArtEffectSlide : public CoverArtEffect {
public:
  explicit CoverArtEffectSlide(CoverArtActor *owningActor);
  ~CoverArtEffectSlide() override;

  void show(VisualAsset &coverAsset) override;
  void clear() override;
  void setImage(const VisualImage &image) override;
  void fadeIn(double startValue, double stopValue,
              uint32_t durationInMS) override;
  void fadeTo(double targetValue, double speedPerMS) override;
  void handleAudioPlayStopped() override;
  void handleAudioPlayPaused() override;
  void handleAudioPlayResumed() override;
  void reshape(VisualAsset &coverAsset) override;
};

} // namespace Vavavo
