#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"

namespace Vavavo {

/// Placeholder: the effect "Cuboid" is being built; it draws nothing yet.
class CoverArtEffectCuboid : public CoverArtEffect {
public:
  explicit CoverArtEffectCuboid(CoverArtActor *owningActor);
  ~CoverArtEffectCuboid() override;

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
