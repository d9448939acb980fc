#include "Actions/TrackTitle.h"

#include "Tools/Timing/VisualAnimation.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualString.h"
#include "VisualCamera.h"
#include "VisualConvolutionFilter.h"
#include "VisualFontManager.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStageBox.h"
#include "VisualStagePosition.h"
#include "VisualStyledString.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\Actions\\TrackTitle";
/// Strength of the veil behind the title, and the fainter one while lyrics are on screen.
constexpr double kVeilStrength = 0.5;
constexpr double kVeilStrengthBesideLyrics = 0.12;

/// A duration preference in milliseconds; 0 and less count as 1.
uint32_t durationOf(PreferenceKeyInt key) {
    const int32_t value = VisualPreferences::getValue(key);
    return value > 1 ? static_cast<uint32_t>(value) : 1;
}

/// The corner colour whose red component is the key firstKey (green, blue and alpha follow it).
RGBAColor cornerColor(PreferenceKeyFloat firstKey) {
    const auto component = [firstKey](int offset) {
        return static_cast<double>(VisualPreferences::getValue(
            static_cast<PreferenceKeyFloat>(static_cast<int>(firstKey) + offset)));
    };
    return RGBAColor(component(0), component(1), component(2), component(3));
}

/// Relative place and texture coordinate of a quad corner, in drawing order: top left, bottom left,
/// bottom right, top right.
struct Corner {
    double x;
    double y;
    double s;
    double t;
};

bool cornerAt(int index, Corner& corner, PreferenceKeyFloat& firstColorKey) {
    switch (index) {
    case 0:
        corner = {0.0, 1.0, 0.0, 1.0};
        firstColorKey = kTrackInfoTextureColorTopLeftRed;
        return true;
    case 1:
        corner = {0.0, 0.0, 0.0, 0.0};
        firstColorKey = kTrackInfoTextureColorBottomLeftRed;
        return true;
    case 2:
        corner = {1.0, 0.0, 1.0, 0.0};
        firstColorKey = kTrackInfoTextureColorBottomRightRed;
        return true;
    case 3:
        corner = {1.0, 1.0, 1.0, 1.0};
        firstColorKey = kTrackInfoTextureColorTopRightRed;
        return true;
    default:
        return false;
    }
}

} // namespace

TrackTitle::TrackTitle() {
    setOpacityValue(0.0);
}

TrackTitle::TrackTitle(const TrackTitle& other) = default;

TrackTitle& TrackTitle::operator=(const TrackTitle& other) = default;

TrackTitle::~TrackTitle() = default;

TrackTitle* TrackTitle::clone() const {
    return new TrackTitle(*this);
}

void TrackTitle::show() {
    // Without a picture the asset would outline its box: the whole stage.
    if (!hasImage()) {
        return;
    }
    char effect[VisualPreferences::kMaxCharValueLength + 1];
    VisualPreferences::getValue(kCoverArtEffectPref, effect);
    const bool coverHidden = VisualPreferences::getValue(kHideCoverArtPref);
    if (std::strcmp(effect, "Kaleidoscope") == 0 && !coverHidden) {
        getCamera().applyProjection();
        if (VertexChain* veil = getStageBox()->getVertexChain(veilChainIdentifier)) {
            VisualGraphics::getInstance()->drawVertexChain(*veil, GL_QUADS, false);
        }
    }
    draw(coloredChainIdentifier);
}

void TrackTitle::reshape() {
    VisualCamera canvasCamera;
    canvasCamera.setOrthographicProjection();
    setCamera(canvasCamera);
    VisualStageBox* box = getStageBox();
    box->setScalingBehaviour(kApplySizeLimits | kKeepAspectRatio);
    VisualStagePosition position;
    position.horizontalAlignment = kCenterAligned;
    position.verticalAlignment = kBottomAligned;
    // An image made for a taller canvas (before the one for this canvas arrives) shrinks to its share.
    position.maxHeight = getMaxHeightInPixels();
    position.maxHeightUnit = kPixel;
    setStagePosition(position);

    box->initializeVertexChain(coloredChainIdentifier);
    for (int index = 0; index < 4; ++index) {
        Corner corner{};
        PreferenceKeyFloat firstColorKey = kUnknownPrefFloat;
        if (!cornerAt(index, corner, firstColorKey)) {
            VisualErrorHandling::writeLogFormat("Err: Switch case unknown in file: %s (line: %d) [%s])",
                                                kSourcePath, 256, "Vavavo::TrackTitle::reshape");
            continue;
        }
        box->addVertexToChain(
            coloredChainIdentifier,
            box->createVertex(corner.x, corner.y, 0.0, corner.s, corner.t, cornerColor(firstColorKey)));
    }

    bool found = false;
    const bool lyricsShown = !VisualPreferences::getValue(kHideLyricsPref) &&
                             VisualSharedStore::getValue(kLyricsTextureHeight, found) > 0;
    const double strength = lyricsShown ? kVeilStrengthBesideLyrics : kVeilStrength;
    const RGBAColor veilColor(strength, strength, strength, strength);
    box->initializeVertexChain(veilChainIdentifier);
    for (int index = 0; index < 4; ++index) {
        Corner corner{};
        PreferenceKeyFloat firstColorKey = kUnknownPrefFloat;
        if (!cornerAt(index, corner, firstColorKey)) {
            VisualErrorHandling::writeLogFormat("Err: Switch case unknown in file: %s (line: %d) [%s])",
                                                kSourcePath, 302, "Vavavo::TrackTitle::reshape");
            continue;
        }
        box->addVertexToChain(veilChainIdentifier,
                              box->createVertex(corner.x, corner.y, 0.0, corner.s, corner.t, veilColor));
    }
    // New vertices carry their colours at full strength: give them the present opacity.
    setOpacityValue(getOpacityValue());
}

void TrackTitle::fade(int32_t mode) {
    if (mode < 0 || mode >= kFadeModeCount) {
        VisualErrorHandling::writeLogFormat("unhandled FadeMode %d in file: %s (line: %d) [%s])", mode,
                                            kSourcePath, 361, "Vavavo::TrackTitle::fade");
        return;
    }
    switch (mode) {
    case kFadeInFromZero: {
        VisualAnimation fadeIn(kAnimatedOpacity);
        fadeIn.setDurationInMilliseconds(durationOf(kFadeInTimeOnPlayInMS));
        fadeIn.setLoopMode(kNoLoop, 1);
        fadeIn.setStartValue(0.0, false);
        fadeIn.setStopValue(1.0);
        addAnimation(fadeIn);
        break;
    }
    case kPulsate: {
        VisualAnimation pulsate(kAnimatedOpacity);
        pulsate.setStartValue(0.0, true);
        pulsate.setStopValue(1.0);
        pulsate.setSpeed(1.0 / durationOf(kFadeOutTimeOnPauseInMS));
        pulsate.setInterpolationType(kSinusoidalInterpolation);
        pulsate.setLoopMode(kMirroredLoop, -1);
        addAnimation(pulsate);
        break;
    }
    case kFadeOutUntilEndOfTrack: {
        // At the very end of a track the rest is 0 ms: the title then goes out at once.
        const uint32_t remaining = VisualPlayerState::getInstance()->getRemainingAudioTime();
        fadeTo(0.0, 1.0 / std::max<uint32_t>(remaining, 1), nullptr, nullptr);
        break;
    }
    default:
        fadeTo(1.0, 1.0 / durationOf(kFadeInTimeOnPlayInMS), nullptr, nullptr);
        break;
    }
}

void TrackTitle::fadeTo(double target, double speed, AnimationComponentCallback diedCallback,
                        void* userData) {
    VisualAnimation fadeAnimation(kAnimatedOpacity);
    fadeAnimation.setStartValue(getOpacityValue(), false);
    fadeAnimation.setStopValue(target);
    fadeAnimation.setSpeed(speed);
    fadeAnimation.setLoopMode(kNoLoop, 1);
    if (diedCallback != nullptr) {
        fadeAnimation.setAnimationDiedCallback(diedCallback, userData);
    }
    addAnimation(fadeAnimation);
}

void TrackTitle::resolveFontName(char* fontName, bool activate) {
    VisualPreferences::getValue(kTrackInfoFont, fontName);
    if (!VisualFontManager::isEmbeddedFontName(fontName)) {
        // Any other face is taken as it is; the text engine falls back on its own when it lacks it.
        return;
    }
    const bool usable =
        activate ? VisualFontManager::activateFont(fontName) != VisualFontManager::kFontActivationFailed
                 : VisualFontManager::isFontAvailable(nullptr, fontName);
    if (!usable) {
        VisualPreferences::getValue(kFallbackSystemFont, fontName);
    }
}

VisualStringStyle TrackTitle::getTrackInfoStringStyle() {
    VisualStringStyle style;
    char fontName[VisualPreferences::kMaxCharValueLength + 1];
    resolveFontName(fontName, true);
    style.setFontName(fontName);
    style.fontSize = VisualPreferences::getValue(kTrackInfoFontSize);
    style.fontColor = RGBAColor(VisualPreferences::getValue(kTrackInfoFontColorRedFloat),
                                VisualPreferences::getValue(kTrackInfoFontColorGreenFloat),
                                VisualPreferences::getValue(kTrackInfoFontColorBlueFloat), 1.0);
    // A long title gives way to the cover: cut with an ellipsis to its share of the canvas.
    style.maxPixelHeight = getMaxHeightInPixels();
    return style;
}

void TrackTitle::setTrackInfoImage(const VisualImage& titleImage) {
    clear();
    setImage(titleImage);
    ++textureCreationCount;
    getImage()->applyConvolutionFilter(VisualConvolutionFilter(kBoxBlurFilter, 3, 3));
}

bool TrackTitle::createTrackInfoTexture(const VisualString& text) {
    VisualStringStyle style;
    char fontName[VisualPreferences::kMaxCharValueLength + 1];
    // No activation here, but the same face as the style request chose.
    resolveFontName(fontName, false);
    style.setFontName(fontName);
    style.fontSize = VisualPreferences::getValue(kTrackInfoFontSize);
    style.fontColor = RGBAColor(VisualPreferences::getValue(kTrackInfoFontColorRedFloat),
                                VisualPreferences::getValue(kTrackInfoFontColorGreenFloat),
                                VisualPreferences::getValue(kTrackInfoFontColorBlueFloat), 1.0);
    style.maxPixelHeight = getMaxHeightInPixels();
    VisualStyledString styledText;
    styledText.setString(text);
    styledText.setStyle(style);
    const std::unique_ptr<VisualImage> rendered = VisualImage::createWithStyledString(styledText);
    if (!rendered) {
        removeImage();
        getStageBox()->setContentPixelWidth(0);
        getStageBox()->setContentPixelHeight(0);
        return false;
    }
    setImage(*rendered);
    ++textureCreationCount;
    getImage()->applyConvolutionFilter(VisualConvolutionFilter(kBoxBlurFilter, 3, 3));
    return true;
}

uint16_t TrackTitle::getTrackInfoTextureHeightInPixels() {
    // Without a picture the box would span the whole stage; no title takes no room.
    if (!hasImage()) {
        return 0;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    VisualStageBox* box = getStageBox();
    const VisualCamera& titleCamera = getCamera();
    const int top = graphics->yCoordToPixel(box->getTopCoord(), titleCamera);
    const int bottom = graphics->yCoordToPixel(box->getBottomCoord(), titleCamera);
    return static_cast<uint16_t>(std::max(top - bottom, 0));
}

uint32_t TrackTitle::getMaxHeightInPixels() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    const uint32_t canvasHeight = graphics != nullptr ? graphics->getCanvasPixelHeight() : 0;
    // Half the canvas: the other half keeps the cover with its margins recognisable at the smallest
    // canvases (80 pixels at 320 x 180) and leaves the title two lines and more at the usual ones.
    return std::max<uint32_t>(canvasHeight / 2, 1);
}

void TrackTitle::clear() {
    reset();
}

} // namespace Vavavo
