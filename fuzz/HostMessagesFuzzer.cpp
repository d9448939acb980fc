// libFuzzer target for the host bridge: a sequence of host messages, in the order and with the records
// the input chooses, to the plug-in drawing on a headless canvas. Tracks carry counted UTF-16 strings of
// any count and content, pulses any audio bytes, cover art any bytes. Every status must be one the
// protocol gives for the message, every frame must have the canvas's size, and every input ends with
// the show deactivated and the plug-in cleaned up, so that inputs do not depend on one another.
#include "Tools/Timing/VisualTiming.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"
#include "VisualPlayerState.h"
#include "VisualPreferencesStorage.h"
#include "VisualUpdateManager.h"
#include "protocol/CountedStringEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// The plug-in logs, one datagram each to the system's log socket; the fuzzer sends nothing anywhere.
extern "C" ssize_t sendto(int, const void*, size_t length, int, const sockaddr*, socklen_t) {
    return static_cast<ssize_t>(length);
}

// fontconfig keeps what it read of its configuration until the process ends, unreachable from our
// side; UndefinedBehaviorSanitizer keeps its type cache the same way.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libubsan.so\n";
}

extern "C" VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record, void* refCon);

using Vavavo::VisualMain;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The input, read from the front; once it is used up every read gives zeros.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t quad() { return static_cast<uint32_t>(word() | (static_cast<uint32_t>(word()) << 16)); }
    /// Up to count bytes, fewer when the input ends.
    std::vector<uint8_t> take(size_t count) {
        const size_t n = std::min(count, size - std::min(at, size));
        std::vector<uint8_t> part(data + at, data + at + n);
        at += n;
        return part;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// What the host side keeps: its canvases, its clock, the frames it was given. A canvas handed over
// stays alive and unchanged (but for its size, with "Vfrm") until "Vdct", as the protocol asks of a
// host: a new hand-over while a show runs takes another canvas.
struct Host;

struct Canvas {
    VisualHeadlessCanvas canvas{};
    Host* host = nullptr;
    bool held = false; // activated with since the last "Vdct"
};

struct Host {
    Canvas canvases[4];
    Canvas* handed = nullptr; // handed over for the next "Vact"
    Canvas* shown = nullptr;  // the canvas of the running show
    int64_t nowInMS = 0;
    uint32_t frames = 0;
    VisualStatus coverArtAnswer = kVisualNoErr;

    Canvas* freeCanvas() {
        for (Canvas& canvas : canvases) {
            if (!canvas.held) {
                return &canvas;
            }
        }
        return nullptr;
    }
    void activated() {
        shown = handed;
        handed = nullptr;
        if (shown != nullptr) {
            shown->held = true;
        }
    }
    void deactivated() {
        shown = nullptr;
        for (Canvas& canvas : canvases) {
            canvas.held = false;
        }
    }

    static VisualStatus proc(void* cookie, VisualCode code, HostMessageRecord* record) {
        check(record != nullptr, "a host call has its record");
        check(code == kHostRegisterVisualPluginMessage || code == kHostRequestCoverArtMessage,
              "the plug-in calls the host only to register and to ask for cover art");
        check(record->messageInfoSize == sizeof(HostMessageRecord), "a host call gives its record's size");
        return code == kHostRequestCoverArtMessage ? static_cast<Host*>(cookie)->coverArtAnswer
                                                   : kVisualNoErr;
    }
    static void frame(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height) {
        auto* canvas = static_cast<Canvas*>(cookie);
        check(canvas == canvas->host->shown, "frames go to the canvas of the show");
        check(pixels != nullptr, "a frame has pixels");
        check(width == canvas->canvas.width && height == canvas->canvas.height,
              "a frame has the canvas's size");
        // Every byte of the frame is readable (AddressSanitizer checks the range).
        volatile uint8_t sum = 0;
        sum = static_cast<uint8_t>(sum + pixels[0] + pixels[static_cast<size_t>(width) * height * 4 - 1]);
        ++canvas->host->frames;
    }
    static int64_t clock(void* cookie) { return static_cast<Canvas*>(cookie)->host->nowInMS; }
};

Host theHost;

VisualStatus send(VisualCode message, VisualPluginMessageInfo* record) {
    return VisualMain::VisualPluginHandler(message, record, nullptr);
}

void expect(VisualStatus status, VisualStatus expected, const char* what) {
    if (status != expected) {
        std::fprintf(stderr, "status %d, expected %d\n", static_cast<int>(status),
                     static_cast<int>(expected));
        check(false, what);
    }
}

// A counted string as a host may send it: well-formed text through the host's encoder, or raw units
// with any count (more than the field holds included).
void fillCounted(Bytes& in, VisualCountedString& out) {
    const uint8_t kind = in.byte();
    if (kind % 2 == 0) {
        const std::vector<uint8_t> text = in.take(in.byte());
        DararizudHost::CountedStringEncoder::encode(std::string(text.begin(), text.end()), out);
        return;
    }
    std::memset(&out, 0, sizeof(out));
    const uint16_t count = kind >= 0xF0 ? in.word() : static_cast<uint16_t>(in.byte());
    out.units[0] = count;
    const size_t filled = std::min<size_t>(count, 255);
    for (size_t i = 1; i <= filled && !in.empty(); ++i) {
        out.units[i] = in.word();
    }
}

VisualStatus sendTrack(Bytes& in, VisualCode message) {
    auto track = std::make_unique<VisualTrackInfo>();
    std::memset(track.get(), 0, sizeof(*track));
    fillCounted(in, track->name);
    fillCounted(in, track->artist);
    fillCounted(in, track->album);
    track->totalTimeInMS = in.quad();
    std::unique_ptr<VisualStreamInfo> stream;
    if (in.byte() % 4 == 0) {
        stream = std::make_unique<VisualStreamInfo>();
        std::memset(stream.get(), 0, sizeof(*stream));
        fillCounted(in, stream->streamTitle);
        fillCounted(in, stream->streamURL);
        fillCounted(in, stream->streamMessage);
    }
    VisualPluginMessageInfo record{};
    record.play.trackInfo = track.get();
    record.play.streamInfo = stream.get();
    return send(message, &record);
}

// Sizes stay small: the fuzzer is after the protocol, not the fill rate.
uint32_t canvasSide(Bytes& in) {
    return 1 + in.byte() % 96;
}

void handOverCanvas(Bytes& in) {
    const uint8_t kind = in.byte();
    Canvas* canvas = theHost.freeCanvas();
    VisualPluginMessageInfo record{};
    if (canvas != nullptr && kind % 16 != 1) {
        canvas->host = &theHost;
        VisualHeadlessCanvas& fields = canvas->canvas;
        fields = {};
        fields.structSize = kind % 8 == 7 ? in.byte() % sizeof(VisualHeadlessCanvas)
                                          : static_cast<uint32_t>(sizeof(VisualHeadlessCanvas));
        fields.width = canvasSide(in);
        fields.height = canvasSide(in);
        fields.options = (kind & 0x10) != 0 ? kVisualHeadlessSettledWorkOption : 0;
        fields.frameProc = (kind & 0x20) != 0 ? nullptr : &Host::frame;
        fields.clockProc = (kind & 0x40) != 0 ? nullptr : &Host::clock;
        fields.cookie = canvas;
        record.headlessCanvas.canvas = &fields;
        theHost.handed = canvas;
    } else {
        // A withdrawal: the next activation then names a window, here none.
        theHost.handed = nullptr;
    }
    expect(send(kVisualPluginHeadlessCanvasMessage, &record), kVisualNoErr, "Dzhc answers no error");
}

void initialise() {
    PluginInitRecord main{};
    main.appCookie = &theHost;
    main.appProc = &Host::proc;
    expect(iTunesPluginMain(kPluginInitMessage, &main, nullptr), kVisualNoErr, "init registers");
    VisualPluginMessageInfo record;
    std::memset(&record, 0xA5, sizeof(record));
    record.init.appCookie = &theHost;
    record.init.appProc = &Host::proc;
    expect(send(kVisualPluginInitMessage, &record), kVisualNoErr, "init answers no error");
    check(record.init.refCon == nullptr, "init clears the reference");
}

std::filesystem::path theFolder;

// Its own settings folder (made afresh for every input, so that no preferences file carries over from
// one input to the next), no display, no session bus (the lyrics reader finds no player), no network.
void prepareInput() {
    if (theFolder.empty()) {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        theFolder = base / ("dararizud-fuzz-host-" + std::to_string(getpid()));
        Vavavo::VisualPreferencesStorage::setFolderOverride((theFolder / "config").string());
        setenv("XDG_RUNTIME_DIR", (theFolder / "runtime").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("DISPLAY");
        Vavavo::VisualUpdateManager::setUpdateInfoURLForTesting("");
    }
    std::filesystem::create_directories(theFolder / "runtime");
}

// libFuzzer ends the process without running exit handlers: nothing is left behind per input.
void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(theFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareInput();
    Bytes in(data, size);
    theHost = Host();
    initialise();
    bool showing = false;
    std::vector<uint8_t> coverArt;
    for (int step = 0; step < 48 && !in.empty(); ++step) {
        VisualPluginMessageInfo record;
        std::memset(&record, 0, sizeof(record));
        const uint8_t op = in.byte();
        switch (op % 20) {
        case 0:
            initialise();
            break;
        case 1:
            handOverCanvas(in);
            break;
        case 2:
            record.activate.options = in.quad();
            // The show takes the canvas at once: the first frame comes with "Vact" itself.
            theHost.activated();
            expect(send(kVisualPluginActivateMessage, &record), kVisualNoErr, "Vact answers no error");
            showing = true;
            break;
        case 3:
            expect(sendTrack(in, kVisualPluginPlayMessage), kVisualNoErr, "Vply answers no error");
            break;
        case 4:
            expect(sendTrack(in, kVisualPluginChangeTrackMessage), kVisualNoErr, "Ctrk answers no error");
            break;
        case 5: {
            const std::vector<uint8_t> audio = in.take(in.byte());
            record.pulse.renderData = audio.empty() ? nullptr : const_cast<uint8_t*>(audio.data());
            record.pulse.currentPositionInMS = in.quad();
            expect(send(kVisualPluginPulseMessage, &record), kVisualNoErr, "Vpls answers no error");
            check(record.pulse.newPulseRateInHz == kVisualPulseRateHz, "Vpls asks for its pulse rate");
            break;
        }
        case 6:
            record.setPosition.positionInMS = in.quad();
            expect(send(kVisualPluginSetPositionMessage, &record), kVisualNoErr, "setp answers no error");
            break;
        case 7:
            // The host keeps the bytes only for the call; the plug-in must copy them.
            coverArt = in.take(in.word() % 4096);
            record.coverArt.coverArt = (op & 0x80) != 0 ? nullptr : coverArt.data();
            record.coverArt.coverArtSize = static_cast<uint32_t>(coverArt.size());
            record.coverArt.coverArtFormat = in.quad();
            expect(send(kVisualPluginCoverArtMessage, &record), kVisualNoErr, "Vart answers no error");
            std::fill(coverArt.begin(), coverArt.end(), 0xEE);
            break;
        case 8:
            expect(send(kVisualPluginStopMessage, nullptr), kVisualNoErr, "vstp answers no error");
            break;
        case 9:
            expect(send(kVisualPluginDrawMessage, nullptr), kVisualNoErr, "Vdrw answers no error");
            break;
        case 10:
            if (theHost.shown != nullptr) {
                theHost.shown->canvas.width = canvasSide(in);
                theHost.shown->canvas.height = canvasSide(in);
            }
            expect(send(kVisualPluginFrameChangedMessage, nullptr), kVisualNoErr, "Vfrm answers no error");
            break;
        case 11:
            expect(send(kVisualPluginDeactivateMessage, nullptr), kVisualNoErr, "Vdct answers no error");
            theHost.deactivated();
            showing = false;
            break;
        case 12:
            expect(send(kVisualPluginWindowChangedMessage, nullptr), kVisualNoErr, "Vmov answers no error");
            break;
        case 13:
            // Time on the host's clock, up to about a minute at once.
            theHost.nowInMS += in.word();
            break;
        case 14: {
            static const VisualCode kQuiet[] = {kVisualPluginIdleMessage, kVisualPluginEnableMessage,
                                                kVisualPluginDisableMessage};
            expect(send(kQuiet[in.byte() % 3], nullptr), kVisualNoErr, "idle, von and voff answer no error");
            break;
        }
        case 15: {
            // A message that needs its record, without it.
            static const VisualCode kNeedRecord[] = {
                kVisualPluginInitMessage,     kVisualPluginActivateMessage,
                kVisualPluginPulseMessage,    kVisualPluginSetPositionMessage,
                kVisualPluginCoverArtMessage, kVisualPluginHeadlessCanvasMessage,
                kVisualPluginPlayMessage,     kVisualPluginChangeTrackMessage};
            const VisualCode message = kNeedRecord[in.byte() % 8];
            const bool playWithoutTrack = (op & 0x80) != 0 && (message == kVisualPluginPlayMessage ||
                                                               message == kVisualPluginChangeTrackMessage);
            expect(send(message, playWithoutTrack ? &record : nullptr), kVisualParamErr,
                   "a message without its record answers -50");
            break;
        }
        case 16: {
            // Codes the plug-in does not implement ("dchn" among them) answer -4; the known ones have
            // their own cases.
            const VisualCode message = (op & 0x80) != 0 ? kVisualPluginDisplayChangedMessage : in.quad();
            if ((message >> 24) == 'V' || message == kVisualPluginInitMessage ||
                message == kVisualPluginCleanupMessage || message == kVisualPluginIdleMessage ||
                message == kVisualPluginConfigureMessage || message == kVisualPluginEnableMessage ||
                message == kVisualPluginDisableMessage || message == kVisualPluginChangeTrackMessage ||
                message == kVisualPluginSetPositionMessage || message == kVisualPluginStopMessage ||
                message == kVisualPluginHeadlessCanvasMessage) {
                break;
            }
            expect(send(message, &record), kVisualUnimplementedErr, "an unknown message answers -4");
            break;
        }
        case 17:
            theHost.coverArtAnswer = static_cast<VisualStatus>(in.quad());
            break;
        case 18:
            VisualMain::handleKeyPress(in.byte());
            break;
        case 19:
            if (showing) {
                expect(send(kVisualPluginDeactivateMessage, nullptr), kVisualNoErr, "Vdct answers no error");
                theHost.deactivated();
                showing = false;
            }
            expect(send(kVisualPluginCleanupMessage, nullptr), kVisualNoErr, "clr answers no error");
            theHost.handed = nullptr;
            initialise();
            break;
        }
    }
    // A clean state for the next input: the show off, every singleton gone.
    expect(send(kVisualPluginDeactivateMessage, nullptr), kVisualNoErr, "Vdct answers no error");
    check(!Vavavo::VisualPlayerState::getInstance()->isShowing(), "no show after Vdct");
    expect(send(kVisualPluginCleanupMessage, nullptr), kVisualNoErr, "clr answers no error");
    expect(iTunesPluginMain(kPluginCleanupMessage, nullptr, nullptr), kVisualNoErr,
           "main clr answers no error");
    removeFolder();
    return 0;
}
