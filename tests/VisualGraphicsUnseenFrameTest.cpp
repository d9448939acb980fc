// A headless host that keeps only the last frame of each message (rendering to video): the pass a
// pulse with audio data runs first draws nothing and hands nothing over, and the frame that the
// host does get is the very frame it got before it asked for that.
#include "Tools/Timing/VisualTiming.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"
#include "VisualPreferencesStorage.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

class VisualGraphicsUnseenFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-unseen-frame-");
        VisualPreferencesStorage::setFolderOverride(folder.string());
        canvas.structSize = sizeof(canvas);
        canvas.width = 160;
        canvas.height = 120;
        canvas.frameProc = &frameArrived;
        canvas.clockProc = &readClock;
        canvas.cookie = this;
        VisualPluginMessageInfo init{};
        init.init.appProc = &ignoreHost;
        send(kVisualPluginInitMessage, &init);
        VisualPluginMessageInfo handOver{};
        handOver.headlessCanvas.canvas = &canvas;
        send(kVisualPluginHeadlessCanvasMessage, &handOver);
        VisualPluginMessageInfo activate{};
        activated = send(kVisualPluginActivateMessage, &activate) == kVisualNoErr;

        track = std::make_unique<VisualTrackInfo>();
        std::memset(track.get(), 0, sizeof(VisualTrackInfo));
        const std::string name = "Unseen";
        track->name.units[0] = static_cast<VisualUniChar>(name.size());
        for (size_t i = 0; i < name.size(); ++i) {
            track->name.units[i + 1] = static_cast<VisualUniChar>(name[i]);
        }
        track->totalTimeInMS = 600000;
        VisualPluginMessageInfo play{};
        play.play.trackInfo = track.get();
        send(kVisualPluginPlayMessage, &play);
    }

    void TearDown() override {
        send(kVisualPluginStopMessage, nullptr);
        send(kVisualPluginDeactivateMessage, nullptr);
        send(kVisualPluginCleanupMessage, nullptr);
        VisualPreferencesStorage::setFolderOverride("");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
        return VisualMain::VisualPluginHandler(message, record, nullptr);
    }

    // A pulse with audio data at the host's time atMS: the frames it handed over.
    int pulseAt(int64_t atMS) {
        now = atMS;
        const int before = frames;
        VisualPluginMessageInfo pulse{};
        pulse.pulse.renderData = &pulse;
        pulse.pulse.currentPositionInMS = static_cast<uint32_t>(atMS);
        EXPECT_EQ(send(kVisualPluginPulseMessage, &pulse), kVisualNoErr);
        return frames - before;
    }

    static VisualStatus ignoreHost(void*, VisualCode, HostMessageRecord*) { return kVisualNoErr; }
    static int64_t readClock(void* cookie) {
        return static_cast<VisualGraphicsUnseenFrameTest*>(cookie)->now;
    }
    static void frameArrived(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
        auto* test = static_cast<VisualGraphicsUnseenFrameTest*>(cookie);
        ++test->frames;
        test->lastFrame.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    }

    static size_t litPixels(const std::vector<uint8_t>& frame) {
        size_t lit = 0;
        for (size_t i = 0; i + 3 < frame.size(); i += 4) {
            lit += (frame[i] | frame[i + 1] | frame[i + 2]) > 16 ? 1 : 0;
        }
        return lit;
    }

    std::filesystem::path folder;
    VisualHeadlessCanvas canvas{};
    std::unique_ptr<VisualTrackInfo> track;
    bool activated = false;
    int64_t now = 1000;
    int frames = 0;
    std::vector<uint8_t> lastFrame;
};

TEST_F(VisualGraphicsUnseenFrameTest, OnlyTheLastFrameOfAPulseIsDrawnAndItIsTheFrameOfEveryPass) {
    if (!activated) {
        GTEST_SKIP() << "no headless canvas";
    }
    // Ten seconds of pulses: the title has faded in and stands still.
    int64_t time = 1000;
    for (int i = 0; i < 300; ++i, time += 33) {
        pulseAt(time);
    }

    // The same moment of the show, asked for both ways.
    ASSERT_EQ(pulseAt(time), 2) << "without the option every pass hands its frame over";
    const std::vector<uint8_t> everyPass = lastFrame;
    ASSERT_GT(litPixels(everyPass), 0u) << "the title shows";

    canvas.options |= kVisualHeadlessLastFrameOption;
    EXPECT_EQ(pulseAt(time), 1) << "with it only the frame the pulse ends with";
    EXPECT_TRUE(lastFrame == everyPass) << "the frame the host keeps is the same";

    // A pass of its own (a draw message) is a last frame too, and the passes after an unseen one
    // draw again.
    const int before = frames;
    EXPECT_EQ(send(kVisualPluginDrawMessage, nullptr), kVisualNoErr);
    EXPECT_EQ(frames, before + 1);
    EXPECT_TRUE(lastFrame == everyPass);

    canvas.options &= ~static_cast<uint32_t>(kVisualHeadlessLastFrameOption);
    EXPECT_EQ(pulseAt(time), 2);
    EXPECT_TRUE(lastFrame == everyPass);
}

} // namespace
