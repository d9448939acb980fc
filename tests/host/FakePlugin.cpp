// A stand-in visualizer for testing dararizud-host. It registers like a plug-in, writes every
// message it receives, with its record's fields, as one line to the file named by
// DARARIZUD_FAKE_PLUGIN_LOG, asks the host for cover art on play, asks for its pulse rate, and
// draws two bands of colour into a headless canvas (one colour into a window) on every draw and pulse;
// on request it reads each track's lyrics as the real plug-in does and logs them.
#include "FakePlugin.h"
#include "FakeLyrics.h"
#include "FakeWindow.h"
#include "VisualHostProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Logs the messages a host sends and answers them with statuses, cover art requests and simple
// frames. Control enters at iTunesPluginMain, whose init message registers handler with the host;
// later visualizer messages go straight to handler. The variables here carry state between those
// calls: the visualizer init stores the host's callback, which the cover art request on play
// needs. A headless canvas must be handed over before the activation that is to use it, and
// deactivation drops it.
void* appCookie = nullptr;
HostAppProc appProc = nullptr;
// Both canvas pointers are borrowed from the host and not freed here, so the host must keep the
// structure alive until deactivation.
VisualHeadlessCanvas* canvas = nullptr;
VisualHeadlessCanvas* handedCanvas = nullptr; // for the next "Vact"

// The file is opened for appending and closed again for each line, so a test can read the log
// while the plug-in is still loaded. Without a usable path, or if opening fails, the line goes to
// stderr.
void writeLine(const std::string& line) {
    const char* path = std::getenv(FakePlugin::kLogVariable);
    std::FILE* file = path && *path ? std::fopen(path, "ab") : nullptr;
    std::fprintf(file ? file : stderr, "%s\n", line.c_str());
    if (file) {
        std::fclose(file);
    }
}

// Takes the bytes from the highest down, so 0x636C6F73 becomes "clos".
std::string codeText(VisualCode code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += static_cast<char>((code >> shift) & 0xFF);
    }
    return text;
}

// Picks the length from the value: U+00E9 is below 0x800 and becomes C3 A9. A surrogate that
// quoted could not pair arrives here as an ordinary value and takes the three-byte branch.
void appendUTF8(std::string& out, uint32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

/// The counted string as quoted UTF-8; a count past 255 shows as an error.
std::string quoted(const VisualCountedString& string) {
    const unsigned count = string.units[0];
    // The record has 256 units with the count in the first, so a larger count would make the loop
    // below read past the end.
    if (count > 255) {
        return "<count " + std::to_string(count) + ">";
    }
    std::string out = "\"";
    for (unsigned i = 1; i <= count; ++i) {
        uint32_t value = string.units[i];
        // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. The test i < count keeps a high half at the end of the text from
        // pairing with a unit outside it.
        if (value >= 0xD800 && value <= 0xDBFF && i < count && string.units[i + 1] >= 0xDC00 &&
            string.units[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (string.units[i + 1] - 0xDC00u);
            ++i;
        }
        appendUTF8(out, value);
    }
    // Units past the count must be zero, as the host zero-fills its blocks.
    for (unsigned i = count + 1; i < 256; ++i) {
        if (string.units[i] != 0) {
            return out + "\" <garbage after the count>";
        }
    }
    return out + "\"";
}

// Returns an empty string without a canvas or a clock, so callers can append the result
// unconditionally.
std::string clockReading() {
    if (canvas != nullptr && canvas->clockProc != nullptr) {
        return " now=" + std::to_string(static_cast<long long>(canvas->clockProc(canvas->cookie)));
    }
    return "";
}

// The 32-bit FNV-1a hash, which lets a test compare cover bytes without having them in the log.
// The multiplication is meant to wrap at 32 bits. Empty input gives the start value.
uint32_t fnv1a(const uint8_t* bytes, uint32_t size) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

void drawFrame() {
    // A usable canvas takes precedence over a window. With neither, the call draws nothing.
    if (canvas != nullptr && canvas->frameProc != nullptr && canvas->width > 0 && canvas->height > 0) {
        // Widening the first factor to size_t makes the whole product use that type instead of
        // 32-bit arithmetic.
        std::vector<uint8_t> pixels(size_t(canvas->width) * canvas->height * 4);
        // Rows run from the bottom up: the first half of the rows is the lower band.
        for (uint32_t row = 0; row < canvas->height; ++row) {
            // With an odd height the upper band gets the extra row: of 5 rows, 0 and 1 are lower
            // and 2 to 4 upper.
            const FakePlugin::Colour colour =
                row < canvas->height / 2 ? FakePlugin::kLowerColour : FakePlugin::kUpperColour;
            for (uint32_t column = 0; column < canvas->width; ++column) {
                uint8_t* pixel = &pixels[(size_t(row) * canvas->width + column) * 4];
                pixel[0] = colour.red;
                pixel[1] = colour.green;
                pixel[2] = colour.blue;
                pixel[3] = 255;
            }
        }
        // The buffer is freed when this function returns, so the host can use the pointer only
        // during the call.
        canvas->frameProc(canvas->cookie, pixels.data(), canvas->width, canvas->height);
    } else if (FakeWindow::isAttached()) {
        const FakePlugin::Colour colour = FakePlugin::kUpperColour;
        FakeWindow::fill(colour.red, colour.green, colour.blue);
    }
}

void logTypedText() {
    if (!FakeWindow::isAttached()) {
        return;
    }
    const std::string typed = FakeWindow::takeTypedText();
    size_t i = 0;
    while (i < typed.size()) {
        const auto lead = static_cast<uint8_t>(typed[i]);
        // The lead byte gives the length of the character, so a two-byte é is logged as one key.
        // Any byte below 0xC0 counts as one, so the loop moves on even at a stray continuation
        // byte, and substr stops at the end of a truncated character.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        writeLine("key " + typed.substr(i, length));
        i += length;
    }
}

// Builds the part of the line after the message code. A missing track record ends it early, since
// nothing else is read then; a missing stream record is noted after the track's fields.
std::string playFields(const VisualPlayRecord& play) {
    if (play.trackInfo == nullptr) {
        return " track=none";
    }
    const VisualTrackInfo& track = *play.trackInfo;
    std::string line = " name=" + quoted(track.name) + " artist=" + quoted(track.artist) +
                       " album=" + quoted(track.album) + " total=" + std::to_string(track.totalTimeInMS);
    if (play.streamInfo == nullptr) {
        return line + " stream=none";
    }
    const VisualStreamInfo& stream = *play.streamInfo;
    return line + " stream title=" + quoted(stream.streamTitle) + " url=" + quoted(stream.streamURL) +
           " message=" + quoted(stream.streamMessage);
}

// Reading is opt-in: with the variable unset or empty nothing is logged. A failed read is logged
// with its reason and does not change the status handler returns.
void logLyrics() {
    const char* wanted = std::getenv(FakePlugin::kReadLyricsVariable);
    if (wanted == nullptr || *wanted == '\0') {
        return;
    }
    std::string lyrics;
    std::string problem;
    if (!FakeLyrics::read(lyrics, problem)) {
        writeLine("lyrics failed: " + problem);
        return;
    }
    std::string line = "lyrics \"";
    for (char c : lyrics) {
        // Newlines, quotes and backslashes are escaped so that lyrics of several lines stay one
        // log line and the closing quote stays unambiguous.
        line += c == '\n'               ? std::string("\\n")
                : c == '"' || c == '\\' ? std::string("\\") + c
                                        : std::string(1, c);
    }
    writeLine(line + "\"");
}

void requestCoverArt() {
    HostMessageRecord record;
    std::memset(&record, 0, sizeof(record));
    record.majorVersion = kHostCoverArtMajorVersion;
    record.minorVersion = kHostCoverArtMinorVersion;
    record.messageInfoSize = sizeof(record);
    // The record is on the stack, so it is valid only during this call. The logged status is -1
    // when no visualizer init has stored a callback. The art itself is logged when a cover art
    // message brings it.
    const VisualStatus status = appProc ? appProc(appCookie, kHostRequestCoverArtMessage, &record) : -1;
    writeLine("rart -> " + std::to_string(status));
}

constexpr VisualCode kFakeCloseWindowMessage = 0x636C6F73; // "clos"

VisualStatus handler(VisualCode message, VisualPluginMessageInfo* record, void*) {
    // Runs before the switch, so keys typed since the previous message appear in the log ahead of
    // the current message's line.
    logTypedText();
    const std::string code = codeText(message);
    switch (message) {
    case kVisualPluginInitMessage:
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        appCookie = record->init.appCookie;
        appProc = record->init.appProc;
        // handler ignores its third argument and keeps its state in the variables above, so it
        // needs no reference value.
        record->init.refCon = nullptr;
        writeLine(code);
        return kVisualNoErr;
    case kVisualPluginHeadlessCanvasMessage:
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        // The canvas is only remembered here; drawing to it starts with the next activation.
        handedCanvas = record->headlessCanvas.canvas;
        writeLine(code + " canvas=" + (handedCanvas ? "set" : "none"));
        return kVisualNoErr;
    case kVisualPluginActivateMessage: {
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        char options[16];
        std::snprintf(options, sizeof(options), "0x%X", static_cast<unsigned>(record->activate.options));
        std::string line = code + " options=" + options;
        if (handedCanvas != nullptr) {
            canvas = handedCanvas;
            // Cleared so that one hand-over serves one activation: after a deactivation, an
            // activation without a new canvas attaches to the window instead.
            handedCanvas = nullptr;
            line += std::string(" window=") + (record->activate.window ? "set" : "none");
            line += " canvas=" + std::to_string(canvas->width) + "x" + std::to_string(canvas->height) +
                    " struct=" + (canvas->structSize == sizeof(VisualHeadlessCanvas) ? "ok" : "wrong-size") +
                    " frameProc=" + (canvas->frameProc ? "set" : "none") +
                    " clockProc=" + (canvas->clockProc ? "set" : "none") + clockReading();
        } else {
            std::string error;
            line += std::string(" window=") + (record->activate.window ? "set" : "none");
            // A failed attach is added to the log line, but the message still returns
            // kVisualNoErr, so a test has to look for the failure in the log.
            if (!FakeWindow::attach(record->activate.window, error)) {
                line += " attach-failed: " + error;
            }
        }
        writeLine(line);
        // Draws at once, so there is a picture before the first pulse or draw message.
        drawFrame();
        return kVisualNoErr;
    }
    case kVisualPluginDeactivateMessage:
        writeLine(code);
        canvas = nullptr;
        FakeWindow::detach();
        return kVisualNoErr;
    case kVisualPluginPulseMessage: {
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        std::string data = "none";
        if (record->pulse.renderData != nullptr) {
            // A host's audio block holds more than this; its first kilobyte is enough to tell zeroes.
            const auto* bytes = static_cast<const uint8_t*>(record->pulse.renderData);
            data = "zeroed";
            for (int i = 0; i < 1024; ++i) {
                // Once a nonzero byte is found the word stays "nonzero", whatever follows.
                data = bytes[i] != 0 ? "nonzero" : data;
            }
        }
        // The line must be written before the assignment below, because the same field brings the
        // host's rate in and carries the plug-in's answer back.
        writeLine(code + " data=" + data + " position=" + std::to_string(record->pulse.currentPositionInMS) +
                  " rate=" + std::to_string(record->pulse.newPulseRateInHz) + clockReading());
        const char* rate = std::getenv(FakePlugin::kPulseRateVariable);
        // An unset or empty variable asks for 30 pulses a second. Text that does not start with a
        // number gives 0, as atoi does.
        record->pulse.newPulseRateInHz = rate && *rate ? static_cast<uint32_t>(std::atoi(rate)) : 30u;
        drawFrame();
        return kVisualNoErr;
    }
    case kVisualPluginDrawMessage:
        writeLine(code + clockReading());
        drawFrame();
        return kVisualNoErr;
    case kVisualPluginFrameChangedMessage:
        // The size is read from the host's own structure at this moment, so it shows what the host
        // has set there by the time of the message.
        writeLine(canvas ? code + " canvas=" + std::to_string(canvas->width) + "x" +
                               std::to_string(canvas->height)
                         : code);
        return kVisualNoErr;
    case kVisualPluginPlayMessage:
    case kVisualPluginChangeTrackMessage:
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        writeLine(code + playFields(record->play));
        logLyrics();
        // Only play asks for cover art; a track change logs the same fields and lyrics without a
        // request. The request's line therefore follows the play and lyrics lines.
        if (message == kVisualPluginPlayMessage) {
            requestCoverArt();
        }
        return kVisualNoErr;
    case kVisualPluginSetPositionMessage:
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        writeLine(code + " " + std::to_string(record->setPosition.positionInMS));
        return kVisualNoErr;
    case kVisualPluginCoverArtMessage: {
        if (record == nullptr) {
            writeLine(code + " record=none");
            return kVisualParamErr;
        }
        const VisualCoverArtRecord& art = record->coverArt;
        char hash[16];
        // Eight hex digits and the terminator fit the 16 characters. Without art the hash prints
        // as 00000000 and the size is not used for reading.
        std::snprintf(hash, sizeof(hash), "%08x",
                      art.coverArt ? fnv1a(static_cast<const uint8_t*>(art.coverArt), art.coverArtSize) : 0u);
        writeLine(code + " data=" + (art.coverArt ? "set" : "none") +
                  " size=" + std::to_string(art.coverArtSize) +
                  " format=" + std::to_string(art.coverArtFormat) + " hash=" + hash);
        return kVisualNoErr;
    }
    case kVisualPluginCleanupMessage:
    case kVisualPluginIdleMessage:
    case kVisualPluginConfigureMessage:
    case kVisualPluginEnableMessage:
    case kVisualPluginDisableMessage:
    case kVisualPluginWindowChangedMessage:
    case kVisualPluginStopMessage:
    case kVisualPluginDisplayChangedMessage:
        // These messages use no field of the record, so a null one is noted in the log and still
        // accepted.
        writeLine(code + (record ? "" : " record=none"));
        return kVisualNoErr;
    case kFakeCloseWindowMessage:
        // Not a protocol message: lets a test close the window the way a user does.
        writeLine(code);
        FakeWindow::requestClose();
        return kVisualNoErr;
    default:
        writeLine(code + " unknown");
        return kVisualUnimplementedErr;
    }
}

// Fills a zeroed record, so fields not set here reach the host as zero, and returns the host's own
// status.
VisualStatus registerVisualizer(PluginInitRecord* init) {
    HostMessageRecord record;
    std::memset(&record, 0, sizeof(record));
    record.majorVersion = kHostRegisterMajorVersion;
    record.minorVersion = kHostRegisterMinorVersion;
    record.messageInfoSize = sizeof(record);
    VisualRegistrationRecord& registration = record.u.registration;
    const char name[] = "Fake";
    // The count comes first and excludes the terminator: 4 for "Fake", whose letters go to units 1
    // to 4.
    registration.name.units[0] = 4;
    for (int i = 0; i < 4; ++i) {
        registration.name.units[i + 1] = static_cast<VisualUniChar>(name[i]);
    }
    registration.options = kVisualRegistrationOptions;
    registration.creator = kVisualCreatorCode;
    registration.handler = &handler;
    registration.timeBetweenDataInMS = 5;
    registration.minWidth = 64;
    registration.minHeight = 64;
    // Uses the callback from this init record, because the one kept in appProc is set only when
    // the visualizer init message arrives.
    const VisualStatus status = init->appProc(init->appCookie, kHostRegisterVisualPluginMessage, &record);
    writeLine("regv -> " + std::to_string(status));
    return status;
}

} // namespace

// C linkage keeps the exported name unmangled, so a host can look it up by that name.
extern "C" DARARIZUD_EXPORT VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record,
                                                          void*) {
    writeLine("main " + codeText(message));
    switch (message) {
    case kPluginInitMessage:
        // A missing record or callback is refused before registerVisualizer would use them.
        // Otherwise the host's answer to the registration becomes the result of the init.
        return record && record->appProc ? registerVisualizer(record) : kVisualParamErr;
    case kPluginCleanupMessage:
    case kPluginIdleMessage:
    case kPluginPrepareToQuitMessage:
        return kVisualNoErr;
    default:
        return kVisualUnimplementedErr;
    }
}
