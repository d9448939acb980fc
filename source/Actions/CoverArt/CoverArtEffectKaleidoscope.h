#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

/// The canvas filled with hexagonal tiles, each an asset of its own showing the cover: its six
/// triangles show the same triangular cut of the cover, neighbours mirrored, as through a
/// kaleidoscope. The cut drifts slowly across the image in random steps and bounces off its edges.
/// The cover asset itself is not drawn. Render thread only.
class CoverArtEffectKaleidoscope : public CoverArtEffect {
public:
    explicit CoverArtEffectKaleidoscope(CoverArtActor* owningActor);
    ~CoverArtEffectKaleidoscope() override;

    /// Moves the cut (at most once per kDriftIntervalInMS) and draws every tile.
    void show(VisualAsset& coverAsset) override;
    /// Drops the tiles.
    void clear() override;
    /// An empty image empties every tile; a real one waits for the next reshape.
    void setImage(const VisualImage& image) override;
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    /// Every tile fades to 0.15.
    void handleAudioPlayPaused() override;
    /// Every tile fades back to full (a quarter while lyrics are on screen).
    void handleAudioPlayResumed() override;
    /// Lays the tiles out anew over the whole canvas, the cut back at its start.
    void reshape(VisualAsset& coverAsset) override;

    std::size_t getNumberOfTiles() const { return tiles.size(); }
    /// The index-th tile (centre first), or null.
    VisualAsset* getTile(std::size_t index) const;

    /// Most tiles a layout makes. A 16:9 canvas needs about twenty; only an absurdly narrow or
    /// degenerate canvas comes near it.
    static constexpr std::size_t kMaxTiles = 1024;
    /// The cut moves at most once per this time.
    static constexpr uint32_t kDriftIntervalInMS = 101;
    /// Largest step of the cut per move, in relative texture coordinates along each axis.
    static constexpr double kMaxDriftStep = 0.0002;

private:
    void deleteTiles();
    /// A fade of every tile to target at speedPerMS.
    void fadeTilesTo(double target, double speedPerMS);
    /// Moves the cut one random step, reversing at the texture's edges.
    void driftCut(const VisualAsset& coverAsset);

    std::vector<std::unique_ptr<VisualAsset>> tiles;
};

} // namespace Vavavo
