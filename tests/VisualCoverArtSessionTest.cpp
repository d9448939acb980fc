// Cover art sent by a host session ("Vart" with the bytes of real image files) reaches an actor that
// observes key 16 as a decoded image. The plug-in is linked into the test, so the observer sits
// inside it while dararizud-host's script runner speaks the protocol.
#include "VisualActor.h"
#include "VisualImage.h"
#include "VisualMain.h"
#include "VisualNotification.h"
#include "VisualStageControl.h"
#include "VisualTextureContainer.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Vavavo;

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

struct ReceivedCover {
    int count = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

class CoverObserver : public VisualActor {
public:
    explicit CoverObserver(ReceivedCover& target) : received(target) { setName("COVEROBSERVER"); }
    void show(const VisualPlayerState&) override {}
    void handleNotification(VisualNotification& notification) override {
        const auto* image = static_cast<const VisualImage*>(notification.getPointer());
        received.count += 1;
        received.width = image->getWidth();
        received.height = image->getHeight();
        const std::unique_ptr<uint32_t[]> pixels = image->getTextureContainer().getTexturePixels();
        received.pixels.assign(pixels.get(),
                               pixels.get() + static_cast<size_t>(received.width) * received.height);
    }

private:
    ReceivedCover& received;
};

// The fixtures show the same 6 x 4 picture; a cover arrives with its bottom row first.
class VisualCoverArtSessionTest : public ::testing::TestWithParam<const char*> {
protected:
    void runLines(DararizudHost::ScriptRunner& runner, const std::string& text) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(text, commands, error)) << error.message;
        for (const DararizudHost::ScriptCommand& command : commands) {
            std::string reason;
            ASSERT_TRUE(runner.runCommand(command, reason)) << reason;
        }
    }
};

} // namespace

TEST_P(VisualCoverArtSessionTest, CoverFromTheHostReachesTheObserverOfKey16) {
    DararizudHost::ScriptRunner::Settings settings;
    settings.entryPoint = &iTunesPluginMain;
    settings.output = nullptr;
    DararizudHost::ScriptRunner runner(settings);
    runLines(runner, "canvas headless 64x48\ninit\nactivate\n");

    ReceivedCover received;
    auto* observer = new CoverObserver(received);
    VisualStageControl::registerActor(observer);
    VisualStageControl::registerObserverForNotification(observer, kImageWithIdentifierLoadedAndCreatedMsg);

    const std::string file = std::string(DARARIZUD_TEST_DATA_DIR) + "/images/" + GetParam();
    runLines(runner, "coverart \"" + file + "\"\ndraw\n");
    EXPECT_EQ(received.count, 0) << "decoded in the first pass, announced in the next";
    runLines(runner, "draw\n");
    ASSERT_EQ(received.count, 1);
    EXPECT_EQ(received.width, 6u);
    EXPECT_EQ(received.height, 4u);
    ASSERT_EQ(received.pixels.size(), 24u);
    // Quadrants: bottom-left blue, bottom-right yellow, top-left red, top-right green; JPEG within 12.
    const struct {
        size_t index;
        uint32_t word;
    } probes[] = {{0, 0xFF2828C8}, {5, 0xFFDCDC3C}, {18, 0xFFC82828}, {23, 0xFF28C828}};
    for (const auto& probe : probes) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int found = static_cast<int>((received.pixels[probe.index] >> shift) & 0xFF);
            const int expected = static_cast<int>((probe.word >> shift) & 0xFF);
            EXPECT_NEAR(found, expected, 12) << "pixel " << probe.index << " shift " << shift;
        }
    }
    runner.finish();
}

INSTANTIATE_TEST_SUITE_P(Formats, VisualCoverArtSessionTest, ::testing::Values("picture.jpg", "picture.png"));
