#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"

namespace Vavavo {

/// Placeholder: the effect "Flag" is being built; it draws nothing yet.
class CoverArtEffectFlag : public CoverArtEffect {
public:
  explicit CoverArtEffectFlag(CoverArtActor *owningActor);
  ~CoverArtEffectFlag() override;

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
