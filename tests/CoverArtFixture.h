#pragma once

#include "Actors/CoverArtActor.h"
#include "HeadlessGraphicsFixture.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualAudioLab.h"
#include "VisualIdentifier.h"
#include "VisualImage.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "VisualStageBox.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A 160 x 120 headless canvas (one stage unit is 60 pixels), the clock driven by hand, preferences of
// their own with the visualizer's defaults, no published title or lyrics height, and a show running
// in a window. A 64 x 64 cover fits the canvas with 5-pixel margins as 110 x 110 pixels.
class CoverArtFixture : public HeadlessGraphicsFixture {
protected:
    static constexpr uint32_t kCanvasWidth = 160;
    static constexpr uint32_t kCanvasHeight = 120;
    static constexpr RGBA kBlack = {0, 0, 0, 255};
    // Edge pixels mix with their neighbours (linear filtering): regions stay two pixels inside or
    // outside a box. Tolerance 4 covers 8-bit blending and the steps of the clock.
    static constexpr int kTolerance = 4;

    void SetUp() override {
        startCanvas(kCanvasWidth, kCanvasHeight);
        preferencesFolder = uniqueTestFolder("dararizud-cover-art-");
        std::filesystem::remove_all(preferencesFolder);
        Vavavo::VisualPreferencesStorage::setFolderOverride(preferencesFolder.string());
        Vavavo::VisualPreferences::dispose();
        Vavavo::VisualPreferences::setDefaultValues();
        Vavavo::VisualTiming::dispose();
        Vavavo::VisualTiming::setManualClock(true);
        at(0);
        Vavavo::VisualSharedStore::dispose();
        Vavavo::VisualAudioLab::dispose();
        Vavavo::VisualPlayerState::dispose();
        Vavavo::VisualPlayerState::getInstance()->setShowMode(Vavavo::kIsShowingInWindow);
    }

    void TearDown() override {
        Vavavo::VisualAnimationRegistry::dispose();
        Vavavo::VisualTiming::dispose();
        Vavavo::VisualTiming::setManualClock(false);
        Vavavo::VisualPlayerState::dispose();
        Vavavo::VisualAudioLab::dispose();
        Vavavo::VisualSharedStore::dispose();
        Vavavo::VisualPreferences::dispose();
        Vavavo::VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(preferencesFolder);
        HeadlessGraphicsFixture::TearDown();
    }

    // Stored, as the settings do, so that the next read serves it.
    static void setPreference(Vavavo::PreferenceKeyBool key, bool value) {
        Vavavo::VisualPreferences::setValue(key, value);
        Vavavo::VisualPreferences::storeValues();
    }
    static void setPreference(Vavavo::PreferenceKeyChar key, const char* value) {
        Vavavo::VisualPreferences::setValue(key, value);
        Vavavo::VisualPreferences::storeValues();
    }

    // The clock's sample at ms, as a host message sets it.
    static void at(int64_t ms) {
        Vavavo::VisualTiming::setManualSampleInMS(ms);
        Vavavo::VisualTiming::update();
    }

    // One frame's animation step at ms.
    static void frameAt(int64_t ms) {
        at(ms);
        Vavavo::VisualAnimationRegistry::doAnimations();
    }

    // 64 x 64 pixels: the upper half red, the lower half green (rows run from the bottom up).
    static std::unique_ptr<Vavavo::VisualImage> twoToneCover(uint32_t size = 64) {
        std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0xFF00FF00);
        std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() / 2), pixels.end(), 0xFFFF0000);
        auto image = std::make_unique<Vavavo::VisualImage>();
        EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), size, size));
        return image;
    }

    // Key 16 as the render pass dispatches it for the host's cover art.
    static void deliverCover(
        Vavavo::CoverArtActor& actor, const Vavavo::VisualImage& image,
        const Vavavo::VisualIdentifier& identifier = Vavavo::VisualMainAction::coverArtIdentifier()) {
        Vavavo::VisualNotification notification(identifier);
        notification.setKey(Vavavo::kImageWithIdentifierLoadedAndCreatedMsg);
        notification.setPointer(const_cast<Vavavo::VisualImage*>(&image));
        actor.handleNotification(notification);
    }

    static void send(Vavavo::CoverArtActor& actor, Vavavo::VisualNotificationKey key) {
        Vavavo::VisualNotification notification;
        notification.setKey(key);
        actor.handleNotification(notification);
    }

    static void sendEffectName(Vavavo::CoverArtActor& actor, const char* name) {
        Vavavo::VisualNotification notification;
        notification.setKey(Vavavo::kCoverArtEffectMsg);
        notification.setData(name, static_cast<uint32_t>(std::string(name).size() + 1));
        actor.handleNotification(notification);
    }

    // A black canvas with the actor's show on it, as the stage draws it.
    const Frame& drawActor(Vavavo::CoverArtActor& actor) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        graphics()->resetModelViewMatrix();
        actor.show(*Vavavo::VisualPlayerState::getInstance());
        return present();
    }

    // Pixel rows and columns of a box on this canvas (a stage unit is 60 pixels, origin in the centre).
    static double toPixelX(double x) { return x * 60.0 + kCanvasWidth / 2.0; }
    static double toPixelY(double y) { return y * 60.0 + kCanvasHeight / 2.0; }

    // Red of the cover's upper half and green of its lower half at strength, over black.
    static RGBA red(double strength) { return {static_cast<int>(std::lround(255 * strength)), 0, 0, 255}; }
    static RGBA green(double strength) { return {0, static_cast<int>(std::lround(255 * strength)), 0, 255}; }

    std::filesystem::path preferencesFolder;
};
