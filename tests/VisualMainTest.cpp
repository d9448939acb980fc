/*
 * Plays the media player's part towards the plug-in: sends messages to its entry point and its
 * visualizer handler, then checks the returned status, the calls made back to the host, the log
 * and where the show is drawn. FakeHost is the other end of the connection; its address travels as
 * the cookie by which the static callback finds it. The plug-in's state is reached through static
 * calls and shared instances, so it outlives a test unless put back, and the fixture sends cleanup
 * after each one. A show takes init, an optional canvas hand-over, activate and finally
 * deactivate, in that order.
 */
#include "VisualMain.h"
#include "Actions/TrackTitle.h"
#include "Actors/CoverArtActor.h"
#include "Actors/TrackTitleActor.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"
#include "VisualImage.h"
#include "VisualPlayerState.h"
#include "VisualStageControl.h"
#include "VisualTextureContainer.h"
#include "VisualUpdateManager.h"
#include "canvas/HostFrame.h"
#include "canvas/WindowCanvas.h"
#include "media/FrameWriter.h"
#include "protocol/CountedStringEncoder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using Vavavo::VisualMain;

// Takes the main messages, registration among them. The visualizer's own messages go straight to
// VisualMain::VisualPluginHandler in these tests.
extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

namespace {

// A host callback that records what the plug-in sends and answers with a chosen status.
struct FakeHost {
    // Returned for each message; a test changes it to see whether the plug-in passes the host's
    // status on.
    VisualStatus answer = kVisualNoErr;
    std::vector<VisualCode> codes;
    // Copies, since the plug-in's record need not outlive the call. Entry i belongs to codes[i].
    std::vector<HostMessageRecord> records;
    void* cookieSeen = nullptr;

    // A plain function pointer carries no object, so the cookie is cast back to the FakeHost it
    // was made from. Registering with any other cookie would break the cast, and the record is
    // read without a null check.
    static VisualStatus proc(void* cookie, VisualCode code, HostMessageRecord* record) {
        auto* host = static_cast<FakeHost*>(cookie);
        host->cookieSeen = cookie;
        host->codes.push_back(code);
        host->records.push_back(*record);
        return host->answer;
    }
};

// The record is filled with 0xAB before its two host fields are set, so a plug-in that counted on
// the rest being zero would be found out. The result is the status of the entry point, not the
// host's answer directly.
VisualStatus initialisePlugin(FakeHost& host) {
    PluginInitRecord record;
    std::memset(&record, 0xAB, sizeof(record));
    record.appCookie = &host;
    record.appProc = &FakeHost::proc;
    return iTunesPluginMain(kPluginInitMessage, &record, nullptr);
}

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T and
// no aliasing rule is broken. The value comes out in the machine's own byte order.
template <typename T> T readAt(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(T));
    return value;
}

class VisualMainTest : public ::testing::Test {
protected:
    // Cleanup is sent even after a failed ASSERT, so the next test does not begin with this one's
    // connection or show.
    void TearDown() override {
        VisualMain::VisualPluginHandler(kVisualPluginCleanupMessage, nullptr, nullptr);
    }
};

} // namespace

TEST_F(VisualMainTest, RegistrationRecordIsExactlyWhatTheHostExpectsByteForByte) {
    FakeHost host;
    ASSERT_EQ(initialisePlugin(host), kVisualNoErr);
    // Stops the test unless exactly one message came, as records[0] is read below.
    ASSERT_EQ(host.codes.size(), 1u);
    EXPECT_EQ(host.codes[0], 0x72656776u); // "regv"
    EXPECT_EQ(host.cookieSeen, &host);

    const HostMessageRecord& message = host.records[0];
    EXPECT_EQ(message.majorVersion, 10u);
    EXPECT_EQ(message.minorVersion, 7u);
    EXPECT_EQ(message.messageInfoSize, sizeof(HostMessageRecord));
    // The record holds pointers, so its size depends on their width; the fixed number applies to a
    // 32-bit build, while the check above holds for both.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(message.messageInfoSize, 572u);
    }

    const void* payload = &message.u;
    // Counted UTF-16 show name, then zeros up to the options.
    const char* name = "Dararizud";
    // The count is in UTF-16 units and excludes itself: 9 units follow from byte 2, the last one
    // at 2 + 2 x 8 = 18, so the name ends before byte 20, where the zero check starts.
    EXPECT_EQ(readAt<uint16_t>(payload, 0), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(readAt<uint16_t>(payload, 2 + 2 * i), static_cast<uint16_t>(name[i]));
    }
    // ASSERT inside the loop, so a block of wrong bytes gives one failure with its first offset
    // instead of hundreds.
    for (size_t offset = 20; offset < 512; ++offset) {
        ASSERT_EQ(readAt<uint8_t>(payload, offset), 0) << "offset " << offset;
    }
    EXPECT_EQ(readAt<uint32_t>(payload, 512), 0x2Du);
    EXPECT_EQ(readAt<uint32_t>(payload, 516), 0x686F6F6Bu);
    const uint8_t version[4] = {0x02, 0x01, 0x80, 0x05};
    // Compared as bytes, so the order in memory is checked and not a number that depends on the
    // machine's byte order.
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(payload) + 520, version, 4), 0);

    const VisualRegistrationRecord& r = message.u.registration;
    EXPECT_EQ(r.handler, &VisualMain::VisualPluginHandler);
    EXPECT_EQ(r.refCon, nullptr);
    struct Field {
        size_t offset;
        uint32_t value;
    };
    // Offsets come from offsetof because the pointers in the record shift these fields between
    // 32-bit and 64-bit builds. The 32-bit positions are pinned further down: seven 4-byte fields
    // from 532 put the last at 532 + 6 x 4 = 556.
    const Field fields[] = {
        {offsetof(VisualRegistrationRecord, timeBetweenDataInMS), 5},
        {offsetof(VisualRegistrationRecord, numWaveformChannels), 2},
        {offsetof(VisualRegistrationRecord, numSpectrumChannels), 2},
        {offsetof(VisualRegistrationRecord, minWidth), 64},
        {offsetof(VisualRegistrationRecord, minHeight), 64},
        {offsetof(VisualRegistrationRecord, maxWidth), 0},
        {offsetof(VisualRegistrationRecord, maxHeight), 0},
    };
    for (const auto& field : fields) {
        EXPECT_EQ(readAt<uint32_t>(payload, field.offset), field.value) << "offset " << field.offset;
    }
    if (sizeof(void*) == 4) {
        EXPECT_EQ(offsetof(VisualRegistrationRecord, timeBetweenDataInMS), 532u);
        EXPECT_EQ(offsetof(VisualRegistrationRecord, maxHeight), 556u);
    }
}

TEST_F(VisualMainTest, EntryPointPassesTheHostsRegistrationStatusThroughUnchanged) {
    // Success, a negative error and a positive value: a plug-in that mapped failures to one code
    // of its own would fail on -1234 or on 7. Each round has a fresh host.
    for (VisualStatus answer : {0, -1234, 7}) {
        FakeHost host;
        host.answer = answer;
        EXPECT_EQ(initialisePlugin(host), answer);
    }
}

TEST_F(VisualMainTest, EntryPointStatusForEveryMainMessage) {
    struct Case {
        VisualCode code;
        VisualStatus status;
    };
    // The first three are accepted even with a null record. Codes that belong to the visualizer's
    // handler, such as "Vact", get the same -4 here as meaningless ones.
    const Case cases[] = {
        {0x636C7220, 0},  // "clr "
        {0x69646C65, 0},  // "idle"
        {0x70727174, 0},  // "prqt"
        {0x6E756C6C, -4}, // "null" is not a main message
        {0x56616374, -4}, // "Vact"
        {0, -4},          {0xFFFFFFFF, -4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iTunesPluginMain(c.code, nullptr, nullptr), c.status) << std::hex << c.code;
    }
}

TEST_F(VisualMainTest, EntryPointInitWithoutRecordIsRefusedWithALogLine) {
    // Made before the call, so that it is listening when the line is written. The status is
    // checked on all builds, the text only where capturing is available.
    LogCapture capture;
    EXPECT_EQ(iTunesPluginMain(kPluginInitMessage, nullptr, nullptr), kVisualParamErr);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        // The log prints the message code in decimal; this is the value of kPluginInitMessage.
        EXPECT_NE(capture.texts()[0].find("Err: Message 1768843636 arrived without its record"),
                  std::string::npos)
            << capture.texts()[0];
    }
}

TEST_F(VisualMainTest, VisualizerInitKeepsTheHostConnectionAndClearsTheReference) {
    FakeHost host;
    VisualPluginMessageInfo info;
    // Filled with 0xCD so that refCon starts out non-null: finding nullptr afterwards proves that
    // the handler wrote it.
    std::memset(&info, 0xCD, sizeof(info));
    info.init.appCookie = &host;
    info.init.appProc = &FakeHost::proc;
    EXPECT_EQ(VisualMain::VisualPluginHandler(kVisualPluginInitMessage, &info, nullptr), kVisualNoErr);
    EXPECT_EQ(info.init.refCon, nullptr);
    EXPECT_EQ(VisualMain::getAppCookie(), &host);
    EXPECT_EQ(VisualMain::getAppProc(), &FakeHost::proc);

    // The connection serves the cover-art request: "rart", version 10.9, zero-filled payload.
    host.answer = -3;
    // The request goes out through the callback stored by the init message, and the host's -3
    // comes back unchanged. One recorded code means that init itself sent the host nothing.
    EXPECT_EQ(VisualMain::requestCoverArtFromHost(), -3);
    ASSERT_EQ(host.codes.size(), 1u);
    EXPECT_EQ(host.codes[0], 0x72617274u);
    const HostMessageRecord& record = host.records[0];
    EXPECT_EQ(record.majorVersion, 10u);
    EXPECT_EQ(record.minorVersion, 9u);
    EXPECT_EQ(record.messageInfoSize, sizeof(HostMessageRecord));
    for (size_t i = 0; i < sizeof(record.u.raw); ++i) {
        ASSERT_EQ(record.u.raw[i], 0) << "payload byte " << i;
    }
}

TEST_F(VisualMainTest, HandlerStatusForMessagesThatNeedNoShow) {
    LogCapture capture;
    struct Case {
        VisualCode code;
        VisualStatus status;
    };
    // None of these has a show behind it, and the record is null. The display change is refused
    // with -4 but, unlike an unknown message, leaves no log line.
    const Case cases[] = {
        {kVisualPluginEnableMessage, 0},  {kVisualPluginDisableMessage, 0},
        {kVisualPluginIdleMessage, 0},    {kVisualPluginDisplayChangedMessage, -4},
        {kVisualPluginCleanupMessage, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisualMain::VisualPluginHandler(c.code, nullptr, nullptr), c.status) << std::hex << c.code;
    }
    EXPECT_TRUE(capture.texts().empty()) << "none of these writes a line, dchn included";
}

TEST_F(VisualMainTest, UnknownMessageIsAnsweredMinusFourWithItsLogLine) {
    LogCapture capture;
    EXPECT_EQ(VisualMain::VisualPluginHandler(0x7A7A7A7A, nullptr, nullptr), kVisualUnimplementedErr);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        // The whole text is compared, down to the closing bracket and parenthesis. 2054847098 is
        // 0x7A7A7A7A in decimal.
        EXPECT_EQ(capture.texts()[0], "Err: Unhandled message 2054847098 in file: ..\\..\\source\\VisualMain "
                                      "(line: 526) [Vavavo::VisualMain::VisualPluginHandler])");
    }
}

TEST_F(VisualMainTest, EveryMessageRefreshesTheClockBeforeItIsHandled) {
    // The manual clock has two steps: setting a sample changes nothing until update() takes it
    // over. The timer is reset at 1000 and the sample set to 1250, so it reads 0 until a message
    // makes the handler take the sample, then 1250 - 1000 = 250.
    Vavavo::VisualTiming::setManualClock(true);
    Vavavo::VisualTiming::setManualSampleInMS(1000);
    Vavavo::VisualTiming::update();
    Vavavo::VisualTiming::resetTimer("handlerClock");
    Vavavo::VisualTiming::setManualSampleInMS(1250);
    EXPECT_EQ(Vavavo::VisualTiming::getMillisecondsSinceReset("handlerClock"), 0u) << "not sampled yet";
    VisualMain::VisualPluginHandler(kVisualPluginIdleMessage, nullptr, nullptr);
    EXPECT_EQ(Vavavo::VisualTiming::getMillisecondsSinceReset("handlerClock"), 250u);
    // The clock is shared by the whole test program. The checks above are EXPECTs, so this line is
    // reached even when one of them fails.
    Vavavo::VisualTiming::setManualClock(false);
}

namespace {

// Frames of a headless canvas, counted.
struct CanvasFrames {
    int count = 0;
    // Has the signature frameProc asks for; pixels and size are ignored, because the tests only
    // ask whether frames arrive. The cookie must point to a CanvasFrames that is still alive.
    static void arrived(void* cookie, const uint8_t*, uint32_t, uint32_t) {
        ++static_cast<CanvasFrames*>(cookie)->count;
    }
};

// The window may be null when a canvas was handed over just before, as the last test does. The
// rest of the record is zero.
VisualStatus sendActivate(void* window, uint32_t options) {
    VisualPluginMessageInfo record{};
    record.activate.window = window;
    record.activate.options = options;
    return VisualMain::VisualPluginHandler(kVisualPluginActivateMessage, &record, nullptr);
}

// A null canvas withdraws one handed over earlier. That differs from a null record, which the
// handler refuses.
VisualStatus handOver(VisualHeadlessCanvas* canvas) {
    VisualPluginMessageInfo record{};
    record.headlessCanvas.canvas = canvas;
    return VisualMain::VisualPluginHandler(kVisualPluginHeadlessCanvasMessage, &record, nullptr);
}

class VisualMainWindowTest : public VisualMainTest {
protected:
    void SetUp() override {
        std::string error;
        window = DararizudHost::WindowCanvas::create(96, 64, error);
        if (!window) {
            // Skipping in SetUp leaves out the test body, but TearDown still runs, possibly before
            // any init message was sent.
            GTEST_SKIP() << "no window here: " << error;
        }
        VisualPluginMessageInfo init{};
        init.init.appProc = &FakeHost::proc;
        init.init.appCookie = &host;
        ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginInitMessage, &init, nullptr), kVisualNoErr);
        // A window would otherwise ask the network for the latest version.
        Vavavo::VisualUpdateManager::setUpdateInfoURLForTesting("");
        // Filled in but not handed over: a test that wants the canvas calls handOver() itself, so
        // frames stays at 0 in the others.
        canvas.structSize = sizeof(canvas);
        canvas.width = 32;
        canvas.height = 24;
        canvas.frameProc = &CanvasFrames::arrived;
        canvas.cookie = &frames;
    }
    void TearDown() override {
        // Ends a show that a failed ASSERT left running, while the window it draws into still
        // exists: the fixture's members are destroyed after TearDown. Asking first also covers the
        // skipped case, where no show was started. The base class sends cleanup last.
        if (Vavavo::VisualPlayerState::getInstance()->isShowing()) {
            VisualMain::VisualPluginHandler(kVisualPluginDeactivateMessage, nullptr, nullptr);
        }
        Vavavo::VisualUpdateManager::setUpdateInfoURLForTesting(nullptr);
        VisualMainTest::TearDown();
    }

    // Whether the show is on in the test's window.
    bool showsInTheWindow() const {
        // Both parts are needed: a show drawn off screen is showing too, but its canvas window is
        // null.
        return Vavavo::VisualPlayerState::getInstance()->isShowing() &&
               Vavavo::VisualGraphics::getInstance()->getCanvasWindow() == window->activationHandle();
    }

    FakeHost host;
    std::unique_ptr<DararizudHost::WindowCanvas> window;
    // A member rather than a local, because the plug-in gets its address and draws through it
    // after handOver() has returned. The same goes for frames, whose address is the cookie.
    VisualHeadlessCanvas canvas{};
    CanvasFrames frames;
};

} // namespace

// A media player may set any option bit but the first: none of them turns its window handle into
// anything else.
TEST_F(VisualMainWindowTest, ActivationDrawsIntoTheHostsWindowWhateverTheOptionBits) {
    // Bit 0 alone selects full screen; 0x2 and 0x100 give the same mode as no option at all. In
    // all four rows the drawing goes to the window that was passed.
    const struct {
        uint32_t options;
        Vavavo::PlayerShowMode mode;
    } cases[] = {{0x0, Vavavo::kIsShowingInWindow},
                 {0x1, Vavavo::kIsShowingInFullScreen},
                 {0x2, Vavavo::kIsShowingInWindow},
                 {0x100, Vavavo::kIsShowingInWindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "options 0x" << std::hex << c.options);
        ASSERT_EQ(sendActivate(window->activationHandle(), c.options), kVisualNoErr);
        EXPECT_TRUE(showsInTheWindow());
        EXPECT_EQ(Vavavo::VisualPlayerState::getInstance()->getShowMode(), c.mode);
        // Ends each round's show, so the next activation starts from the hidden state and not from
        // the mode before it.
        ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginDeactivateMessage, nullptr, nullptr),
                  kVisualNoErr);
    }
    // The canvas was ready but not handed over, so a frame in it would mean that an option bit
    // alone had chosen it.
    EXPECT_EQ(frames.count, 0);
}

// Only our own hosts hand a canvas over, and it serves the one activation that follows.
TEST_F(VisualMainWindowTest, AHandedOverCanvasServesTheNextActivationOnly) {
    ASSERT_EQ(handOver(&canvas), kVisualNoErr);
    // A valid window handle is passed on purpose: the canvas handed over before has to win over
    // it.
    ASSERT_EQ(sendActivate(window->activationHandle(), 0x100), kVisualNoErr);
    EXPECT_TRUE(Vavavo::VisualPlayerState::getInstance()->isShowing());
    EXPECT_EQ(Vavavo::VisualGraphics::getInstance()->getCanvasWindow(), nullptr) << "drawn off screen";
    // No draw message was sent, so the activation itself must have drawn this frame.
    EXPECT_GT(frames.count, 0) << "the activation's frame reached the canvas";
    ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginDeactivateMessage, nullptr, nullptr),
              kVisualNoErr);

    // Taken after the show on the canvas has ended; the comparison at the end then shows that
    // neither window activation drew into it.
    const int framesBefore = frames.count;
    ASSERT_EQ(sendActivate(window->activationHandle(), 0), kVisualNoErr);
    EXPECT_TRUE(showsInTheWindow()) << "the canvas was for one activation";
    ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginDeactivateMessage, nullptr, nullptr),
              kVisualNoErr);

    // The second hand-over, with null, replaces the first before any activation could take it.
    ASSERT_EQ(handOver(&canvas), kVisualNoErr);
    ASSERT_EQ(handOver(nullptr), kVisualNoErr);
    ASSERT_EQ(sendActivate(window->activationHandle(), 0), kVisualNoErr);
    EXPECT_TRUE(showsInTheWindow()) << "a withdrawn canvas is not taken";
    EXPECT_EQ(frames.count, framesBefore);
}

TEST_F(VisualMainTest, CanvasHandOverWithoutItsRecordIsRefused) {
    EXPECT_EQ(VisualMain::VisualPluginHandler(kVisualPluginHeadlessCanvasMessage, nullptr, nullptr),
              kVisualParamErr);
}

namespace {

// Whether a texture of the stage is one of the rendering context now current, with the size the
// stage made it in: a texture name kept from another context names another texture, or none.
bool isTextureOfTheCurrentContext(const Vavavo::VisualImage* image) {
    // A name of 0 means that no texture was made. It has to be caught here, since binding 0
    // selects the default texture and the size query would describe that one.
    if (image == nullptr || image->getTextureContainer().getTextureName() == 0) {
        return false;
    }
    const Vavavo::VisualTextureContainer& container = image->getTextureContainer();
    // Needs a current rendering context. Binding a name this context does not know creates an
    // empty texture whose level 0 is 0 x 0, so its size cannot match one the stage made.
    glBindTexture(GL_TEXTURE_2D, container.getTextureName());
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Leaves no texture bound, so the query does not change what the next draw pass finds.
    glBindTexture(GL_TEXTURE_2D, 0);
    return static_cast<uint32_t>(width) == container.getTextureWidth() &&
           static_cast<uint32_t>(height) == container.getTextureHeight();
}

std::vector<uint8_t> greenCoverPng() {
    DararizudHost::HostFrame frame;
    frame.width = 48;
    frame.height = 48;
    // All zero at first, so the loop sets just green and alpha: an opaque cover of one colour.
    frame.pixels.assign(static_cast<size_t>(48) * 48 * 4, 0);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i + 1] = 200;
        frame.pixels[i + 3] = 255;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(DararizudHost::FrameWriter::encodePng(frame, bytes, error)) << error;
    return bytes;
}

} // namespace

// A host may activate the visualizer again without hiding it first (on another canvas or window).
// The running show ends first: its stage, its textures and the notifications in flight belong to the
// rendering context the activation replaces, and kept, they would be drawn from and read back into
// whatever textures the new context gives the same names.
TEST_F(VisualMainTest, AnActivationWhileAShowRunsStartsItAfreshInTheNewContext) {
    FakeHost host;
    VisualPluginMessageInfo init{};
    init.init.appProc = &FakeHost::proc;
    init.init.appCookie = &host;
    ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginInitMessage, &init, nullptr), kVisualNoErr);
    Vavavo::VisualUpdateManager::setUpdateInfoURLForTesting("");
    CanvasFrames firstFrames;
    CanvasFrames secondFrames;
    VisualHeadlessCanvas first{};
    VisualHeadlessCanvas second{};
    // The widths differ, 64 and 96, while everything else is set alike. Both canvases are locals
    // of the test, so the show must end before it returns.
    for (auto [canvas, frames, width] :
         {std::tuple(&first, &firstFrames, 64u), std::tuple(&second, &secondFrames, 96u)}) {
        canvas->structSize = sizeof(VisualHeadlessCanvas);
        canvas->width = width;
        canvas->height = 48;
        canvas->options = kVisualHeadlessSettledWorkOption; // the cover is decoded within the pass
        canvas->frameProc = &CanvasFrames::arrived;
        canvas->cookie = frames;
    }
    // A failed ASSERT leaves this lambda, not the test, so the remaining passes are skipped and
    // the checks after it still run.
    const auto draw = [](int passes) {
        for (int i = 0; i < passes; ++i) {
            ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginDrawMessage, nullptr, nullptr),
                      kVisualNoErr);
        }
    };
    const std::vector<uint8_t> cover = greenCoverPng();
    const auto sendCover = [&cover] {
        VisualPluginMessageInfo record{};
        // The cast is needed because the record's field is not const. The bytes stay in cover for
        // the whole test, so the same image can be sent twice.
        record.coverArt.coverArt = const_cast<uint8_t*>(cover.data());
        record.coverArt.coverArtSize = static_cast<uint32_t>(cover.size());
        ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginCoverArtMessage, &record, nullptr),
                  kVisualNoErr);
    };
    // Looks the actor up by name on each call instead of keeping a pointer: the second activation
    // replaces the stage, and an actor from the first one may be gone. Null stands for a missing
    // actor as well as for one without a cover.
    const auto coverImage = [] {
        auto* actor =
            dynamic_cast<Vavavo::CoverArtActor*>(Vavavo::VisualStageControl::getActorByName("COVERART"));
        return actor != nullptr && actor->getCoverArtIsAvailable() ? actor->getCoverAsset().getImage()
                                                                   : nullptr;
    };
    // Works like coverImage(), with hasTexture() as the condition, so a title that is not drawn
    // yet gives null.
    const auto titleImage = [] {
        auto* actor =
            dynamic_cast<Vavavo::TrackTitleActor*>(Vavavo::VisualStageControl::getActorByName("TRACKTITLE"));
        return actor != nullptr && actor->hasTexture() ? actor->getTrackTitle().getImage() : nullptr;
    };

    ASSERT_EQ(handOver(&first), kVisualNoErr);
    ASSERT_EQ(sendActivate(nullptr, 0), kVisualNoErr);
    VisualTrackInfo track{};
    DararizudHost::CountedStringEncoder::encode("Shenandoah", track.name);
    track.totalTimeInMS = 600000;
    VisualPluginMessageInfo play{};
    play.play.trackInfo = &track;
    ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginPlayMessage, &play, nullptr), kVisualNoErr);
    sendCover();
    draw(10);
    // Makes sure the first show really has both textures; otherwise the checks after the second
    // activation would prove nothing.
    ASSERT_TRUE(isTextureOfTheCurrentContext(coverImage())) << "the first show has its cover";
    ASSERT_TRUE(isTextureOfTheCurrentContext(titleImage())) << "and its title";

    ASSERT_EQ(handOver(&second), kVisualNoErr);
    // No deactivate message comes before this one: ending the running show is left to the
    // activation itself.
    ASSERT_EQ(sendActivate(nullptr, 0), kVisualNoErr);
    // Read after the activation, so a frame drawn while the first show ends is not held against
    // it. The ten passes that follow must all go to the second canvas.
    const int firstFramesSeen = firstFrames.count;
    draw(10);
    EXPECT_EQ(firstFrames.count, firstFramesSeen) << "the first canvas is done with";
    EXPECT_GT(secondFrames.count, 0);
    EXPECT_TRUE(Vavavo::VisualPlayerState::getInstance()->isShowing());
    const Vavavo::VisualImage* keptCover = coverImage();
    // Either outcome is accepted, no cover or one made in the new context. A cover kept with its
    // old texture name fails the size comparison.
    EXPECT_TRUE(keptCover == nullptr || isTextureOfTheCurrentContext(keptCover))
        << "a cover on the stage is drawn from a texture of the new context";
    // No new play message was sent, so the title has to come from the track the plug-in already
    // knows.
    EXPECT_TRUE(isTextureOfTheCurrentContext(titleImage())) << "the title is made again in the new context";
    sendCover();
    draw(10);
    // Once the cover is sent again it must be there: null no longer passes, unlike above.
    EXPECT_TRUE(isTextureOfTheCurrentContext(coverImage()));

    // Ends the show while both canvases and their counters still exist; the fixture's cleanup
    // comes after these locals are gone.
    ASSERT_EQ(VisualMain::VisualPluginHandler(kVisualPluginDeactivateMessage, nullptr, nullptr),
              kVisualNoErr);
    Vavavo::VisualUpdateManager::setUpdateInfoURLForTesting(nullptr);
}
