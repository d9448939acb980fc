#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"

namespace Vavavo {

/// Placeholder: the effect "Vertigo" is being built; it draws nothing yet.
class CoverArtEffectVertigo : public CoverArtEffect {
public:
  explicit CoverArtEffectVertigo(CoverArtActor *owningActor);
  ~CoverArtEffectVertigo() override;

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
