// Scripted sessions against the fake plug-in: the messages, their order and their records, the
// host's clocks, frames and expectations.
#include "scripts/ScriptRunner.h"
#include "FakePlugin.h"
#include "FakePluginSession.h"
#include "PngReader.h"
#include "TestEnvironment.h"
#include "canvas/HeadlessCanvas.h"
#include "scripts/ScriptParser.h"

#include <gtest/gtest.h>

#include <fstream>

using DararizudHost::HostFrame;
using DararizudHost::ScriptError;

namespace {

using Lines = std::vector<std::string>;

// Keeps a path with spaces in one script argument. The text is put in without escapes, so it must
// not contain a quote or a backslash, which the script language would read as the start of an
// escape.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The 32-bit FNV-1a hash, which has to agree with the one the fake plug-in logs for its cover art.
// A log line can thus prove that every byte arrived without listing them.
uint32_t fnv1a(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0xFF would otherwise widen to
        // 0xFFFFFFFF and change the upper bits too. The multiplication is meant to wrap at 32
        // bits.
        hash = (hash ^ static_cast<uint8_t>(byte)) * 16777619u;
    }
    return hash;
}

std::string hex(uint32_t value) {
    char text[16];
    // Eight digits with leading zeroes, as in the log; the buffer has room for them and the
    // closing zero.
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

/// Bytes that a text-mode read would change: line ends, a DOS end-of-file mark, zeroes.
std::string awkwardBytes() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        // 37 is odd, so any 256 consecutive values of i give each byte value exactly once; 1000
        // rounds cover them all at least three times.
        bytes += static_cast<char>((i * 37) & 0xFF);
    }
    bytes += "\r\n\x1A\r";
    // Built by count, because appending a literal of zeroes would stop at the first one. The whole
    // text comes to 1007 bytes.
    bytes += std::string(3, '\0');
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the line ends as they are; in text mode Windows would write \r\n for \n,
    // and size and hash would no longer match.
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

bool sameColour(const uint8_t* pixel, FakePlugin::Colour colour) {
    // Alpha must be 255 as well: the right colour with any transparency does not pass.
    return pixel[0] == colour.red && pixel[1] == colour.green && pixel[2] == colour.blue && pixel[3] == 255;
}

} // namespace

TEST(ScriptRunnerTest, SessionSendsEachMessageWithTheRecordsARealHostFills) {
    FakePluginSession session;
    const std::string art = awkwardBytes();
    writeFile(session.path("cover.bin"), art);
    ASSERT_TRUE(session.run("canvas headless 64x48\n"
                            "init\n"
                            "activate\n"
                            "track name=\"Hé ☃ 😀\" artist=\"Artist\" album=\"Album\" total=215000\n"
                            "play\n"
                            "position 5000\n"
                            "pulse 4\n"
                            "stream title=\"Radio\" url=\"http://radio.example/stream\" message=\"On air\"\n"
                            "change\n"
                            "coverart " +
                            quoted(session.path("cover.bin")) +
                            " format 13\n"
                            "expect-coverart-requests 1\n"
                            "pulse-nodata\n"
                            "wait 1000\n"
                            "draw\n"
                            "stop\n"
                            "deactivate\n"
                            "cleanup\n"));
    // The whole log is compared, so a message too many, missing or out of order fails as well. The
    // later times follow from the pulses: the fourth is at 100 ms, where change restarts the
    // track; the pulse without data comes 33 ms later at position 33, and the wait of 1000 ms puts
    // the draw at 1133.
    const Lines expected = {
        "main init",
        "regv -> 0",
        "init",
        "Dzhc canvas=set",
        "Vact options=0x0 window=none canvas=64x48 struct=ok frameProc=set clockProc=set now=0",
        "Vply name=\"Hé ☃ 😀\" artist=\"Artist\" album=\"Album\" total=215000 stream=none",
        "rart -> 0",
        "setp 5000",
        // The first pulse carries the host's default rate; then the rate the plug-in asked for
        // paces the virtual clock: 1000 / 30 ms per pulse, without drift.
        "Vpls data=zeroed position=5000 rate=60 now=0",
        "Vpls data=zeroed position=5033 rate=30 now=33",
        "Vpls data=zeroed position=5066 rate=30 now=66",
        "Vpls data=zeroed position=5100 rate=30 now=100",
        "Ctrk name=\"Hé ☃ 😀\" artist=\"Artist\" album=\"Album\" total=215000 stream title=\"Radio\" "
        "url=\"http://radio.example/stream\" message=\"On air\"",
        "Vart data=set size=" + std::to_string(art.size()) + " format=13 hash=" + hex(fnv1a(art)),
        // A changed track starts at 0 when it is announced (at 100 ms).
        "Vpls data=none position=33 rate=30 now=133",
        "Vdrw now=1133",
        "vstp",
        "Vdct",
        "clr ",
        "main clr ",
    };
    EXPECT_EQ(session.log(), expected);
}

TEST(ScriptRunnerTest, PulsesArePacedAtTheRateThePluginWritesBack) {
    FakePluginSession session;
    // Has to be set before the run, since the fake plug-in must answer with it from the first
    // pulse on.
    TestEnvironment::set(FakePlugin::kPulseRateVariable, "20");
    ASSERT_TRUE(session.run("canvas headless 8x8\ninit\nactivate\ntrack name=\"A\"\nplay\npulse 4\n"));
    // The first pulse still shows the host's 60, because the plug-in can write its rate back only
    // once it has been called. From then on the slots are 1000 / 20 = 50 ms apart.
    EXPECT_EQ(session.logLinesStartingWith({"Vpls"}), (Lines{
                                                          "Vpls data=zeroed position=0 rate=60 now=0",
                                                          "Vpls data=zeroed position=50 rate=20 now=50",
                                                          "Vpls data=zeroed position=100 rate=20 now=100",
                                                          "Vpls data=zeroed position=150 rate=20 now=150",
                                                      }));
}

TEST(ScriptRunnerTest, PlayClockStopsOnStopResumesForTheSameTrackAndRestartsForANewOne) {
    FakePluginSession session;
    // The remarks give the play position. The virtual clock runs on through the stop: 400 + 1000 =
    // 1400 while the position stands at 400, then 100 ms of play give 500 at 1500. The last two
    // pulses each wait 33 ms for their slot, which is why they show 9033 and 33 and not 9000 and
    // 0.
    ASSERT_TRUE(session.run("canvas headless 8x8\ninit\nactivate\n"
                            "track name=\"One\"\nplay\nwait 400\npulse-nodata\n" // 400
                            "stop\nwait 1000\npulse-nodata\n"                    // stands at 400
                            "play\nwait 100\npulse-nodata\n"                     // same track: 500
                            "position 9000\npulse-nodata\n"                      // jumps: 9000 + 33
                            "track name=\"Two\"\nplay\npulse-nodata\n"));        // new track: from 0
    EXPECT_EQ(session.logLinesStartingWith({"Vpls"}), (Lines{
                                                          "Vpls data=none position=400 rate=60 now=400",
                                                          "Vpls data=none position=400 rate=30 now=1400",
                                                          "Vpls data=none position=500 rate=30 now=1500",
                                                          "Vpls data=none position=9033 rate=30 now=1533",
                                                          "Vpls data=none position=33 rate=30 now=1566",
                                                      }));
}

TEST(ScriptRunnerTest, SaveWritesTheLastFrameAsAPngWithItsTopRowFirst) {
    FakePluginSession session;
    const std::string picture = session.path("frame.png");
    // The resize comes after activation, so the plug-in must learn of it through frame-changed
    // before it draws; the saved picture then has the new size, not 64x48.
    ASSERT_TRUE(
        session.run("canvas headless 64x48\ninit\nactivate\nresize 40x30\nframe-changed\ndraw\nsave " +
                    quoted(picture) + "\n"));
    EXPECT_EQ(session.logLinesStartingWith({"Vfrm"}), Lines{"Vfrm canvas=40x30"});
    HostFrame frame;
    std::string error;
    ASSERT_TRUE(PngReader::read(picture, frame, error)) << error;
    // The sizes are settled first, as the loops below run over the frame's own width and height
    // and would pass on an empty picture.
    ASSERT_EQ(frame.width, 40u);
    ASSERT_EQ(frame.height, 30u);
    for (uint32_t y = 0; y < frame.height; ++y) {
        // Of the 30 rows, 0 to 14 belong to the upper half. A file written bottom row first would
        // fail at its very first pixel.
        const FakePlugin::Colour expected = y < 15 ? FakePlugin::kUpperColour : FakePlugin::kLowerColour;
        for (uint32_t x = 0; x < frame.width; ++x) {
            // Stops at the first wrong pixel instead of reporting up to 1200 of them.
            ASSERT_TRUE(sameColour(frame.pixel(x, y), expected)) << "pixel " << x << ", " << y;
        }
    }
}

TEST(ScriptRunnerTest, FailedStatusExpectationNamesItsLineAndTheSessionStillEndsCleanly) {
    FakePluginSession session;
    ScriptError error;
    EXPECT_FALSE(session.run("canvas headless 8x8\ninit\nactivate\n# the fake knows no such message\n"
                             "send zzzz\nexpect-status 0\ndraw\n",
                             error));
    EXPECT_EQ(error.line, 6);
    EXPECT_EQ(error.message, "expected status 0, but 'zzzz' (line 5) answered -4");
    EXPECT_EQ(error.describe("demo.txt"), "demo.txt:6: expected status 0, but 'zzzz' (line 5) answered -4");
    const Lines log = session.log();
    ASSERT_GE(log.size(), 4u);
    // No draw appears between the unknown message and the closing ones, so the script stopped at
    // the failure, yet the plug-in was still deactivated and cleaned up.
    EXPECT_EQ(Lines(log.end() - 4, log.end()), (Lines{"zzzz unknown", "Vdct", "clr ", "main clr "}));
}

TEST(ScriptRunnerTest, SessionLeftOpenIsDeactivatedAndCleanedUpAtTheEnd) {
    FakePluginSession session;
    ASSERT_TRUE(session.run("canvas headless 8x8\ninit\nactivate\ndraw\n"));
    // Kept in a variable so that both iterators below come from the same list; the size check
    // makes stepping back three entries valid.
    const Lines log = session.log();
    ASSERT_GE(log.size(), 3u);
    // The script asks for none of these. The runner closes what is still open, in the reverse of
    // the order in which it was opened.
    EXPECT_EQ(Lines(log.end() - 3, log.end()), (Lines{"Vdct", "clr ", "main clr "}));
}

TEST(ScriptRunnerTest, LongTrackNameReachesThePluginCutTo255CharactersWithAWarning) {
    FakePluginSession session;
    ASSERT_TRUE(session.run("init\ntrack name=\"" + std::string(300, 'x') + "\"\nplay\n"));
    EXPECT_EQ(session.logLinesStartingWith({"Vply"}), Lines{"Vply name=\"" + std::string(255, 'x') +
                                                            "\" artist=\"\" album=\"\" total=0 stream=none"});
    EXPECT_EQ(session.warnings(),
              "test script:2: warning: the track name cut to 255 characters to fit the record\n");
}

TEST(ScriptRunnerTest, NullCoverArtAndNullRecordsReachThePluginAsNull) {
    FakePluginSession session;
    // Without a file the format code still reaches the plug-in: "PNGf" is 0x504E4766, or
    // 1347307366. The fake answers a pulse without a record with -50, which the last line expects.
    // Neither message needs a canvas or an activation.
    ASSERT_TRUE(session.run("init\ncoverart none format \"PNGf\"\nsend Vpls null\nexpect-status -50\n"));
    EXPECT_EQ(session.logLinesStartingWith({"Vart", "Vpls"}),
              (Lines{"Vart data=none size=0 format=1347307366 hash=00000000", "Vpls record=none"}));
}

TEST(ScriptRunnerTest, PrintFillsInTheHostsState) {
    FakePluginSession session;
    ASSERT_TRUE(
        session.run("canvas headless 32x16\ninit\nactivate\ntrack name=\"A\"\nplay\nwait 250\n"
                    "pulse 2\nprint \"t={time} pos={position} rate={pulse-rate} art={coverart-requests} "
                    "frames={frames} size={width}x{height} status={status} {unknown}\"\n"));
    // Frames: one on activation and one per pulse.
    EXPECT_EQ(session.printed(), "t=283 pos=283 rate=30 art=1 frames=3 size=32x16 status=0 {unknown}\n");
}

// A script that must fail, with the line, counted from 1, and the exact message the failure has to
// carry.
struct FailingCase {
    const char* script;
    int line;
    const char* message;
};

class ScriptRunnerFailureTest : public ::testing::TestWithParam<FailingCase> {};

TEST_P(ScriptRunnerFailureTest, FailsAtTheLineWithAClearMessage) {
    // Each case gets a fresh session, so no canvas, plug-in state or frame from another case can
    // make a step succeed.
    FakePluginSession session;
    ScriptError error;
    EXPECT_FALSE(session.run(GetParam().script, error));
    EXPECT_EQ(error.line, GetParam().line);
    EXPECT_EQ(error.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRunnerFailureTest,
    ::testing::Values(
        FailingCase{"draw\n", 1, "the plug-in is not initialised (use init first)"},
        FailingCase{"init\n\nactivate\n", 3,
                    "there is no canvas yet (use canvas headless WxH or canvas window WxH first)"},
        FailingCase{"init\ninit\n", 2, "the plug-in is initialised already (cleanup first)"},
        FailingCase{"cleanup\n", 1, "the plug-in is not initialised"},
        FailingCase{"canvas headless 8x8\ninit\nactivate\ncanvas headless 9x9\n", 4,
                    "the canvas cannot change while the plug-in is shown (deactivate first)"},
        FailingCase{"canvas headless 8x8\nsave out.png\n", 2, "the plug-in has handed over no frame yet"},
        FailingCase{"canvas headless 8x8\nkey d\n", 2,
                    "a headless canvas has no window to type into (use canvas window WxH)"},
        FailingCase{"init\ncoverart /nonexistent/cover.png\n", 2,
                    "cannot open the cover art file '/nonexistent/cover.png'"},
        FailingCase{"init\nlyrics /nonexistent/words.lrc\n", 2,
                    "cannot open the lyrics file '/nonexistent/words.lrc'"},
        FailingCase{"init\nexpect-coverart-requests 1\n", 2,
                    "expected 1 cover art requests, the plug-in made 0"},
        FailingCase{"print nothing sent\nexpect-status 0\n", 2, "no message has been sent yet"},
        FailingCase{"canvas headless 8x8\ninit\nactivate\nexpect-pixel 0 0 230 120 10\n"
                    "expect-pixel 0 7 230 120 10 tolerance 5\n",
                    5, "pixel (0, 7) is 20 40 200, expected 230 120 10 (tolerance 5)"},
        FailingCase{"canvas headless 8x8\ninit\nactivate\nexpect-pixel 8 0 0 0 0\n", 4,
                    "pixel (8, 0) is outside the frame of 8x8"}));

// What a headless canvas asks of the plug-in's workers: only a canvas said to be settled asks them
// to end before each frame, and a later canvas without the word asks it no more.
TEST(ScriptRunnerTest, OnlyASettledHeadlessCanvasAsksThePluginToLetItsWorkersEndBeforeEachFrame) {
    struct CanvasCase {
        const char* script;
        bool settled;
    };
    // The last two cases replace a canvas within one script: the setting must belong to the newest
    // canvas, neither carried over from the one before nor lost because that one lacked it.
    const CanvasCase cases[] = {
        {"canvas headless 8x8\n", false},
        {"canvas headless 8x8 settled\n", true},
        {"canvas headless 8x8 settled\ncanvas headless 8x8\n", false},
        {"canvas headless 8x8\ncanvas headless 16x8 settled\n", true},
    };
    for (const CanvasCase& c : cases) {
        std::vector<DararizudHost::ScriptCommand> commands;
        ScriptError error;
        ASSERT_TRUE(DararizudHost::ScriptParser::parse(c.script, commands, error)) << c.script;
        // The scripts hold canvas lines only and nothing is initialised, so the runner is used
        // directly, without a session around the fake plug-in. A new one for each case keeps
        // canvases from leaking between cases.
        DararizudHost::ScriptRunner runner(DararizudHost::ScriptRunner::Settings{});
        ASSERT_TRUE(runner.run(commands, error)) << c.script;
        // The cast gives null for any other kind of canvas, or for none, and the assertion then
        // ends the test before the record is read.
        auto* headless = dynamic_cast<DararizudHost::HeadlessCanvas*>(runner.canvas());
        ASSERT_NE(headless, nullptr) << c.script;
        // Only this one bit is tested, so other options in the record do not affect the result.
        EXPECT_EQ((headless->record().options & kVisualHeadlessSettledWorkOption) != 0, c.settled)
            << c.script;
    }
}
