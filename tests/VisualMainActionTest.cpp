// The host bridge and the render pass driven the way a host drives them: real message records
// through the registered handler, a headless canvas, and a clock stepped by hand.
#include "VisualMainAction.h"
#include "LogCapture.h"
#include "Tools/Timing/VisualTiming.h"
#include "VisualActor.h"
#include "VisualAudioLab.h"
#include "VisualGraphics.h"
#include "VisualHostProtocol.h"
#include "VisualImage.h"
#include "VisualMain.h"
#include "VisualNotification.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "VisualStringStyle.h"
#include "VisualStyledString.h"
#include "VisualTextureContainer.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;

namespace {

// Hears the playback keys and counts its shows.
class RecordingActor : public VisualActor {
public:
    // Posted keys reach this actor only after activate() has registered it as an observer, so it
    // hears nothing of the activation itself.
    RecordingActor() { setName("RECORDER"); }
    void show(const VisualPlayerState&) override { ++shows; }
    void handleNotification(VisualNotification& notification) override {
        keys.push_back(notification.getKey());
    }
    // Kept in order of arrival. Tests compare whole lists, so the order in which a pass delivers
    // its keys is part of what they check.
    std::vector<VisualNotificationKey> keys;
    int shows = 0;
};

// Hears what the render pass makes of cover art and texts, and answers the style requests.
class ContentActor : public VisualActor {
public:
    ContentActor() { setName("CONTENT"); }
    void show(const VisualPlayerState&) override {}
    // Records every key first and then picks out the payload. The payload is copied into members
    // during the call, so a test can look at it after the pass without relying on the lifetime of
    // the notification or its image.
    void handleNotification(VisualNotification& notification) override {
        keys.push_back(notification.getKey());
        switch (notification.getKey()) {
        case kImageWithIdentifierLoadedAndCreatedMsg: {
            const auto* image = static_cast<const VisualImage*>(notification.getPointer());
            coverIdentifier = notification.getIdentifier();
            coverWidth = image->getWidth();
            coverHeight = image->getHeight();
            const std::unique_ptr<uint32_t[]> pixels = image->getTextureContainer().getTexturePixels();
            // The width is widened to size_t before the multiplication, so the product is not
            // computed in 32 bits. A picture of 0 x 0 gives an empty range and leaves coverPixels
            // empty.
            coverPixels.assign(pixels.get(), pixels.get() + static_cast<size_t>(coverWidth) * coverHeight);
            break;
        }
        case kGetTrackInfoStringStyleMsg:
        case kGetTrackLyricsStringStyleMsg:
            // The style goes back on the notification itself: whoever sent the request finds it
            // there as the object once the actors have been called.
            if (answerStyles) {
                notification.setObject(style);
            }
            break;
        case kTrackInfoImageMsg:
            // An object of another type, or none, fails the cast and leaves the sizes as they
            // were. A titleWidth still at 0 therefore means that no usable title image has
            // arrived.
            if (const auto* image = dynamic_cast<const VisualImage*>(notification.getObject())) {
                titleWidth = image->getWidth();
                titleHeight = image->getHeight();
            }
            break;
        case kTrackLyricsStringMsg:
            // Takes the text and the font size from the same object, so a test can tell that the
            // style answered above was really put on the delivered string.
            if (auto* text = dynamic_cast<VisualStyledString*>(notification.getObject())) {
                lyrics = text->getUTF8();
                lyricsFontSize = text->getStyle().fontSize;
            }
            break;
        default:
            break;
        }
    }
    // Key 16 deliveries so far (the lyrics read at activation bring keys of their own).
    int covers() const {
        return static_cast<int>(
            std::count(keys.begin(), keys.end(), kImageWithIdentifierLoadedAndCreatedMsg));
    }
    std::vector<VisualNotificationKey> keys;
    VisualIdentifier coverIdentifier;
    uint32_t coverWidth = 0;
    uint32_t coverHeight = 0;
    std::vector<uint32_t> coverPixels;
    bool answerStyles = true;
    VisualStringStyle style;
    uint32_t titleWidth = 0;
    uint32_t titleHeight = 0;
    // A start value that no test sends as lyrics. It keeps "nothing was delivered" apart from "an
    // empty text was delivered", which the lyrics test expects for its first round.
    std::string lyrics = "(none)";
    double lyricsFontSize = 0.0;
};

// Fails its first show, as an actor with a fault would.
class ThrowingActor : public VisualActor {
public:
    ThrowingActor() { setName("THROWER"); }
    void show(const VisualPlayerState&) override {
        // The flag is set before the throw, so only the first show fails and the actor can stay
        // registered for the passes that follow.
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("the actor failed");
        }
    }
    void handleNotification(VisualNotification&) override {}
    bool thrown = false;
};

// The keys the content actor is registered for. A new case in its switch also needs its key here,
// or addContentActor() will not register the actor for it.
constexpr VisualNotificationKey kContentKeys[] = {kImageWithIdentifierLoadedAndCreatedMsg,
                                                  kGetTrackInfoStringStyleMsg, kGetTrackLyricsStringStyleMsg,
                                                  kTrackInfoImageMsg, kTrackLyricsStringMsg};

// 4 x 2 pixels: top row opaque red, green, blue, white; bottom row red at alpha 128.
constexpr uint8_t kCoverPNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x7F, 0xA8, 0x7D,
    0x63, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
    0x1F, 0x0C, 0x19, 0xFE, 0x83, 0x01, 0x88, 0xD5, 0x80, 0x8C, 0x01, 0x25, 0x19, 0x0F, 0xF3, 0x04,
    0xC2, 0xFF, 0xCA, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Many tests compare the complete list of keys heard in a pass. Adding a key here can lengthen
// those lists and break their expectations, even where the tested behaviour is the same.
constexpr VisualNotificationKey kObservedKeys[] = {
    kAudioPlayTrackChangedEvt,    kAudioPlayStartedEvt, kAudioPlayStoppedEvt,
    kAudioPlayPausedEvt,          kAudioPlayResumedEvt, kAudioPlayReachedFadeOutTimeEvt,
    kTrackPlayPositionChangedEvt, kCanvasReshapeEvt};

// Fills a counted string: unit 0 holds the length and the characters start at unit 1. "Song" gives
// units[0] = 4 and the letters in units[1] to units[4]. The copy ends at 255 characters but the
// count is taken from the whole text, so callers pass at most 255 to keep the two in step.
void setCounted(VisualCountedString& field, const std::string& ascii) {
    std::memset(&field, 0, sizeof(field));
    field.units[0] = static_cast<VisualUniChar>(ascii.size());
    for (size_t i = 0; i < ascii.size() && i < 255; ++i) {
        field.units[i + 1] = static_cast<VisualUniChar>(ascii[i]);
    }
}

std::string utf8(VisualString text) {
    return text.getUTF8();
}

class VisualMainActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock is switched on before the plugin is initialised, so no part of a test
        // runs on real time.
        VisualTiming::setManualClock(true);
        // The time is static and is not reset between tests. Each test starts 1000 ms after the
        // point the previous one reached, so the clock does not run backwards within the process.
        advance(1000);
        VisualPluginMessageInfo init{};
        // The fixture travels as the cookie, here and in the canvas below. The static callbacks
        // cast it back to reach the counters of the running test.
        init.init.appCookie = this;
        init.init.appProc = &VisualMainActionTest::hostCall;
        ASSERT_EQ(send(kVisualPluginInitMessage, &init), kVisualNoErr);

        canvas.structSize = sizeof(canvas);
        canvas.width = 32;
        canvas.height = 24;
        canvas.frameProc = &VisualMainActionTest::frameArrived;
        canvas.cookie = this;
        trackInfo = std::make_unique<VisualTrackInfo>();
        streamInfo = std::make_unique<VisualStreamInfo>();
    }

    void TearDown() override {
        // A test may have ended the show itself, so deactivation is sent only while the show is
        // on. Cleanup follows in either case, and the real clock returns only after the plugin has
        // finished with the manual one.
        if (VisualPlayerState::getInstance()->isShowing()) {
            send(kVisualPluginDeactivateMessage, nullptr);
        }
        send(kVisualPluginCleanupMessage, nullptr);
        VisualTiming::setManualClock(false);
    }

    // Brings the show up in the order a host must keep: the canvas is handed over first, then the
    // activation is sent. The observing actor joins afterwards. Tests call this before draw(),
    // which uses the actor pointer set here.
    void activate() {
        // The count is compared with its value before the call, because a test may have sent
        // messages before it activates the show.
        const int requestsBefore = coverArtRequests;
        VisualPluginMessageInfo handOver{};
        handOver.headlessCanvas.canvas = &canvas;
        ASSERT_EQ(send(kVisualPluginHeadlessCanvasMessage, &handOver), kVisualNoErr);
        VisualPluginMessageInfo info{};
        ASSERT_EQ(send(kVisualPluginActivateMessage, &info), kVisualNoErr);
        ASSERT_TRUE(VisualPlayerState::getInstance()->isShowing());
        ASSERT_EQ(coverArtRequests, requestsBefore + 1) << "activation asks for the cover of what plays";
        actor = new RecordingActor;
        VisualStageControl::registerActor(actor);
        for (VisualNotificationKey key : kObservedKeys) {
            VisualStageControl::registerObserverForNotification(actor, key);
        }
    }

    // Called after activate(), so this actor is registered behind the recorder. The stage takes
    // ownership; the returned pointer is only for looking at what the actor has collected.
    ContentActor* addContentActor() {
        auto* content = new ContentActor;
        VisualStageControl::registerActor(content);
        for (VisualNotificationKey key : kContentKeys) {
            VisualStageControl::registerObserverForNotification(content, key);
        }
        return content;
    }

    static VisualStatus sendCoverArt(const void* bytes, uint32_t size) {
        VisualPluginMessageInfo info{};
        // The record's field is not const, while the test pictures are constant arrays, hence the
        // cast.
        info.coverArt.coverArt = const_cast<void*>(bytes);
        info.coverArt.coverArtSize = size;
        info.coverArt.coverArtFormat = 0;
        return send(kVisualPluginCoverArtMessage, &info);
    }

    // Every message of the tests goes through the handler the host would call, so its status codes
    // and its handling of exceptions are tested along with the action. It is static because
    // frameArrived() and sendCoverArt() need it without a fixture object.
    static VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
        return VisualMain::VisualPluginHandler(message, record, nullptr);
    }

    void setTrack(const std::string& name, const std::string& artist, uint32_t totalTime) {
        // Clears what an earlier call or a test left in the record. The album is the same each
        // time, so two calls with equal name and artist describe the same track, and a test that
        // needs a new track changes one of the texts.
        std::memset(trackInfo.get(), 0, sizeof(VisualTrackInfo));
        setCounted(trackInfo->name, name);
        setCounted(trackInfo->artist, artist);
        setCounted(trackInfo->album, "Album");
        trackInfo->totalTimeInMS = totalTime;
    }

    VisualStatus play(VisualCode message = kVisualPluginPlayMessage, bool withStream = false) {
        VisualPluginMessageInfo info{};
        info.play.trackInfo = trackInfo.get();
        // A null stream record means plain track playback. A test that passes true fills
        // streamInfo before it calls this.
        info.play.streamInfo = withStream ? streamInfo.get() : nullptr;
        return send(message, &info);
    }

    VisualStatus setPosition(uint32_t milliseconds) {
        VisualPluginMessageInfo info{};
        info.setPosition.positionInMS = milliseconds;
        return send(kVisualPluginSetPositionMessage, &info);
    }

    VisualStatus stop() { return send(kVisualPluginStopMessage, nullptr); }

    // Runs a render pass and returns the keys the actor heard in it.
    std::vector<VisualNotificationKey> draw() {
        // Clears only the recorder's list. A ContentActor keeps collecting over several passes,
        // which is why its tests look for a key or count covers and do not compare whole lists.
        actor->keys.clear();
        send(kVisualPluginDrawMessage, nullptr);
        return actor->keys;
    }

    // The only way time passes in these tests. Advancing has no visible effect on the play state
    // until a later pass or message reads the clock.
    static void advance(int64_t milliseconds) {
        now += milliseconds;
        VisualTiming::setManualSampleInMS(now);
    }

    static VisualStatus hostCall(void* cookie, VisualCode message, HostMessageRecord*) {
        auto* test = static_cast<VisualMainActionTest*>(cookie);
        // Only requests for cover art are counted. Every other request of the plugin is also
        // answered with success, so none of them can fail a test.
        if (message == kHostRequestCoverArtMessage) {
            ++test->coverArtRequests;
        }
        return kVisualNoErr;
    }

    // Runs inside the render pass, when a frame is presented. The pixel memory is not kept: the
    // four bytes of the first pixel are copied, which is enough to check the clear colour.
    static void frameArrived(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
        auto* test = static_cast<VisualMainActionTest*>(cookie);
        ++test->frames;
        test->lastPixel.assign(pixels, pixels + 4);
        test->frameWidth = width;
        test->frameHeight = height;
        if (test->reenterOnNextFrame) {
            // The flag is dropped before the nested draw is sent. If that draw did present a
            // frame, this callback would run again, and with the flag still set it would recurse
            // without end.
            test->reenterOnNextFrame = false;
            test->reenteredStatus = send(kVisualPluginDrawMessage, nullptr);
        }
    }

    static inline int64_t now = 0;
    VisualHeadlessCanvas canvas{};
    std::unique_ptr<VisualTrackInfo> trackInfo;
    std::unique_ptr<VisualStreamInfo> streamInfo;
    RecordingActor* actor = nullptr; // owned by the stage
    int coverArtRequests = 0;
    int frames = 0;
    std::vector<uint8_t> lastPixel;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    bool reenterOnNextFrame = false;
    // Starts at a value other than 0, so a 0 found later proves that the nested draw was sent and
    // answered with success.
    VisualStatus reenteredStatus = 1;
};

} // namespace

TEST_F(VisualMainActionTest, EveryMessageOfTheTableIsAnsweredWithItsStatus) {
    activate();
    setTrack("Song", "Artist", 180000);
    VisualPluginMessageInfo pulse{};
    // The address only has to be non-null here. No render data is filled in.
    pulse.pulse.renderData = &pulse;
    VisualPluginMessageInfo play{};
    play.play.trackInfo = trackInfo.get();
    VisualPluginMessageInfo position{};
    VisualPluginMessageInfo art{};
    struct Case {
        const char* what;
        VisualCode code;
        VisualPluginMessageInfo* record;
        VisualStatus status;
    };
    // The rows run in sequence on one active show, so their order counts: the track starts before
    // the track change, the position and the stop. Codes that are not handled give -4, and
    // messages that need a record give kVisualParamErr when they come without one.
    const Case cases[] = {
        {"von", kVisualPluginEnableMessage, nullptr, 0},
        {"voff", kVisualPluginDisableMessage, nullptr, 0},
        {"null", kVisualPluginIdleMessage, nullptr, 0},
        {"cnfg", kVisualPluginConfigureMessage, nullptr, 0},
        {"Vmov", kVisualPluginWindowChangedMessage, nullptr, 0},
        {"Vfrm", kVisualPluginFrameChangedMessage, nullptr, 0},
        {"Vpls", kVisualPluginPulseMessage, &pulse, 0},
        {"Vdrw", kVisualPluginDrawMessage, nullptr, 0},
        {"Vply", kVisualPluginPlayMessage, &play, 0},
        {"Ctrk", kVisualPluginChangeTrackMessage, &play, 0},
        {"setp", kVisualPluginSetPositionMessage, &position, 0},
        {"vstp", kVisualPluginStopMessage, nullptr, 0},
        {"Vart without data", kVisualPluginCoverArtMessage, &art, 0},
        {"dchn", kVisualPluginDisplayChangedMessage, nullptr, -4},
        {"unknown", 0x7A7A7A7A, nullptr, -4},
        {"init without record", kVisualPluginInitMessage, nullptr, kVisualParamErr},
        {"Vact without record", kVisualPluginActivateMessage, nullptr, kVisualParamErr},
        {"Dzhc without record", kVisualPluginHeadlessCanvasMessage, nullptr, kVisualParamErr},
        {"Vpls without record", kVisualPluginPulseMessage, nullptr, kVisualParamErr},
        {"Vply without record", kVisualPluginPlayMessage, nullptr, kVisualParamErr},
        {"Ctrk without record", kVisualPluginChangeTrackMessage, nullptr, kVisualParamErr},
        {"setp without record", kVisualPluginSetPositionMessage, nullptr, kVisualParamErr},
        {"Vart without record", kVisualPluginCoverArtMessage, nullptr, kVisualParamErr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.code, c.record), c.status) << c.what;
    }
    // Kept out of the table and sent last, since it ends the show that the rows above run on.
    EXPECT_EQ(send(kVisualPluginDeactivateMessage, nullptr), 0);
}

TEST_F(VisualMainActionTest, PulseRendersOncePlusOnceMoreWithAudioDataAndAsksForThirtyHertz) {
    activate();
    const int before = frames;
    VisualPluginMessageInfo pulse{};
    pulse.pulse.renderData = nullptr;
    pulse.pulse.newPulseRateInHz = 0;
    EXPECT_EQ(send(kVisualPluginPulseMessage, &pulse), 0);
    EXPECT_EQ(frames, before + 1);
    EXPECT_EQ(pulse.pulse.newPulseRateInHz, 30u);

    pulse.pulse.renderData = &pulse;
    // Reset to 0 so that the 30 checked below must have been written by this second pulse and is
    // not left over from the first.
    pulse.pulse.newPulseRateInHz = 0;
    pulse.pulse.currentPositionInMS = 1234;
    EXPECT_EQ(send(kVisualPluginPulseMessage, &pulse), 0);
    // Counted from the start of the test: one frame for the pulse without data and two for this
    // one, so 1 + 2 = 3.
    EXPECT_EQ(frames, before + 3);
    EXPECT_EQ(pulse.pulse.newPulseRateInHz, 30u);
    EXPECT_EQ(VisualPlayerState::getInstance()->getTrackPlayPositionInMS(), 1234u);
}

TEST_F(VisualMainActionTest, RenderRequestDuringAPassIsDroppedAndLogged) {
    activate();
    LogCapture capture;
    const int before = frames;
    reenterOnNextFrame = true;
    // The chain is draw, render pass, frameArrived(), second draw. The second draw comes back with
    // status 0 and without a frame, so the host sees a dropped request as success.
    draw();
    EXPECT_EQ(reenteredStatus, 0);
    EXPECT_EQ(frames, before + 1) << "the request inside the pass drew nothing";
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        // The whole text is compared, including the file and the position named in it, so any
        // change to that message shows up here.
        EXPECT_EQ(capture.texts()[0],
                  "Warn: Dropping frame in file: ..\\..\\source\\VisualMainAction (line: 303) "
                  "[Vavavo::VisualMainAction::renderAction])");
    }
    draw();
    EXPECT_EQ(frames, before + 2) << "the next pass runs again";
}

// The handler stops the exception; the guards of the pass it broke off must not outlive it, or every
// later draw and pulse would be dropped with a warning.
TEST_F(VisualMainActionTest, APassThatThrowsLeavesTheNextDrawsAndPulsesToRunAsBefore) {
    activate();
    VisualStageControl::registerActor(new ThrowingActor);
    const int before = frames;
    {
        LogCapture capture;
        // Sent directly and not through draw(), because the status is what counts: the handler
        // turns the exception into kVisualUnimplementedErr and does not let it reach the host.
        EXPECT_EQ(send(kVisualPluginDrawMessage, nullptr), kVisualUnimplementedErr);
        EXPECT_EQ(frames, before) << "the pass ended at the exception";
        if (LogCapture::isAvailable()) {
            ASSERT_EQ(capture.texts().size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. What follows "line: " is left open.
            EXPECT_EQ(capture.texts()[0].rfind(
                          "Err: the actor failed in file: ..\\..\\source\\VisualMain (line: ", 0),
                      0u)
                << capture.texts()[0];
        }
    }
    // A second capture, begun after the first has gone out of scope, so it holds only what the
    // later passes log. It has to stay empty.
    LogCapture capture;
    EXPECT_EQ(draw().size(), 0u);
    EXPECT_EQ(frames, before + 1) << "the next draw presents a frame";
    VisualPluginMessageInfo pulse{};
    pulse.pulse.renderData = &pulse;
    pulse.pulse.currentPositionInMS = 4321;
    EXPECT_EQ(send(kVisualPluginPulseMessage, &pulse), kVisualNoErr);
    EXPECT_EQ(frames, before + 3) << "a pulse with data renders twice";
    EXPECT_EQ(VisualPlayerState::getInstance()->getTrackPlayPositionInMS(), 4321u);
    // The streamed message is evaluated only when the check fails, that is when there is at least
    // one text, so index 0 exists whenever it is read.
    EXPECT_TRUE(capture.texts().empty()) << capture.texts()[0];
}

TEST_F(VisualMainActionTest, PlayPauseResumeAndStopFollowThePlayStateTable) {
    activate();
    VisualPlayerState* state = VisualPlayerState::getInstance();
    setTrack("Song", "Artist", 180000);

    const int requestsBefore = coverArtRequests;
    ASSERT_EQ(play(), 0);
    EXPECT_EQ(state->getAudioPlayState(), kAudioPlayStarted);
    // The first play of a new track is announced as a track change alone, without the started key.
    // The started key comes at the end of this test, when the same track begins again.
    EXPECT_EQ(draw(), std::vector<VisualNotificationKey>{kAudioPlayTrackChangedEvt});
    EXPECT_EQ(coverArtRequests, requestsBefore + 1);

    // The limit is inclusive: at 5000 ms after the start the state is still started, and at 5001
    // ms the next pass moves it on to playing.
    advance(5000); // not more than the fade-in time
    draw();
    EXPECT_EQ(state->getAudioPlayState(), kAudioPlayStarted);
    advance(1);
    draw();
    EXPECT_EQ(state->getAudioPlayState(), kAudioIsPlaying);

    // 180000 - 60000 leaves 120000 ms. The jump itself is not announced in the next pass, because
    // it is the first position this track has been given.
    setPosition(60000);
    ASSERT_EQ(stop(), 0); // 120 s remain: a pause
    EXPECT_EQ(state->getAudioPlayState(), kAudioPlayPaused);
    EXPECT_EQ(draw(), std::vector<VisualNotificationKey>{kAudioPlayPausedEvt});

    ASSERT_EQ(play(), 0); // the same track again: resumed
    EXPECT_EQ(state->getAudioPlayState(), kAudioPlayResumed);
    EXPECT_EQ(draw(), std::vector<VisualNotificationKey>{kAudioPlayResumedEvt});
    advance(2001);
    draw();
    EXPECT_EQ(state->getAudioPlayState(), kAudioIsPlaying);

    // From 60000 to 178000 is a jump of 118000 ms, and 2000 ms remain, so both conditions hold at
    // once. The position key is delivered first.
    setPosition(178000); // a jump into the last five seconds: both are heard in the next pass
    EXPECT_EQ(draw(), (std::vector<VisualNotificationKey>{kTrackPlayPositionChangedEvt,
                                                          kAudioPlayReachedFadeOutTimeEvt}));
    ASSERT_EQ(stop(), 0); // 2000 ms remain: a stop, which also moves the position back to 0
    EXPECT_EQ(state->getAudioPlayState(), kAudioIsNotPlaying);
    EXPECT_EQ(state->getTrackPlayPositionInMS(), 0u);
    // The stop sets the position from 178000 to 0. That is more than 5000 ms, so the move is
    // announced like any other jump, ahead of the stopped key.
    EXPECT_EQ(draw(),
              (std::vector<VisualNotificationKey>{kTrackPlayPositionChangedEvt, kAudioPlayStoppedEvt}));

    ASSERT_EQ(play(), 0); // the same track after a stop starts again
    EXPECT_EQ(state->getAudioPlayState(), kAudioPlayStarted);
    EXPECT_EQ(draw(), std::vector<VisualNotificationKey>{kAudioPlayStartedEvt});
}

TEST_F(VisualMainActionTest, PauseNeedsMoreThanTwoSecondsLeft) {
    activate();
    // The time left decides: 180000 - 177999 = 2001 ms is a pause, and 180000 - 178000 = 2000 ms
    // is a stop. The third row lies beyond the end of the track, where an unsigned subtraction
    // would wrap to a huge remainder and look like a pause.
    const struct {
        uint32_t total;
        uint32_t position;
        AudioPlayState state;
        VisualNotificationKey key;
    } cases[] = {
        {180000, 177999, kAudioPlayPaused, kAudioPlayPausedEvt},
        {180000, 178000, kAudioIsNotPlaying, kAudioPlayStoppedEvt},
        {180000, 190000, kAudioIsNotPlaying, kAudioPlayStoppedEvt},
    };
    int round = 0;
    for (const auto& c : cases) {
        // A new name each round makes every play a fresh start. With the same name, the round
        // after a pause would resume the track.
        setTrack("Song " + std::to_string(round++), "Artist", c.total);
        play();
        setPosition(c.position);
        // Delivers the keys of the track change and the position now, so the pass after the stop
        // holds only what the stop caused.
        draw();
        stop();
        EXPECT_EQ(VisualPlayerState::getInstance()->getAudioPlayState(), c.state) << c.position;
        const auto keys = draw();
        ASSERT_FALSE(keys.empty());
        // Only the last key is compared, because a stop also moves the position to 0 and that is
        // announced before it. The check for an empty list has to come first, as back() needs an
        // element.
        EXPECT_EQ(keys.back(), c.key) << c.position;
    }
}

TEST_F(VisualMainActionTest, PositionJumpsOfMoreThanFiveSecondsAreAnnounced) {
    activate();
    setTrack("Song", "Artist", 600000);
    play();
    draw();
    // Each step is measured from the one before, in either direction. 15000 to 20001 is 5001 ms
    // and is announced; 320001 back to 315001 is exactly 5000 ms and is not.
    const struct {
        uint32_t position;
        bool announced;
    } steps[] = {
        {10000, false},                  // the first position of a new track has nothing to compare with
        {15000, false},                  // exactly 5000 ms
        {20001, true},                   // 5001 ms
        {20001, false},  {320001, true}, // minutes
        {315001, false},
    };
    for (const auto& step : steps) {
        setPosition(step.position);
        const auto keys = draw();
        // Searches for the one key and does not compare the list, so other keys heard in the same
        // pass do not matter.
        const bool announced =
            std::find(keys.begin(), keys.end(), kTrackPlayPositionChangedEvt) != keys.end();
        EXPECT_EQ(announced, step.announced) << "to " << step.position;
    }
}

TEST_F(VisualMainActionTest, TrackChangeToTheSameTrackChangesNothing) {
    activate();
    setTrack("Song", "Artist", 180000);
    play();
    draw();
    const VisualIdentifier identity = VisualSharedStore::getIdentityOfCurrentTrack();
    const int requestsBefore = coverArtRequests;
    // The same name, artist and album arrive as a track change. The identity stays, no key is
    // delivered and the host is not asked for the cover a second time.
    EXPECT_EQ(play(kVisualPluginChangeTrackMessage), 0);
    EXPECT_TRUE(draw().empty());
    EXPECT_EQ(VisualSharedStore::getIdentityOfCurrentTrack(), identity);
    EXPECT_EQ(coverArtRequests, requestsBefore);

    setTrack("Next", "Artist", 200000);
    EXPECT_EQ(play(kVisualPluginChangeTrackMessage), 0);
    EXPECT_EQ(draw(), std::vector<VisualNotificationKey>{kAudioPlayTrackChangedEvt});
    EXPECT_EQ(coverArtRequests, requestsBefore + 1);
    EXPECT_EQ(VisualAudioLab::getInstance()->getTotalTimeOfCurrentTrack(), 200000u);
}

TEST_F(VisualMainActionTest, StreamsTakeTheirTitleAndHaveNoTotalTime) {
    activate();
    struct Case {
        const char* what;
        std::string title, url, message;
        bool isStream;
        std::string trackInfoText;
        uint32_t totalTime;
    };
    // The title is preferred, and the message serves when the title is empty. A stream record
    // alone does not make a stream: with all three strings empty, the text is built from artist
    // and name and the track's own total time counts.
    const Case cases[] = {
        {"titled stream", "Radio One", "http://radio.invalid", "", true, "Radio One", 0},
        {"stream with a message only", "", "", "Live", true, "Live", 0},
        {"all three strings empty: a normal track", "", "", "", false, "Artist : Song", 240000},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Puts in a value no case expects. Without it, a 0 left over from an earlier stream could
        // pass for a total time that was written.
        VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(1);
        setTrack(std::string("Song"), "Artist", 240000);
        setCounted(trackInfo->album, "Album " + std::to_string(round++)); // every case plays a new track
        std::memset(streamInfo.get(), 0, sizeof(VisualStreamInfo));
        setCounted(streamInfo->streamTitle, c.title);
        setCounted(streamInfo->streamURL, c.url);
        // The track record stays filled with name, artist and 240000 ms in every case, so the
        // stream cases also show that these values are passed over.
        setCounted(streamInfo->streamMessage, c.message);
        ASSERT_EQ(play(kVisualPluginPlayMessage, true), 0) << c.what;
        EXPECT_EQ(VisualSharedStore::currentTrackIsStream(), c.isStream) << c.what;
        EXPECT_EQ(utf8(VisualSharedStore::getTrackInfoText()), c.trackInfoText) << c.what;
        EXPECT_EQ(VisualAudioLab::getInstance()->getTotalTimeOfCurrentTrack(), c.totalTime) << c.what;
    }
}

TEST_F(VisualMainActionTest, TotalTimeOfZeroKeepsThePreviousOne) {
    activate();
    setTrack("Song", "Artist", 180000);
    play();
    setTrack("Other", "Artist", 0);
    play(kVisualPluginChangeTrackMessage);
    // An unknown length of 0 in a normal track leaves the 180000 of the track before in place. A
    // stream is different: there the total time is set to 0.
    EXPECT_EQ(VisualAudioLab::getInstance()->getTotalTimeOfCurrentTrack(), 180000u);
}

TEST_F(VisualMainActionTest, CountsAboveTheFieldNeverReadPastIt) {
    activate();
    setTrack(std::string(255, 'n'), "Artist", 180000);
    trackInfo->name.units[0] = 0xFFFF; // a count far beyond the 255 characters of the field
    // One more than the field can hold, which tests the edge just past the limit. Only six letters
    // are stored and the rest of the field is zero, yet the length comes out as 255: the limited
    // count decides, and a zero unit does not end the text.
    trackInfo->artist.units[0] = 256;
    ASSERT_EQ(play(), 0);
    EXPECT_EQ(VisualSharedStore::getNameOfCurrentTrack().getLength(), 255u);
    EXPECT_EQ(VisualSharedStore::getArtistOfCurrentTrack().getLength(), 255u);
}

TEST_F(VisualMainActionTest, NothingIsPostedWhileTheShowIsOff) {
    setTrack("Song", "Artist", 180000);
    ASSERT_EQ(play(), 0);
    // The play state follows the host even without a show. What is left out is the request for the
    // cover and the key, and the key is not made up for after the activation either.
    EXPECT_EQ(VisualPlayerState::getInstance()->getAudioPlayState(), kAudioPlayStarted);
    EXPECT_EQ(coverArtRequests, 0);
    activate();
    EXPECT_TRUE(draw().empty());
}

TEST_F(VisualMainActionTest, FramesAreClearedToTheCanvasColourOfThePreferences) {
    const std::filesystem::path folder = uniqueTestFolder("dararizud-canvas-colour-");
    std::filesystem::remove_all(folder);
    VisualPreferencesStorage::setFolderOverride(folder.string());
    VisualPreferences::setValue(kCanvasBackgroundColorRed, 1.0f);
    VisualPreferences::setValue(kCanvasBackgroundColorGreen, 0.5f);
    VisualPreferences::setValue(kCanvasBackgroundColorBlue, 0.0f);
    // The values must reach the file before dispose() and the defaults replace them in memory.
    // After that, only reading the file can bring the colour back.
    VisualPreferences::storeValues();
    VisualPreferences::dispose();
    VisualPreferences::setDefaultValues(); // as after a new start: the colour comes from the file
    activate();
    draw();
    EXPECT_EQ(frameWidth, 32u);
    EXPECT_EQ(frameHeight, 24u);
    ASSERT_EQ(lastPixel.size(), 4u);
    EXPECT_EQ(lastPixel[0], 255);
    // 0.5 of 255 is 127.5, so either way of rounding is accepted.
    EXPECT_NEAR(lastPixel[1], 128, 1);
    EXPECT_EQ(lastPixel[2], 0);
    VisualPreferencesStorage::setFolderOverride("");
    std::filesystem::remove_all(folder);
}

TEST_F(VisualMainActionTest, ActorsAreShownOncePerPassAndCanvasChangesAreAnnounced) {
    activate();
    const int shows = actor->shows;
    draw();
    EXPECT_EQ(actor->shows, shows + 1);
    // The canvas handed over at activation is changed in place and not handed over again. The
    // frame-changed message is what makes the plugin take up the new size.
    canvas.width = 40;
    canvas.height = 20;
    ASSERT_EQ(send(kVisualPluginFrameChangedMessage, nullptr), 0);
    EXPECT_EQ(draw(), std::vector<VisualNotificationKey>{kCanvasReshapeEvt});
    EXPECT_EQ(frameWidth, 40u);
    EXPECT_EQ(frameHeight, 20u);
}

TEST_F(VisualMainActionTest, CoverArtIsDecodedInOnePassAndAnnouncedInTheNext) {
    activate();
    ContentActor* content = addContentActor();
    // The message only queues the encoded bytes. The first pass decodes them and posts the
    // picture, and the second pass delivers it to the actors.
    ASSERT_EQ(sendCoverArt(kCoverPNG, sizeof(kCoverPNG)), kVisualNoErr);
    draw();
    EXPECT_EQ(content->covers(), 0) << "key 14 decodes; the actors hear nothing yet";
    draw();
    ASSERT_EQ(content->covers(), 1);
    EXPECT_EQ(content->coverIdentifier, VisualMainAction::coverArtIdentifier());
    EXPECT_EQ(content->coverWidth, 4u);
    EXPECT_EQ(content->coverHeight, 2u);
    // Bottom row first, premultiplied: red at alpha 128 arrives as (128, 0, 0, 128).
    const std::vector<uint32_t> expected = {0x80800000, 0x80800000, 0x80800000, 0x80800000,
                                            0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Each value reads as alpha, red, green, blue from the highest byte down. Entries 4 to 7 are
    // the top row, which comes last because the rows run upwards.
    EXPECT_EQ(content->coverPixels, expected);
}

TEST_F(VisualMainActionTest, UndecodableCoverArrivesAsAnEmptyPictureAndTruncatedOnesLoseNothing) {
    activate();
    ContentActor* content = addContentActor();
    const uint8_t garbage[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(sendCoverArt(garbage, sizeof(garbage)), kVisualNoErr);
    // Only the first 40 bytes are passed, so this picture breaks off early. Like the bytes that
    // are no picture at all, it must still lead to a delivery.
    ASSERT_EQ(sendCoverArt(kCoverPNG, 40), kVisualNoErr);
    draw();
    draw();
    // The count is the check that matters: coverWidth also starts at 0, so on its own it could not
    // tell an empty picture from none. The width belongs to the delivery that came last.
    EXPECT_EQ(content->covers(), 2);
    EXPECT_EQ(content->coverWidth, 0u);
}

TEST_F(VisualMainActionTest, CoverArtStillInFlightAtDeactivationIsReleased) {
    activate();
    ASSERT_EQ(sendCoverArt(kCoverPNG, sizeof(kCoverPNG)), kVisualNoErr);
    // One pass is run on purpose: it decodes the first cover but does not deliver it. The second
    // cover is sent after it and stays undecoded, so the deactivation meets both stages.
    draw();
    ASSERT_EQ(sendCoverArt(kCoverPNG, sizeof(kCoverPNG)), kVisualNoErr);
    // Both images (one decoded, one not) are pending; the leak checker of the sanitizer build sees the rest.
    ASSERT_EQ(send(kVisualPluginDeactivateMessage, nullptr), kVisualNoErr);
}

TEST_F(VisualMainActionTest, TrackInfoBecomesATitleImageWithTheActorsStyle) {
    activate();
    ContentActor* content = addContentActor();
    // Set before the track starts, because the style is asked for during the passes and the answer
    // has to be ready by then.
    content->style.fontSize = 20.0;
    setTrack("Lullaby", "Trio", 200000);
    ASSERT_EQ(play(), kVisualNoErr);
    draw();
    draw();
    EXPECT_NE(std::find(content->keys.begin(), content->keys.end(), kGetTrackInfoStringStyleMsg),
              content->keys.end());
    ASSERT_NE(std::find(content->keys.begin(), content->keys.end(), kTrackInfoImageMsg), content->keys.end());
    // Only lower bounds are checked, since the exact size of rendered text depends on the font in
    // use.
    EXPECT_GT(content->titleWidth, 20u);
    EXPECT_GT(content->titleHeight, 10u);
}

TEST_F(VisualMainActionTest, LyricsReachTheirActorAsAStyledStringWithTheStyleItAnswers) {
    activate();
    ContentActor* content = addContentActor();
    content->style.fontSize = 13.0;
    // The reader started by the activation must not overwrite the lyrics set here.
    for (long i = 0; i < 100000000 && VisualMainAction::lyricsReaderIsBusy(); ++i) {
        std::this_thread::yield();
    }
    VisualSharedStore::setLyricsOfCurrentTrack(VisualString("missing value\n"));
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    draw();
    draw();
    EXPECT_EQ(content->lyrics, "") << "\"missing value\" is no lyrics";
    // The content actor answers last, so its style is the one the text carries.
    EXPECT_DOUBLE_EQ(content->lyricsFontSize, 13.0);

    VisualSharedStore::setLyricsOfCurrentTrack(VisualString("La la"));
    // Setting the lyrics only stores them. This key makes the passes that follow ask for the style
    // and deliver the text.
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    draw();
    draw();
    EXPECT_EQ(content->lyrics, "La la");
}

// Once the cover, its reflection, the title and the lyrics are on stage and every fade has ended,
// a frame only draws: it makes no texture and renders no text.
TEST_F(VisualMainActionTest, SteadyFramesOfTheWholeShowCreateNoTexturesAndRenderNoText) {
    // Set before the activation, so the reflection is part of the show from its first frame.
    VisualPreferences::setValue(kShowReflectionCoverArtPref, true);
    canvas.width = 320;
    canvas.height = 240;
    activate();
    setTrack("Leave Her, Johnny", "Traditional", 600000);
    ASSERT_EQ(play(), kVisualNoErr);
    ASSERT_EQ(sendCoverArt(kCoverPNG, sizeof(kCoverPNG)), kVisualNoErr);
    for (long i = 0; i < 100000000 && VisualMainAction::lyricsReaderIsBusy(); ++i) {
        std::this_thread::yield();
    }
    std::string lyrics;
    // Sixty lines give the show a text of real length, so the counts below are not taken on a
    // trivial case.
    for (int line = 0; line < 60; ++line) {
        lyrics += "Line " + std::to_string(line) + " of the song\n";
    }
    VisualSharedStore::setLyricsOfCurrentTrack(VisualString(lyrics.c_str()));
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    // 600 frames of 16 ms are 9600 ms of the manual clock. The track is 600000 ms long, so its end
    // is far away throughout.
    for (int frame = 0; frame < 600; ++frame) { // ten seconds: every fade is over
        advance(16);
        draw();
    }
    const VisualGraphics::WorkCounters before = VisualGraphics::getWorkCounters();
    // Makes sure that textures and texts were created at all. If nothing had come on stage, the
    // counters would stay equal below and the test would pass without proving anything.
    ASSERT_GT(before.texturesCreated, 0u);
    ASSERT_GT(before.stringBitmapsRendered, 0u);
    for (int frame = 0; frame < 120; ++frame) {
        advance(16);
        draw();
    }
    const VisualGraphics::WorkCounters after = VisualGraphics::getWorkCounters();
    // The counters are running totals, so equal values mean that not one of the 120 frames added
    // to them.
    EXPECT_EQ(after.texturesCreated, before.texturesCreated);
    EXPECT_EQ(after.stringBitmapsRendered, before.stringBitmapsRendered);
    // Preferences are held outside the fixture, so the setting is turned off again for the tests
    // that follow.
    VisualPreferences::setValue(kShowReflectionCoverArtPref, false);
}
