// A long title must not squeeze the cover: host sessions on headless canvases of three sizes, with
// short and long titles and a square and a wide cover, each frame read back and split into cover
// pixels (the cover's own colour) and title ink. The cover keeps its aspect ratio and a minimum size,
// and the title stays in the lower half below it. Then the parts that make the title give way: its
// share of the canvas, and text cut to whole lines with an ellipsis. Text sizes differ between the
// systems' text engines (Pango on Linux, GDI under Wine): no check depends on a line's height.
#include "Actions/TrackTitle.h"
#include "HeadlessGraphicsFixture.h"
#include "Tools/VisualString.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualStyledString.h"
#include "VisualTextLayout.h"
#include "canvas/HostFrame.h"
#include "media/FrameWriter.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Vavavo;
using DararizudHost::HostFrame;

// SetUp hands this function's address to the script runner as the entry point, so a session drives
// the plug-in the way a host does, through messages.
extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

// A red that the title's bluish ink never comes near.
constexpr uint8_t kCoverRed = 200;
// Green and blue are equal and far below red, so a cover pixel blended with black keeps its blue
// below its red. A half-blended edge of (100, 20, 20) is too dark to count as cover in split()
// and, with blue not above red, is not taken for title ink either.
constexpr uint8_t kCoverGreen = 40;
constexpr uint8_t kCoverBlue = 40;
// showTrack() writes this to the fade-in preference. It has to stay well under kSettleMS, or the
// frame would be read while the colours are still faded and fall outside the range split()
// accepts.
constexpr int32_t kFadeInMS = 400;
// Long enough for every fade-in to have ended.
constexpr int64_t kSettleMS = 1500;
// Edge pixels of the cover are blended with the black stage (linear filtering): its measured box may
// lose a pixel on each side, which at the smallest cover (about 80 pixels) is within the 2 % allowed.
constexpr double kAspectTolerance = 0.02;
// The cover keeps at least half the canvas height with its two 5-pixel margins (the title takes the
// other half), less the blended edge pixels.
constexpr double kMinimumShareOfHeight = 0.5;
// Comes off the half height as well as the canvas width, before the smaller of the two is chosen.
constexpr double kCoverMargins = 10.0;
constexpr uint32_t kEdgePixels = 2;

const char* const kShortTitle = "Shenandoah";
// The umlaut is written as its two UTF-8 bytes, so the string does not depend on the encoding of
// the source file. Unlike the file name below, this title has blanks to break at.
const char* const kLongTitle =
    "Symphony No. 9 in D minor, Op. 125 'Choral': IV. Presto - Allegro assai - Presto ('O Freunde, "
    "nicht diese T\xC3\xB6ne!') - Allegro assai vivace (alla marcia)";
// There is no blank in it: the text tests use it as the word that is wider than the 320-pixel
// line.
const char* const kLongFileName =
    "2019-11-23_live-recording_symphony_no9_in_d_minor_op125_choral_4th_movement_presto_allegro_assai_"
    "final_master_v3_remastered.flac";

// One row of the parameter table. The cover size is that of the image sent, not of the cover as
// drawn; the checks use its ratio alone. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct Case {
    const char* name;
    uint32_t canvasWidth;
    uint32_t canvasHeight;
    const char* title;
    uint32_t coverWidth;
    uint32_t coverHeight;
};

// GoogleTest finds this overload through the argument's type and prints a case by its name;
// without it a failure would show the struct as raw bytes.
void PrintTo(const Case& testCase, std::ostream* out) {
    *out << testCase.name;
}

/// A cover of one colour, PNG-encoded as the host would send it.
std::vector<uint8_t> coverPng(uint32_t width, uint32_t height) {
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    // Four bytes a pixel: red, green, blue, alpha. The cast comes first so that the product is
    // computed as size_t; 400 x 400 gives 640000 bytes.
    frame.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i] = kCoverRed;
        frame.pixels[i + 1] = kCoverGreen;
        frame.pixels[i + 2] = kCoverBlue;
        frame.pixels[i + 3] = 255;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one. After a failed encoding the caller still gets
    // whatever bytes holds.
    EXPECT_TRUE(DararizudHost::FrameWriter::encodePng(frame, bytes, error)) << error;
    return bytes;
}

/// Where pixels of one kind are in a frame (rows from the top); empty when there are none.
struct Region {
    // Counts pixels, not the area of the box, and zero marks the other four fields as unset.
    // Compared with width() x height(), it tells a solid box from one with gaps.
    uint32_t count = 0;
    uint32_t left = 0;
    uint32_t right = 0; // exclusive
    uint32_t top = 0;
    uint32_t bottom = 0; // exclusive
    uint32_t width() const { return count == 0 ? 0 : right - left; }
    uint32_t height() const { return count == 0 ? 0 : bottom - top; }
    void add(uint32_t x, uint32_t y) {
        // The first pixel sets the box instead of widening it: a minimum taken with the initial
        // zeros would pin left and top to 0. Adding (10, 5) and then (12, 5) gives left 10 and
        // right 13, a width of 3 with a count of 2.
        if (count == 0) {
            left = x;
            right = x + 1;
            top = y;
            bottom = y + 1;
        } else {
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
        // Raised last, because the branch above reads it to recognise the first pixel.
        ++count;
    }
};

std::ostream& operator<<(std::ostream& out, const Region& region) {
    return out << region.width() << " x " << region.height() << " at (" << region.left << ", " << region.top
               << ")";
}

// Each case runs with a preferences folder and a runner of its own. showTrack() has to come before
// split(), since its script makes the canvas that split() reads.
class VisualLongTitleLayoutTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-long-title-");
        // Clears what an aborted run may have left under the same name. The override is set before
        // the runner is made, so the session does not start from preferences stored elsewhere.
        std::filesystem::remove_all(folder);
        VisualPreferencesStorage::setFolderOverride(folder.string());
        DararizudHost::ScriptRunner::Settings settings;
        settings.entryPoint = &iTunesPluginMain;
        settings.output = nullptr;
        settings.diagnostics = nullptr;
        settings.settledWork = true;
        runner = std::make_unique<DararizudHost::ScriptRunner>(settings);
    }

    void TearDown() override {
        // The session ends while its folder exists and the override still points there, so
        // preferences written on the way out stay inside it. The folder is deleted last.
        runner->finish();
        runner.reset();
        VisualPreferencesStorage::setFolderOverride("");
        std::filesystem::remove_all(folder);
    }

    // The text may hold several commands, one to a line. It is parsed as a whole before the first
    // one runs, and the first refused command ends the run. A failed ASSERT returns from this
    // method alone: the caller carries on with the failure recorded.
    void run(const std::string& text) {
        std::vector<DararizudHost::ScriptCommand> commands;
        DararizudHost::ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(text, commands, error)) << error.message;
        for (const DararizudHost::ScriptCommand& command : commands) {
            std::string reason;
            ASSERT_TRUE(runner->runCommand(command, reason)) << text << ": " << reason;
        }
    }

    void play(int64_t milliseconds) {
        // Time passes as a number of pulses: at 60 a second, 1500 ms would be 1500 x 60 / 1000 =
        // 90. The division rounds down, and the minimum of 1 keeps a very short wait from becoming
        // no pulse at all.
        run("pulse " + std::to_string(std::max<int64_t>(1, milliseconds * runner->pulseRateHz() / 1000)));
    }

    /// The track with its cover, shown flat without reflection, every fade-in over.
    void showTrack(const Case& testCase) {
        run("canvas headless " + std::to_string(testCase.canvasWidth) + "x" +
            std::to_string(testCase.canvasHeight) + "\ninit\n");
        // Set after init and before activate, so the show starts with these values. Without effect
        // or reflection the cover is a flat upright rectangle, which the aspect and solid-box
        // checks rely on.
        VisualPreferences::setValue(kCoverArtEffectPref, "None");
        VisualPreferences::setValue(kShowReflectionCoverArtPref, false);
        VisualPreferences::setValue(kFadeInTimeOnPlayInMS, kFadeInMS);
        VisualPreferences::storeValues();
        // The title stands between double quotes in the script, so a test title must not contain
        // one; kLongTitle keeps to single quotes.
        run(std::string("activate\ntrack name=\"") + testCase.title + "\" total=600000\nplay\n");
        std::string error;
        ASSERT_TRUE(runner->sendCoverArt(coverPng(testCase.coverWidth, testCase.coverHeight), 0, "", error))
            << error;
        play(kSettleMS);
    }

    /// Cover pixels (near the cover's colour) and title ink (bright, and bluer than the cover).
    void split(Region& cover, Region& title) {
        // Pixels are added to the regions passed in, so the caller hands over empty ones. If the
        // capture fails both stay empty, and the count checks in the test fail as well.
        HostFrame frame;
        std::string error;
        ASSERT_TRUE(runner->canvas()->captureFrame(frame, error)) << error;
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const uint8_t* p = frame.pixel(x, y);
                // The bytes are promoted to int before the subtraction, so a difference may be
                // negative: 30 - 200 is -170, not a wrapped byte. Cover means red from 176 to 224
                // and green and blue from 16 to 64.
                if (std::abs(p[0] - kCoverRed) <= 24 && std::abs(p[1] - kCoverGreen) <= 24 &&
                    std::abs(p[2] - kCoverBlue) <= 24) {
                    cover.add(x, y);
                } else if (std::max({p[0], p[1], p[2]}) > 60 && p[2] > p[0]) {
                    title.add(x, y);
                }
            }
        }
    }

    std::filesystem::path folder;
    std::unique_ptr<DararizudHost::ScriptRunner> runner;
};

TEST_P(VisualLongTitleLayoutTest, CoverKeepsItsShapeAndSizeAndTheTitleStaysBelowIt) {
    const Case& testCase = GetParam();
    showTrack(testCase);
    Region cover;
    Region title;
    split(cover, title);

    // Has to stop the test here: an empty region has height 0, and the drawn aspect below divides
    // by it.
    ASSERT_GT(cover.count, 0u) << "the cover is on screen";
    const double aspect = static_cast<double>(testCase.coverWidth) / testCase.coverHeight;
    const double drawnAspect = static_cast<double>(cover.width()) / cover.height();
    // Dividing by the expected aspect makes the tolerance relative, the same 2 % for both shapes.
    // A 3:1 cover drawn as 297 x 100 gives 2.97 / 3 = 0.99 and passes; 290 x 100 gives 0.967 and
    // fails.
    EXPECT_NEAR(drawnAspect / aspect, 1.0, kAspectTolerance) << "the cover keeps its shape: " << cover;
    // The smaller of what the canvas width allows and half its height, along the cover's height.
    const double minimumHeight = std::min(kMinimumShareOfHeight * testCase.canvasHeight - kCoverMargins,
                                          (testCase.canvasWidth - kCoverMargins) / aspect) -
                                 kEdgePixels;
    // For the square cover on 320 x 180 the minimum is min(90 - 10, 310 / 1) - 2 = 78. The wide
    // cover gives the same, as 310 / 3 is about 103 and the half height stays the smaller limit.
    EXPECT_GE(cover.height(), minimumHeight) << "the cover keeps its size: " << cover;
    // A letter drawn over the cover would lower the count, and a stray red pixel elsewhere would
    // widen the box; either breaks the equality.
    EXPECT_EQ(cover.count, static_cast<uint32_t>(cover.width()) * cover.height())
        << "the cover is one solid box: " << cover;

    ASSERT_GT(title.count, 0u) << "the title is on screen";
    // bottom is exclusive, so a title that begins in the row right after the cover passes.
    EXPECT_GE(title.top, cover.bottom)
        << "the title (" << title << ") stays below the cover (" << cover << ")";
    EXPECT_GE(title.top, testCase.canvasHeight / 2) << "the title (" << title << ") keeps to the lower half";
}

// Three canvas sizes, all 16:9, each with three titles and two cover shapes, make 18 rows. The
// short title shows the layout when nothing has to give way.
const Case kCases[] = {
    {"Large_ShortTitle_Square", 1280, 720, kShortTitle, 400, 400},
    {"Large_LongTitle_Square", 1280, 720, kLongTitle, 400, 400},
    {"Large_LongFileName_Square", 1280, 720, kLongFileName, 400, 400},
    {"Large_ShortTitle_Wide", 1280, 720, kShortTitle, 600, 200},
    {"Large_LongTitle_Wide", 1280, 720, kLongTitle, 600, 200},
    {"Large_LongFileName_Wide", 1280, 720, kLongFileName, 600, 200},
    {"Medium_ShortTitle_Square", 640, 360, kShortTitle, 400, 400},
    {"Medium_LongTitle_Square", 640, 360, kLongTitle, 400, 400},
    {"Medium_LongFileName_Square", 640, 360, kLongFileName, 400, 400},
    {"Medium_ShortTitle_Wide", 640, 360, kShortTitle, 600, 200},
    {"Medium_LongTitle_Wide", 640, 360, kLongTitle, 600, 200},
    {"Medium_LongFileName_Wide", 640, 360, kLongFileName, 600, 200},
    {"Small_ShortTitle_Square", 320, 180, kShortTitle, 400, 400},
    {"Small_LongTitle_Square", 320, 180, kLongTitle, 400, 400},
    {"Small_LongFileName_Square", 320, 180, kLongFileName, 400, 400},
    {"Small_ShortTitle_Wide", 320, 180, kShortTitle, 600, 200},
    {"Small_LongTitle_Wide", 320, 180, kLongTitle, 600, 200},
    {"Small_LongFileName_Wide", 320, 180, kLongFileName, 600, 200},
};

INSTANTIATE_TEST_SUITE_P(Layouts, VisualLongTitleLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// The text side, on a 320 x 180 canvas in DejaVu Sans with a 30-pixel cell.
constexpr const char* kFont = "DejaVu Sans";
constexpr int32_t kCell = 30;
constexpr uint32_t kWidth = 320;

class VisualLongTitleTextTest : public HeadlessGraphicsFixture {
protected:
    void SetUp() override { startCanvas(kWidth, 180); }

    // The units are copied into the returned string, because the VisualString they belong to ends
    // with this function.
    static std::u16string units(const char* utf8) {
        const VisualString text(utf8);
        return std::u16string(text.getCodeUnits(), text.getCodeUnits() + text.getLength());
    }

    // Passes a height of 0 and leaves the limit to the caller, which compares the measured bottom
    // and right edges with its own numbers.
    static VisualTextLayout::Measurement measure(const std::u16string& text, uint32_t width) {
        return VisualTextLayout::measure(reinterpret_cast<const uint16_t*>(text.data()),
                                         static_cast<uint32_t>(text.size()), kFont, kCell,
                                         VisualTextLayout::kAlignLeft, width, 0);
    }

    static std::u16string fitted(const std::u16string& text, uint32_t width, uint32_t height) {
        const std::vector<uint16_t> result = VisualTextLayout::fittedUnits(
            reinterpret_cast<const uint16_t*>(text.data()), static_cast<uint32_t>(text.size()), kFont, kCell,
            VisualTextLayout::kAlignLeft, width, height);
        return std::u16string(result.begin(), result.end());
    }
};

// The share is read from the current canvas, hence the resize before each check. Halving rounds
// down, 181 to 90, but a height of 1 still gives 1: plain division would give 0, which the next
// test uses for no limit.
TEST_F(VisualLongTitleTextTest, TheTitleMayTakeHalfTheCanvasHeight) {
    const struct {
        uint32_t height;
        uint32_t share;
    } cases[] = {{720, 360}, {360, 180}, {180, 90}, {181, 90}, {1, 1}};
    for (const auto& testCase : cases) {
        resizeCanvas(kWidth, testCase.height);
        EXPECT_EQ(TrackTitle::getMaxHeightInPixels(), testCase.share) << "canvas height " << testCase.height;
    }
}

TEST_F(VisualLongTitleTextTest, ALimitedStyleMeasuresTheWholeLinesThatFitNoWiderThanTheLine) {
    VisualStyledString probe;
    probe.setString(VisualString("Tg"));
    probe.getStyle().setFontName(kFont);
    // Points to pixels: 22.5 x 96 / 72 = 30, the same cell as kCell.
    probe.getStyle().fontSize = 22.5; // a 30-pixel cell at 96 dots per inch
    const uint32_t line = probe.bitmapPixelRect(kWidth, 0).height;
    // A zero would make the remainder check below divide by zero.
    ASSERT_GT(line, 0u);
    const struct {
        const char* name;
        const char* text;
        uint32_t maxPixelHeight;
        uint32_t lines; // 0: as many as the text needs
    } cases[] = {
        {"no limit", kLongTitle, 0, 0},
        {"a limit the text stays within", kShortTitle, 100, 1},
        {"two and a half lines", kLongTitle, line * 5 / 2, 2},
        {"less than a line", kLongTitle, line / 2, 1},
        {"a word wider than the line", kLongFileName, line * 3, 0},
    };
    for (const auto& testCase : cases) {
        VisualStyledString text(probe);
        text.setString(VisualString(testCase.text));
        // Copied before the limit is set, so it keeps the same text and font without one and shows
        // what the text needs.
        VisualStyledString unlimited(text);
        text.getStyle().maxPixelHeight = testCase.maxPixelHeight;
        const PixelSize needed = unlimited.bitmapPixelRect(kWidth, 0);
        const PixelSize size = text.bitmapPixelRect(kWidth, 0);
        if (testCase.maxPixelHeight == 0) {
            EXPECT_EQ(size.height, needed.height) << testCase.name;
            EXPECT_EQ(size.width, needed.width) << testCase.name;
            continue;
        }
        EXPECT_LE(size.width, kWidth) << testCase.name;
        EXPECT_EQ(size.height % line, 0u) << testCase.name << ": whole lines";
        if (testCase.lines > 0) {
            // The smaller of the two, since text that needs fewer lines than the limit allows must
            // not be padded.
            EXPECT_EQ(size.height, std::min(needed.height, testCase.lines * line)) << testCase.name;
        } else {
            EXPECT_GT(needed.width, kWidth) << testCase.name << ": unlimited, the word widens the text";
            EXPECT_EQ(size.width, kWidth) << testCase.name;
        }
    }
}

TEST_F(VisualLongTitleTextTest, TextThatNeedsMoreRoomIsCutAfterTheLongestBeginningThatFitsWithAnEllipsis) {
    const struct {
        const char* name;
        const char* text;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"two lines of a long title", kLongTitle, kWidth, 2 * kCell},
        {"one line of a long title", kLongTitle, kWidth, kCell},
        {"a long file name", kLongFileName, kWidth, 3 * kCell},
    };
    for (const auto& testCase : cases) {
        const std::u16string text = units(testCase.text);
        const std::u16string cut = fitted(text, testCase.width, testCase.height);
        // One kept unit and the ellipsis at least: kept.back() below must not be called on an
        // empty string.
        ASSERT_GE(cut.size(), 2u) << testCase.name;
        EXPECT_EQ(cut.back(), u'\u2026') << testCase.name;
        const std::u16string kept = cut.substr(0, cut.size() - 1);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << testCase.name << ": the text's own beginning";
        EXPECT_NE(kept.back(), u' ') << testCase.name << ": no blank before the ellipsis";
        const VisualTextLayout::Measurement room = measure(cut, testCase.width);
        EXPECT_LE(room.bottom, static_cast<int32_t>(testCase.height)) << testCase.name;
        EXPECT_LE(room.right, static_cast<int32_t>(testCase.width)) << testCase.name;
        // One more character (two past a blank) would not fit.
        size_t next = kept.size() + 1;
        // With the text "ab cd" cut to "ab", next starts at 3 and lands on the blank, so it moves
        // to 4 and the longer candidate is "ab c" with its ellipsis. Stopping at the blank would
        // try a form that is not a valid cut.
        while (next < text.size() && text[next - 1] == u' ') {
            ++next;
        }
        const std::u16string longer = text.substr(0, next) + u"\u2026";
        const VisualTextLayout::Measurement over = measure(longer, testCase.width);
        EXPECT_TRUE(over.bottom > static_cast<int32_t>(testCase.height) ||
                    over.right > static_cast<int32_t>(testCase.width))
            << testCase.name << ": the longest beginning";
    }
    const std::u16string shortTitle = units(kShortTitle);
    EXPECT_EQ(fitted(shortTitle, kWidth, kCell), shortTitle) << "text that fits stays whole";
    // Two pixels hold no character, yet the result is not empty. The empty text below is the
    // opposite case: nothing was cut, so no ellipsis is added.
    EXPECT_EQ(fitted(shortTitle, 2, kCell), u"\u2026") << "nothing fits: the ellipsis alone";
    EXPECT_TRUE(fitted(std::u16string(), kWidth, kCell).empty());
}

TEST_F(VisualLongTitleTextTest, DrawingCutsTextThatNeedsMoreRoomThanTheBitmap) {
    const std::u16string text = units(kLongTitle);
    const std::u16string cut = fitted(text, kWidth, 2 * kCell);
    const size_t count = static_cast<size_t>(kWidth) * 2 * kCell;
    // The two buffers start with different values, so they can only compare equal if both calls
    // write all 320 x 60 = 19200 pixels.
    std::vector<uint32_t> whole(count, 1u);
    std::vector<uint32_t> shortened(count, 2u);
    ASSERT_TRUE(VisualTextLayout::render(
        reinterpret_cast<const uint16_t*>(text.data()), static_cast<uint32_t>(text.size()), kFont, kCell,
        VisualTextLayout::kAlignLeft, 255, 255, 255, kWidth, 2 * kCell, whole.data()));
    ASSERT_TRUE(VisualTextLayout::render(
        reinterpret_cast<const uint16_t*>(cut.data()), static_cast<uint32_t>(cut.size()), kFont, kCell,
        VisualTextLayout::kAlignLeft, 255, 255, 255, kWidth, 2 * kCell, shortened.data()));
    EXPECT_TRUE(whole == shortened) << "the long title is drawn as its cut form";
}

} // namespace
