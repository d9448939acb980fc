/*
 * Joins the show to the host application through messages. The exported entry point answers the
 * host's init message by registering VisualPluginHandler, and the handler then turns each later
 * message into calls on the stage, audio, track and settings classes. The init message given to
 * the handler stores the host's cookie and callback, which later requests to the host go through.
 * An activation draws into a window unless a headless canvas message came before it, and
 * deactivation undoes the hook, graphics and clock that activation set up. Track details are
 * gathered in the shared store and committed in one step, whose result tells whether the track
 * changed.
 */
#include "VisualMain.h"

#include "Actors/UpdateServiceActor.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualPlatformThread.h"
#include "Tools/VisualScopedFlag.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualActor.h"
#include "VisualAudioLab.h"
#include "VisualConfiguration.h"
#include "VisualConfigurationDialog.h"
#include "VisualFontManager.h"
#include "VisualGraphics.h"
#include "VisualMainAction.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "VisualUpdateManager.h"
#include "VisualWindowHook.h"

#include <cstring>
#include <exception>

namespace Vavavo {

namespace {

// The headless canvas whose clock the plug-in follows while it is shown; null for the system clock.
VisualHeadlessCanvas* clockCanvas = nullptr;
// The canvas a host of our own handed over for the next activation; null: the window path.
VisualHeadlessCanvas* handedCanvas = nullptr;

// Adapter between VisualTiming's clock callback and the host's: the cookie registered with the
// clock is the canvas itself, and the host's function gets the canvas's own cookie instead. The
// activation that installs it has already checked clockProc for null, so it is not checked again
// here.
int64_t readHeadlessCanvasClock(void* cookie) {
    auto* canvas = static_cast<VisualHeadlessCanvas*>(cookie);
    return canvas->clockProc(canvas->cookie);
}

// One lock for each of the two variables below; setHostConnection and the getters must use the
// same pairing.
constexpr int kAppProcLock = 10;
constexpr int kAppCookieLock = 11;
constexpr const char* kSourcePath = "..\\..\\source\\VisualMain";

// Both stay null until the handler gets its init message; registration runs before that and passes
// its own cookie and callback.
void* appCookie = nullptr;
HostAppProc appProc = nullptr;

// Sends one message to the host and returns the host's status. Without a callback nothing is sent
// and the answer is kVisualUnimplementedErr, so callers need no null check of their own. A null
// payload leaves the registration part of the record zeroed.
VisualStatus callHost(void* cookie, HostAppProc proc, VisualCode code, uint32_t majorVersion,
                      uint32_t minorVersion, const VisualRegistrationRecord* payload) {
    if (proc == nullptr) {
        return kVisualUnimplementedErr;
    }
    HostMessageRecord record;
    std::memset(&record, 0, sizeof(record));
    record.majorVersion = majorVersion;
    record.minorVersion = minorVersion;
    record.messageInfoSize = sizeof(HostMessageRecord);
    if (payload != nullptr) {
        // Copied by value, so the caller's record is not changed by anything the host writes into
        // the message.
        record.u.registration = *payload;
    }
    return proc(cookie, code, &record);
}

// Messages whose record is read; a host that sends one without it gets an error, not a crash.
bool hasItsRecord(VisualCode message, const VisualPluginMessageInfo* record) {
    // Has to agree with the handler's switch: a message whose case there dereferences record must
    // be listed here, or a null record would be read. Messages that fall to the default are let
    // through with or without one.
    switch (message) {
    case kVisualPluginInitMessage:
    case kVisualPluginActivateMessage:
    case kVisualPluginPulseMessage:
    case kVisualPluginSetPositionMessage:
    case kVisualPluginCoverArtMessage:
    case kVisualPluginHeadlessCanvasMessage:
        return record != nullptr;
    case kVisualPluginPlayMessage:
    case kVisualPluginChangeTrackMessage:
        // takeTrack dereferences trackInfo without a check, so it is demanded here. streamInfo may
        // be null, since isStream tests it.
        return record != nullptr && record->play.trackInfo != nullptr;
    default:
        return true;
    }
}

// Takes the line as a parameter because __LINE__ used in here would name this function, not the
// place where the message was turned away.
void writeMissingRecord(VisualCode message, int line) {
    VisualErrorHandling::writeLogFormat(
        "Err: Message %d arrived without its record in file: %s (line: %d) [%s])", static_cast<int>(message),
        kSourcePath, line, "Vavavo::VisualMain::VisualPluginHandler");
}

} // namespace

// Each lock is released before the other is taken, so no thread ever holds both here and no
// locking order has to be kept.
void VisualMain::setHostConnection(void* cookie, HostAppProc proc) {
    VisualThreadingManager::lock(kAppCookieLock);
    appCookie = cookie;
    VisualThreadingManager::unlock(kAppCookieLock);
    VisualThreadingManager::lock(kAppProcLock);
    appProc = proc;
    VisualThreadingManager::unlock(kAppProcLock);
}

void* VisualMain::getAppCookie() {
    VisualThreadingManager::lock(kAppCookieLock);
    void* cookie = appCookie;
    VisualThreadingManager::unlock(kAppCookieLock);
    return cookie;
}

HostAppProc VisualMain::getAppProc() {
    VisualThreadingManager::lock(kAppProcLock);
    HostAppProc proc = appProc;
    VisualThreadingManager::unlock(kAppProcLock);
    return proc;
}

void VisualMain::fillRegistrationRecord(VisualRegistrationRecord& registration) {
    // Fields not assigned below reach the host as zero, as does the unused tail of the name.
    std::memset(&registration, 0, sizeof(registration));
    registration.options = kVisualRegistrationOptions;
    uint32_t count = 0;
    const uint16_t* showName = VisualConfiguration::getShowNameUTF16(count);
    // The name is a counted string: units[0] holds the length and the text starts at units[1], so
    // one unit is lost to the count. An array of 256 units would take 255 characters, and a name
    // of 300 would be cut to 255.
    const uint32_t maxCount = sizeof(registration.name.units) / sizeof(registration.name.units[0]) - 1;
    if (count > maxCount) {
        count = maxCount;
    }
    registration.name.units[0] = static_cast<VisualUniChar>(count);
    if (showName != nullptr && count > 0) {
        std::memcpy(&registration.name.units[1], showName, count * sizeof(uint16_t));
    }
    registration.version[0] = VisualConfiguration::getMajorVersionBCD();
    registration.version[1] = VisualConfiguration::getMinorVersionBCD();
    registration.version[2] = kVisualReleaseStage;
    registration.version[3] = VisualConfiguration::getRevisionVersion();
    registration.handler = &VisualMain::VisualPluginHandler;
    registration.refCon = nullptr;
    registration.creator = kVisualCreatorCode;
    registration.timeBetweenDataInMS = 5;
    registration.numWaveformChannels = 2;
    registration.numSpectrumChannels = 2;
    registration.minWidth = 64;
    registration.minHeight = 64;
    registration.maxWidth = 0;
    registration.maxHeight = 0;
}

// Uses the cookie and callback it is given, not the stored ones, because the host connection is
// stored only when the handler's init message arrives, after registration. The handler address in
// the record is what brings that message here.
VisualStatus VisualMain::registerWithHost(void* cookie, HostAppProc proc) {
    VisualRegistrationRecord registration;
    fillRegistrationRecord(registration);
    return callHost(cookie, proc, kHostRegisterVisualPluginMessage, kHostRegisterMajorVersion,
                    kHostRegisterMinorVersion, &registration);
}

// Sends a bare request without a payload. Before the init message has stored a callback it returns
// kVisualUnimplementedErr.
VisualStatus VisualMain::requestCoverArtFromHost() {
    return callHost(getAppCookie(), getAppProc(), kHostRequestCoverArtMessage, kHostCoverArtMajorVersion,
                    kHostCoverArtMinorVersion, nullptr);
}

// Full teardown for the cleanup message. Deactivation runs the first, second, third and fourth
// steps too, in the same order; the stores, preferences, player state, fonts, timing and audio
// that follow outlive a deactivation and go only here.
void VisualMain::disposeAll() {
    VisualDownloadQueue::dispose();
    VisualThreadingManager::dispose();
    VisualMainAction::forgetLyricsReader();
    VisualUpdateManager::dispose();
    VisualSharedStore::dispose();
    VisualConfiguration::dispose();
    VisualPreferences::dispose();
    VisualPlayerState::dispose();
    VisualConfigurationDialog::dispose();
    VisualFontManager::dispose();
    VisualTiming::dispose();
    VisualAudioLab::dispose();
}

uint32_t VisualMain::countedLength(const VisualCountedString& string) {
    // The count comes from the host: never let it reach past the 255 characters of the field.
    constexpr uint32_t kCapacity = sizeof(string.units) / sizeof(string.units[0]) - 1;
    // A count of 300 gives 255, a count of 12 gives 12; callers can thus read that many characters
    // from units[1] on without leaving the field.
    return string.units[0] < kCapacity ? string.units[0] : kCapacity;
}

// One non-empty field is enough. A host may pass a stream record with all three empty, which
// counts as an ordinary track. The URL takes part in this test although copyStreamInfo does not
// store it.
bool VisualMain::isStream(const VisualStreamInfo* streamInfo) {
    return streamInfo != nullptr &&
           (countedLength(streamInfo->streamTitle) > 0 || countedLength(streamInfo->streamURL) > 0 ||
            countedLength(streamInfo->streamMessage) > 0);
}

void VisualMain::copyStreamInfo(const VisualStreamInfo& streamInfo) {
    VisualSharedStore::setIncomingStreamTitle(&streamInfo.streamTitle.units[1],
                                              countedLength(streamInfo.streamTitle));
    VisualSharedStore::setIncomingStreamMessage(&streamInfo.streamMessage.units[1],
                                                countedLength(streamInfo.streamMessage));
    // A stream has no length of its own; copyTrackInfo leaves this 0 in place because it skips the
    // total time for streams.
    VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(0);
}

bool VisualMain::copyTrackInfo(const VisualTrackInfo& trackInfo, bool stream) {
    VisualSharedStore::setIncomingName(&trackInfo.name.units[1], countedLength(trackInfo.name));
    VisualSharedStore::setIncomingArtist(&trackInfo.artist.units[1], countedLength(trackInfo.artist));
    VisualSharedStore::setIncomingAlbum(&trackInfo.album.units[1], countedLength(trackInfo.album));
    VisualSharedStore::setIncomingIsStream(stream);
    // Must follow all the setters, those of copyStreamInfo included: what is set after the commit
    // would not be part of this track. The result is passed up as "the track changed".
    const bool changed = VisualSharedStore::commitIncoming();
    if (!stream && trackInfo.totalTimeInMS > 0) {
        VisualAudioLab::getInstance()->setTotalTimeOfCurrentTrack(trackInfo.totalTimeInMS);
    }
    return changed;
}

// Reads one play or change-track record into the shared store and returns whether the track
// changed. Needs play.trackInfo to be non-null, which hasItsRecord has checked.
bool VisualMain::takeTrack(const VisualPlayRecord& play) {
    // An ordinary track sets no stream title or message, so without this the texts of an earlier
    // stream could be committed with it.
    VisualSharedStore::clearIncoming();
    const bool stream = isStream(play.streamInfo);
    if (stream) {
        copyStreamInfo(*play.streamInfo);
    }
    return copyTrackInfo(*play.trackInfo, stream);
}

// Starts the show on the canvas already given to VisualGraphics, so the caller must set a window
// or headless canvas first. A failed graphics setup leaves kErrorState, and further activations
// then return at once until deactivateShow resets the mode.
void VisualMain::activateShow(bool fullScreen) {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    if (playerState->getShowMode() == kErrorState) {
        return;
    }
    playerState->setShowMode(fullScreen ? kIsShowingInFullScreen : kIsShowingInWindow);
    VisualMainAction::seedRandomChoices();
    if (VisualMainAction::setupGraphics()) {
        VisualUpdateManager::checkForUpdate();
    } else {
        playerState->setShowMode(kErrorState);
    }
    // Asked again because the setup above may have ended in kErrorState. The first frame is drawn
    // here, without waiting for a pulse.
    if (playerState->isShowing()) {
        if (!VisualWindowHook::isInstalled()) {
            VisualWindowHook::install(VisualGraphics::getInstance()->getCanvasWindow(),
                                      &VisualMain::handleKeyPress);
        }
        VisualMainAction::renderAction();
    }
}

// Also called by an activation that finds a show running. It leaves handedCanvas alone, so a
// canvas handed over for that new activation survives the call.
void VisualMain::deactivateShow() {
    VisualWindowHook::remove();
    VisualPlayerState::getInstance()->setShowMode(kIsNotShowing);
    VisualMainAction::cleanupGraphics();
    VisualMainAction::setSettlesWorkEachPass(false);
    // The clock callback reads through the canvas pointer, so it must not stay installed once the
    // show that used the canvas has ended.
    if (clockCanvas != nullptr) {
        clockCanvas = nullptr;
        VisualTiming::setExternalClock(nullptr, nullptr);
    }
}

bool VisualMain::handleKeyPress(uint32_t character) {
    if (!VisualPlayerState::getInstance()->isShowing()) {
        return false;
    }
    const bool download = character == 'D' || character == 'd';
    const bool info = character == 'I' || character == 'i';
    if (!download && !info) {
        return false;
    }
    // The cast gives null both when there is no such actor and when the actor is of another type.
    auto* notice = dynamic_cast<UpdateServiceActor*>(VisualStageControl::getActorByName("UPDATESERVICE"));
    if (notice == nullptr || notice->getState() != kVisActOn) {
        return false;
    }
    if (download) {
        VisualUpdateManager::openDownloadPage();
    } else {
        VisualUpdateManager::openInfoPage();
    }
    return true;
}

// Handles every message in the same order: bring the time up to date, deal with waiting keys,
// apply settings changes, check the record, then act. The first steps run even for a message that
// is then refused. Exceptions end here and become kVisualUnimplementedErr; those derived from
// std::exception are logged as well.
VisualStatus VisualMain::VisualPluginHandler(VisualCode message, VisualPluginMessageInfo* record, void*) {
    VisualStatus status = kVisualNoErr;
    try {
        VisualTiming::update();
        VisualWindowHook::processPendingKeys();
        // Changes from the settings window are applied on this thread, before the message is.
        VisualConfigurationDialog::poll();
        if (!hasItsRecord(message, record)) {
            writeMissingRecord(message, __LINE__);
            return kVisualParamErr;
        }
        switch (message) {
        case kVisualPluginInitMessage:
            setHostConnection(record->init.appCookie, record->init.appProc);
            VisualPreferences::setDefaultValues();
            record->init.refCon = nullptr;
            break;
        case kVisualPluginCleanupMessage:
            handedCanvas = nullptr;
            disposeAll();
            break;
        case kVisualPluginEnableMessage:
        case kVisualPluginDisableMessage:
        case kVisualPluginIdleMessage:
            break;
        case kVisualPluginConfigureMessage:
            VisualConfigurationDialog::show();
            break;
        case kVisualPluginHeadlessCanvasMessage:
            // Only the pointer is kept, so the canvas must stay valid until the next activation,
            // and until deactivation if its clock is used.
            handedCanvas = record->headlessCanvas.canvas;
            break;
        case kVisualPluginActivateMessage: {
            // A show that runs already ends first: its stage and textures belong to the rendering
            // context the new activation replaces, and would be drawn and read back in the new one.
            if (VisualPlayerState::getInstance()->isShowing()) {
                deactivateShow();
            }
            // Only a canvas handed over just before makes this an off-screen activation: a media
            // player may set any option bit but the first, and its handle is always a window.
            VisualHeadlessCanvas* canvas = handedCanvas;
            // Good for one activation: the next one takes the window path unless another canvas is
            // handed over first.
            handedCanvas = nullptr;
            if (canvas != nullptr) {
                // Refuses (and logs) a record of an unknown size, whose fields are not read here either.
                VisualGraphics::getInstance()->setCanvasHeadless(canvas);
                // Guards the reads of clockProc and options below; a larger record passes, since
                // the fields known here are still present in it.
                const bool known = canvas->structSize >= sizeof(VisualHeadlessCanvas);
                // A host that draws off screen may run faster or slower than real time; the show
                // then follows the host's clock.
                if (known && canvas->clockProc != nullptr) {
                    clockCanvas = canvas;
                    VisualTiming::setExternalClock(&readHeadlessCanvasClock, canvas);
                    // The update at the top of the handler read the previous clock; without this
                    // one the show would start on a time from the wrong clock.
                    VisualTiming::update();
                }
                VisualMainAction::setSettlesWorkEachPass(
                    known && (canvas->options & kVisualHeadlessSettledWorkOption) != 0);
            } else {
                VisualGraphics::getInstance()->setCanvasWindow(record->activate.window);
            }
            activateShow((record->activate.options & kVisualFullScreenOption) != 0);
            break;
        }
        case kVisualPluginWindowChangedMessage:
            VisualMainAction::handleCanvasReshape();
            if (VisualPlayerState::getInstance()->isShowing()) {
                VisualMainAction::renderAction();
            }
            break;
        case kVisualPluginDeactivateMessage:
            deactivateShow();
            // Settings, track details and player state are kept, so that the show can be activated
            // again before cleanup.
            VisualDownloadQueue::dispose();
            VisualThreadingManager::dispose();
            VisualMainAction::forgetLyricsReader();
            VisualUpdateManager::dispose();
            break;
        case kVisualPluginFrameChangedMessage:
            VisualMainAction::handleCanvasReshape();
            break;
        case kVisualPluginPulseMessage:
            if (record->pulse.renderData != nullptr) {
                // The pass below draws this pass's frame again.
                const VisualScopedFlag redrawn(VisualGraphics::getInstance()->nextFrameRedrawnFlag());
                // The flag is scoped to this block, so it covers the audio step but not the
                // renderAction below. A pulse without render data skips the block and still draws
                // a frame.
                VisualMainAction::handleAudioData(record->pulse.currentPositionInMS);
            }
            VisualMainAction::renderAction();
            // An answer to the host, written into the host's own record.
            record->pulse.newPulseRateInHz = kVisualPulseRateHz;
            break;
        case kVisualPluginDrawMessage:
            VisualMainAction::renderAction();
            break;
        case kVisualPluginDisplayChangedMessage:
            status = kVisualUnimplementedErr;
            break;
        case kVisualPluginPlayMessage:
        case kVisualPluginChangeTrackMessage: {
            const bool changed = takeTrack(record->play);
            // A play message always counts as a start and passes on whether the track differs; a
            // change-track message counts only if it does, so repeated identical details do not
            // start the track again.
            if (message == kVisualPluginPlayMessage) {
                VisualMainAction::handleAudioPlayStartedEvent(changed);
            } else if (changed) {
                VisualMainAction::handleAudioPlayStartedEvent(true);
            }
            break;
        }
        case kVisualPluginSetPositionMessage:
            VisualMainAction::handleTrackPlayPositionChange(record->setPosition.positionInMS);
            break;
        case kVisualPluginStopMessage:
            VisualMainAction::handleAudioPlayStoppedEvent();
            break;
        case kVisualPluginCoverArtMessage:
            // A message without picture data is accepted and ignored, and the status stays
            // kVisualNoErr.
            if (record->coverArt.coverArt != nullptr) {
                VisualMainAction::handleCoverArtData(record->coverArt.coverArt, record->coverArt.coverArtSize,
                                                     record->coverArt.coverArtFormat);
            }
            break;
        default:
            VisualErrorHandling::writeLogFormat("Err: Unhandled message %d in file: %s (line: %d) [%s])",
                                                static_cast<int>(message), kSourcePath, 526,
                                                "Vavavo::VisualMain::VisualPluginHandler");
            status = kVisualUnimplementedErr;
            break;
        }
    } catch (const std::exception& exception) {
        VisualErrorHandling::writeLogFormat("Err: %s in file: %s (line: %d) [%s])", exception.what(),
                                            kSourcePath, __LINE__, "Vavavo::VisualMain::VisualPluginHandler");
        status = kVisualUnimplementedErr;
    } catch (...) {
        status = kVisualUnimplementedErr;
    }
    return status;
}

} // namespace Vavavo

// The entry point the host finds by name, hence the C linkage. It deals only with the life of the
// library; messages for the show go to the handler registered here.
extern "C" DARARIZUD_EXPORT VisualStatus iTunesPluginMain(VisualCode message, PluginInitRecord* record,
                                                          void*) {
    try {
        switch (message) {
        case kPluginInitMessage:
            if (record == nullptr) {
                Vavavo::VisualErrorHandling::writeLogFormat(
                    "Err: Message %d arrived without its record in file: %s (line: %d) [%s])",
                    static_cast<int>(message), "..\\..\\source\\VisualMain", __LINE__, "iTunesPluginMain");
                return kVisualParamErr;
            }
            // The host's answer to the registration becomes the status of the init message.
            return Vavavo::VisualMain::registerWithHost(record->appCookie, record->appProc);
        case kPluginCleanupMessage:
            // The host is done with the plug-in; it unloads it next.
            Vavavo::VisualPlatformThread::releaseCallingThread();
            return kVisualNoErr;
        case kPluginIdleMessage:
        case kPluginPrepareToQuitMessage:
            return kVisualNoErr;
        default:
            return kVisualUnimplementedErr;
        }
    } catch (...) {
        // Nothing may leave the library by exception.
        return kVisualUnimplementedErr;
    }
}
