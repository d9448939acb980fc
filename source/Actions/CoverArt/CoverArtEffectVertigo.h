#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "VisualIdentifier.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Vavavo {

/// An endless stream of copies of the cover that grow out of the centre of the canvas and fade away:
/// each copy is an asset of its own that grows from nothing to twice the fitted size and fades to
/// nothing over 30 seconds. Whenever a copy passes half its fitted size a new one starts, so that about
/// four are on screen, the larger ones behind the smaller. The stream runs its own fades: the actor
/// passes none to it, and pausing does not slow it.
class CoverArtEffectVertigo : public CoverArtEffect {
public:
    explicit CoverArtEffectVertigo(CoverArtActor* owningActor);
    ~CoverArtEffectVertigo() override;

    /// Drops finished copies, draws the others and spawns the successors that are due.
    void show(VisualAsset& coverAsset) override;
    /// Deletes every copy: the next show starts the stream again with a single copy.
    void clear() override;
    /// A real image is taken from the cover asset when copies spawn; an empty one empties every copy.
    void setImage(const VisualImage& image) override;
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    void handleAudioPlayPaused() override;
    void handleAudioPlayResumed() override;
    /// Lays out the cover asset and every copy as the standard cover.
    void reshape(VisualAsset& coverAsset) override;

    std::size_t getNumberOfCopies() const { return copies.size(); }
    /// The copy at index in drawing order (largest first, as of the last show), or null.
    VisualAsset* getCopy(std::size_t index) const;
    const VisualIdentifier& getChainIdentifier() const { return chainIdentifier; }

    static constexpr uint32_t kCopyDurationInMS = 30000;
    static constexpr double kLargestScaleFactor = 2.0;
    /// A copy spawns its successor once its magnification is above this.
    static constexpr double kSpawningMagnification = 0.5;

private:
    struct Copy {
        std::unique_ptr<VisualAsset> asset;
        bool hasSpawned = false;
    };

    /// The standard cover layout under the chain identifier; the scale factor stays.
    void applyCopyLayout(VisualAsset& asset) const;
    /// A new copy of image that starts growing and fading at once, appended to the list.
    void spawnCopy(const VisualImage& image);

    std::vector<Copy> copies;
    VisualIdentifier chainIdentifier;
};

} // namespace Vavavo
