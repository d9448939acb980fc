#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"
#include "VisualAsset.h"
#include "VisualIdentifier.h"
#include "VisualStringStyle.h"

#include <cstdint>

namespace Vavavo {

class VisualImage;
class VisualString;

/// How TrackTitle::fade moves the opacity. Values above kFadeModeCount - 1 are refused.
enum FadeMode : int32_t {
    /// From the present opacity to 1.0 at the pace of the fade-in on play.
    kFadeInFromCurrentOpacity = 0,
    /// From 0.0 to 1.0 over the fade-in time on play.
    kFadeInFromZero = 1,
    /// Up and down between 0.0 and 1.0 for ever, one pass per fade-out time on pause.
    kPulsate = 2,
    /// From the present opacity to 0.0 over the rest of the track.
    kFadeOutUntilEndOfTrack = 3,
    kFadeModeCount = 6
};

/// The track title: the text image, softened, on a quad whose corners carry the colours of the
/// preferences, centred at the bottom of the stage, with a light veil behind it for the Kaleidoscope
/// effect, and the opacity animations of its fades. Render thread only.
class TrackTitle : public VisualAsset {
public:
    /// Invisible (opacity 0) and without image.
    TrackTitle();
    TrackTitle(const TrackTitle& other);
    TrackTitle& operator=(const TrackTitle& other);
    ~TrackTitle() override;

    TrackTitle* clone() const override;

    /// Draws the veil (Kaleidoscope with the cover shown) and the image on the coloured chain.
    void show();
    /// Lays camera, position and both chains out for the present canvas and preferences.
    void reshape();
    /// Starts the opacity animation of mode (logged and ignored above 5).
    void fade(int32_t mode);
    /// From the present opacity to target at speed (opacity per millisecond); diedCallback, when given,
    /// runs with userData once the animation has ended.
    void fadeTo(double target, double speed, AnimationComponentCallback diedCallback, void* userData);
    /// Font, size and colour of the preferences; the embedded font "Zivevov" is activated first and
    /// replaced by the fallback font of the preferences when that fails.
    static VisualStringStyle getTrackInfoStringStyle();
    /// Clears the title, then takes a softened copy of image as its picture.
    void setTrackInfoImage(const VisualImage& image);
    /// Renders text in the style of the preferences as the title's picture; false (and no picture)
    /// when no image resulted.
    bool createTrackInfoTexture(const VisualString& text);
    /// Height of the title's box on the canvas in pixels.
    uint16_t getTrackInfoTextureHeightInPixels();
    /// The most the title may take of the canvas height, in pixels: half of it (at least 1), so that
    /// the cover keeps the other half with its margins. A longer title is cut to the lines that fit,
    /// and a title image taller than this is shrunk.
    static uint32_t getMaxHeightInPixels();
    /// Back to an empty, invisible title (the asset's reset).
    void clear();

    VisualIdentifier getColoredChainIdentifier() const { return coloredChainIdentifier; }
    VisualIdentifier getVeilChainIdentifier() const { return veilChainIdentifier; }
    /// Title images taken or rendered since construction (each makes a texture).
    uint64_t getTextureCreationCount() const { return textureCreationCount; }

private:
    /// The face the text is rendered in; activate says whether the embedded font may be activated.
    static void resolveFontName(char* fontName, bool activate);

    VisualIdentifier coloredChainIdentifier;
    VisualIdentifier veilChainIdentifier;
    uint64_t textureCreationCount = 0;
};

} // namespace Vavavo
