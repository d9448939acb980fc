#pragma once

// Cover effects through host sessions: the plug-in is linked into the test and dararizud-host's script
// runner speaks the protocol to it on a headless canvas, with the host's virtual clock. The cover is a
// picture the host sends ("Vart"); what the test sees is the frame the host sees.
#include "VisualHostProtocol.h"
#include "VisualNotification.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "canvas/HostFrame.h"
#include "media/FrameWriter.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace EffectSessions {

using DararizudHost::HostFrame;

constexpr uint32_t kRed = 0xFFC82828;
constexpr uint32_t kBlue = 0xFF283CC8;

/// A width x height cover in two colours: checks of block pixels, first at the top left, so that a
/// cut-out of any part of it shows both.
inline std::vector<uint8_t> coverPng(uint32_t first, uint32_t second, uint32_t block = 8, uint32_t width = 64,
                                     uint32_t height = 0) {
    if (height == 0) {
        height = width;
    }
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t word = (x / block + y / block) % 2 == 0 ? first : second;
            uint8_t* pixel = &frame.pixels[(static_cast<size_t>(y) * width + x) * 4];
            pixel[0] = static_cast<uint8_t>(word >> 16);
            pixel[1] = static_cast<uint8_t>(word >> 8);
            pixel[2] = static_cast<uint8_t>(word);
            pixel[3] = 255;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(DararizudHost::FrameWriter::encodePng(frame, bytes, error)) << error;
    return bytes;
}

/// Whether the pixel shows the colour's hue: its strongest channel is the colour's, clearly lit.
inline bool showsHue(const HostFrame& frame, uint32_t x, uint32_t y, uint32_t word) {
    const uint8_t* pixel = frame.pixel(x, y);
    const int channels[3] = {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                             static_cast<int>(word & 0xFF)};
    int strongest = 0;
    for (int i = 1; i < 3; ++i) {
        if (channels[i] > channels[strongest]) {
            strongest = i;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (i != strongest && pixel[i] * 3 / 2 >= pixel[strongest]) {
            return false;
        }
    }
    return pixel[strongest] >= 40;
}

inline int brightness(const HostFrame& frame, uint32_t x, uint32_t y) {
    const uint8_t* pixel = frame.pixel(x, y);
    return std::max({pixel[0], pixel[1], pixel[2]});
}

/// A rectangle of frame pixels, the top row first; right and bottom excluded.
struct Region {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
};

/// The share of the region's pixels brighter than threshold in their strongest channel.
inline double litShare(const HostFrame& frame, const Region& region, int threshold = 30) {
    size_t lit = 0;
    size_t all = 0;
    for (uint32_t y = region.top; y < region.bottom && y < frame.height; ++y) {
        for (uint32_t x = region.left; x < region.right && x < frame.width; ++x) {
            ++all;
            if (brightness(frame, x, y) > threshold) {
                ++lit;
            }
        }
    }
    return all != 0 ? static_cast<double>(lit) / all : 0.0;
}

/// How many pixels of two frames differ by more than tolerance in a channel.
inline size_t differingPixels(const HostFrame& a, const HostFrame& b, int tolerance = 8) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(static_cast<int>(a.pixels[i + c]) - static_cast<int>(b.pixels[i + c])) > tolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}

/// How many pixels of the region differ between two frames of one size by more than tolerance.
inline size_t differingPixels(const HostFrame& a, const HostFrame& b, const Region& region, int tolerance) {
    size_t count = 0;
    for (uint32_t y = region.top; y < region.bottom && y < a.height && y < b.height; ++y) {
        for (uint32_t x = region.left; x < region.right && x < a.width && x < b.width; ++x) {
            const uint8_t* p = a.pixel(x, y);
            const uint8_t* q = b.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c])) > tolerance) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

/// A host session of its own: its own preferences folder and script runner, the plug-in linked in.
template <typename Base> class EffectSessionFixture : public Base {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-effect-session-");
        std::filesystem::remove_all(folder);
        Vavavo::VisualPreferencesStorage::setFolderOverride(folder.string());
        DararizudHost::ScriptRunner::Settings settings;
        settings.entryPoint = &iTunesPluginMain;
        settings.output = nullptr;
        settings.settledWork = true;
        runner = std::make_unique<DararizudHost::ScriptRunner>(settings);
    }

    void TearDown() override {
        runner->finish();
        runner.reset();
        Vavavo::VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(folder);
    }

    /// Ends the session and starts another with fresh preferences, as a new start of the host.
    void restartSession() {
        TearDown();
        SetUp();
    }

    void run(const std::string& text) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(text, commands, error)) << error.message;
        for (const DararizudHost::ScriptCommand& command : commands) {
            std::string reason;
            ASSERT_TRUE(runner->runCommand(command, reason)) << reason;
        }
    }

    /// Pulses for that much of the host's time. The first pulse may bring the rate the plug-in asks
    /// for; the others follow at that rate.
    void play(int64_t milliseconds) {
        const int64_t firstInterval = 1000 / std::max<uint32_t>(1, runner->pulseRateHz());
        run("pulse 1");
        const int64_t rest = milliseconds - firstInterval;
        if (rest > 0) {
            run("pulse " + std::to_string(std::max<int64_t>(1, rest * runner->pulseRateHz() / 1000)));
        }
    }

    void sendCover(const std::vector<uint8_t>& png) {
        std::string error;
        ASSERT_TRUE(runner->sendCoverArt(png, 0, "", error)) << error;
    }

    /// A headless canvas with the plug-in loaded, the effect in its preferences, shown.
    void openShow(const char* effect, uint32_t canvasWidth, uint32_t canvasHeight) {
        width = canvasWidth;
        height = canvasHeight;
        run("canvas headless " + std::to_string(width) + "x" + std::to_string(height) + "\ninit\n");
        Vavavo::VisualPreferences::setValue(Vavavo::kCoverArtEffectPref, effect);
        Vavavo::VisualPreferences::storeValues();
        run("activate\n");
    }

    /// The effect of the preferences, a track of ten minutes playing and the cover faded in.
    void startShow(const char* effect, const std::vector<uint8_t>& cover, uint32_t canvasWidth = 320,
                   uint32_t canvasHeight = 180, const std::string& title = "") {
        openShow(effect, canvasWidth, canvasHeight);
        run("track " + (title.empty() ? std::string() : "name=\"" + title + "\" ") + "total=600000\nplay\n");
        sendCover(cover);
        play(6000);
    }

    HostFrame frame() {
        HostFrame captured;
        std::string error;
        EXPECT_TRUE(runner->canvas()->captureFrame(captured, error)) << error;
        return captured;
    }

    /// The rows the published track title takes at the bottom of the canvas, with the cover's margin.
    uint32_t titleBand() const {
        bool found = false;
        const int32_t title = Vavavo::VisualSharedStore::getValue(Vavavo::kTrackInfoTextureHeight, found);
        return found && title > 0 ? static_cast<uint32_t>(title) + 5 : 5;
    }

    /// The canvas above the title band.
    Region stage() const { return Region{0, 0, width, height - std::min(height, titleBand())}; }

    /// The switch the settings make: the notification they post with the effect's name.
    static void switchEffect(const char* name) {
        Vavavo::VisualNotification notification;
        notification.setKey(Vavavo::kCoverArtEffectMsg);
        notification.setData(name, static_cast<uint32_t>(std::string(name).size() + 1));
        notification.post();
    }

    std::filesystem::path folder;
    std::unique_ptr<DararizudHost::ScriptRunner> runner;
    uint32_t width = 320;
    uint32_t height = 180;
};

} // namespace EffectSessions
