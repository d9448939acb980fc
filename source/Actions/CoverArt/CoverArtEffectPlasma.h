#pragma once

#include "Actions/CoverArt/CoverArtEffect.h"
#include "VertexChain.h"
#include "VisualAsset.h"
#include "VisualImage.h"

#include <vector>

namespace Vavavo {

/// The cover in perspective as a grid of 20 x 20 small sheared quads whose columns lean further to
/// the right the lower they get, and over it a row of full-height colour bars showing the cover's
/// colour histogram: one bar per entry, in its colour, 6 pixels wide per percent. The histogram is
/// counted on a worker thread and arrives through the actor. No fades; pause and resume are ignored.
class CoverArtEffectPlasma : public CoverArtEffect {
public:
    /// Takes over the image the actor's cover already holds and has its histogram counted.
    explicit CoverArtEffectPlasma(CoverArtActor* owningActor);
    ~CoverArtEffectPlasma() override;

    /// Draws the grid, then the bars over it without blending.
    void show(VisualAsset& coverAsset) override;
    void clear() override;
    /// Drops the bars, takes a copy of the image and has its histogram counted.
    void setImage(const VisualImage& image) override;
    void fadeIn(double startValue, double stopValue, uint32_t durationInMS) override;
    void fadeTo(double targetValue, double speedPerMS) override;
    void handleAudioPlayStopped() override;
    void handleAudioPlayPaused() override;
    void handleAudioPlayResumed() override;
    /// Lays the plasma asset over the whole canvas and builds the grid, and the bars again for the
    /// canvas's new shape; the cover asset is not used.
    void reshape(VisualAsset& coverAsset) override;
    /// kHistogramMessage with a VisualImageHistogram (or an image that holds a histogram) replaces the
    /// bars by those of that histogram, also when it belongs to an image replaced meanwhile. Other
    /// messages are ignored.
    void handleMessage(EffectMessage message, VisualObject* data) override;

    VisualAsset& getPlasmaAsset() { return plasmaAsset; }
    const std::vector<VertexChain>& getBars() const { return bars; }

    static constexpr int kGridColumns = 20;
    static constexpr int kGridRows = 20;
    static constexpr double kCellSize = 0.05;
    static constexpr double kShearStep = 0.005;
    static constexpr double kBarPixelsPerPercent = 6.0;
    /// The most of the canvas's width the bars of a whole histogram take; below 1000 pixels they are
    /// narrower than kBarPixelsPerPercent.
    static constexpr double kLargestBarsShare = 0.6;

private:
    /// Counts the histogram of the plasma asset's image, if it holds one.
    void requestHistogram();
    void buildBars(const Histogram& histogram);

    VisualAsset plasmaAsset;
    std::vector<VertexChain> bars;
    Histogram shownHistogram; // of the bars, for a canvas of another shape
};

} // namespace Vavavo
