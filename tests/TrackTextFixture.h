#pragma once

#include "HeadlessGraphicsFixture.h"
#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualActor.h"
#include "VisualAudioLab.h"
#include "VisualIdentifier.h"
#include "VisualMainAction.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "VisualStringStyle.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The title and lyrics tests: a 320 x 240 headless canvas cleared to black, the clock driven by hand,
// preferences of their own with the visualizer's defaults, fresh singletons, and a show running in a
// window. Frames come from the real render pass (drain of the queue, animations, actors, present).
class TrackTextFixture : public HeadlessGraphicsFixture {
protected:
    static constexpr uint32_t kCanvasWidth = 320;
    static constexpr uint32_t kCanvasHeight = 240;
    // Text pixels brighter than this count as ink: antialiased edges of white text on black reach
    // far above it, the black canvas stays at 0.
    static constexpr int kInkThreshold = 60;

    // Where the ink of a region is, and how bright the brightest of it is.
    struct Ink {
        uint32_t count = 0;
        uint32_t left = 0;
        uint32_t right = 0; // exclusive
        uint32_t bottom = 0;
        uint32_t top = 0; // exclusive
        int brightest = 0;
        uint32_t width() const { return count == 0 ? 0 : right - left; }
    };

    void SetUp() override {
        startCanvas(kCanvasWidth, kCanvasHeight);
        preferencesFolder = uniqueTestFolder("dararizud-track-text-");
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
        Vavavo::VisualStageControl::dispose();
        Vavavo::VisualNotificationQueue::dispose();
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

    // The stage's actor of that name; one made, initialised and registered when the cast lacks it.
    template <typename Actor> static Actor& actorOnStage(const char* name) {
        if (auto* onStage = dynamic_cast<Actor*>(Vavavo::VisualStageControl::getActorByName(name))) {
            return *onStage;
        }
        auto* actor = new Actor;
        actor->init();
        Vavavo::VisualStageControl::registerActor(actor);
        return *actor;
    }

    // Stored, as the settings do, so that the next read serves it.
    template <typename Key, typename Value> static void setPreference(Key key, Value value) {
        Vavavo::VisualPreferences::setValue(key, value);
        Vavavo::VisualPreferences::storeValues();
    }

    // The clock's sample at ms, as a host message sets it.
    static void at(int64_t ms) {
        Vavavo::VisualTiming::setManualSampleInMS(ms);
        Vavavo::VisualTiming::update();
    }

    // One render pass at ms: what the host's draw message runs.
    const Frame& renderAt(int64_t ms) {
        at(ms);
        Vavavo::VisualMainAction::renderAction();
        return frame;
    }

    static int32_t storedValue(int32_t key) {
        bool found = false;
        const int32_t value = Vavavo::VisualSharedStore::getValue(key, found);
        return found ? value : -1;
    }

    // A track of totalMS playing at positionMS.
    static void playTrack(uint32_t totalMS, uint32_t positionMS) {
        Vavavo::VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(totalMS);
        Vavavo::VisualPlayerState::getInstance()->setTrackPlayPositionInMS(positionMS);
        Vavavo::VisualPlayerState::getInstance()->setAudioPlayState(Vavavo::kAudioIsPlaying);
    }

    // Ink of columns [left, right) and rows [bottom, top) of the last frame (row 0 at the bottom).
    Ink inkIn(uint32_t left, uint32_t bottom, uint32_t right, uint32_t top) const {
        Ink ink;
        for (uint32_t y = bottom; y < top && y < frame.height; ++y) {
            for (uint32_t x = left; x < right && x < frame.width; ++x) {
                const RGBA found = pixel(x, y);
                const int brightness = std::max({found[0], found[1], found[2]});
                ink.brightest = std::max(ink.brightest, brightness);
                if (brightness <= kInkThreshold) {
                    continue;
                }
                if (ink.count == 0) {
                    ink.left = x;
                    ink.right = x + 1;
                    ink.bottom = y;
                    ink.top = y + 1;
                }
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y + 1);
                ++ink.count;
            }
        }
        return ink;
    }

    Ink inkOfFrame() const { return inkIn(0, 0, frame.width, frame.height); }

    std::filesystem::path preferencesFolder;
};
