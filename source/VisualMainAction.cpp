/*
 * Turns host events into player state and queued notifications, and draws the show one frame at a
 * time. The event handlers set the play state and position and post keys, while the producers of
 * track text, cover art and lyrics deliver their results through the same queue. Each render pass
 * drains that queue, settles what belongs here and dispatches the rest to the stage, then draws.
 * Lyrics are read on a worker thread that shares only the atomic reader state, the shared store
 * and the queue with the other code. An activation starts with setupGraphics and ends with
 * cleanupGraphics, whose order of steps matters.
 */
#include "VisualMainAction.h"

#include "Tools/Timing/VisualAnimationRegistry.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualLyricsReader.h"
#include "Tools/VisualRandom.h"
#include "Tools/VisualScopedFlag.h"
#include "Tools/VisualString.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualActor.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualMain.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"
#include "VisualStringStyle.h"
#include "VisualStyledString.h"
#include "VisualUpdateManager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualMainAction";
// A move must exceed this to count as a jump: from 10000 to 15000 is ordinary play, to 15001 is a
// jump.
constexpr uint32_t kPositionJumpInMS = 5000;
// A stop with more than this left counts as a pause; exactly 2000 ms left is already a stop.
constexpr uint32_t kPauseRemainingTimeInMS = 2000;

// A plain bool is enough because passes run on the host thread only; it catches nested calls, not
// parallel ones.
bool renderGuard = false;
bool settlesWorkEachPass = false;
// Longer than a lyrics read may take.
constexpr uint32_t kSettleWaitInMS = 5000;
bool audioGuard = false;
// The lyrics reader: idle, reading, or reading with another read asked for meanwhile (a track that
// changed while the previous track's lyrics were read must not lose its own).
enum LyricsReaderState : int { kReaderIdle = 0, kReaderRunning = 1, kReaderRunningAgain = 2 };
std::atomic<int> lyricsReaderState{kReaderIdle};
// Belongs with lastTrackIdentity: both are written together, and a position is only compared with
// one of the same track.
uint32_t lastPositionInMS = 0;

// Built on the first call, not while the library is being loaded.
VisualIdentifier& lastTrackIdentity() {
    static VisualIdentifier identity;
    return identity;
}

void postKey(VisualNotificationKey key) {
    VisualNotification::postKey(key);
}

// Matches the whole text, with at most one line feed after it, so lyrics that merely contain these
// words are kept.
bool isMissingValue(VisualString& lyrics) {
    const char* text = lyrics.getUTF8();
    return std::strcmp(text, "missing value") == 0 || std::strcmp(text, "missing value\n") == 0;
}

} // namespace

const VisualIdentifier& VisualMainAction::coverArtIdentifier() {
    static const VisualIdentifier identifier;
    return identifier;
}

const VisualIdentifier& VisualMainAction::trackInfoIdentifier() {
    static const VisualIdentifier identifier;
    return identifier;
}

const VisualIdentifier& VisualMainAction::updateInfoIdentifier() {
    static const VisualIdentifier identifier;
    return identifier;
}

// True from the moment a request claims the reader, which is slightly before its thread exists.
bool VisualMainAction::lyricsReaderIsBusy() {
    return lyricsReaderState.load() != kReaderIdle;
}

// Overwrites any state without a check. Were a reader still at work, the next request would start
// a second one beside it.
void VisualMainAction::forgetLyricsReader() {
    lyricsReaderState = kReaderIdle;
}

void VisualMainAction::setSettlesWorkEachPass(bool settles) {
    settlesWorkEachPass = settles;
}

void VisualMainAction::renderAction() {
    if (renderGuard) {
        VisualErrorHandling::writeLogFormat("Warn: Dropping frame in file: %s (line: %d) [%s])", kSourcePath,
                                            303, "Vavavo::VisualMainAction::renderAction");
        return;
    }
    // Cleared however the pass ends: a pass that throws must not drop every frame after it.
    const VisualScopedFlag rendering(renderGuard);

    // The wait comes before the queue is filled and drained, so that what the workers posted is
    // handled in this very frame.
    if (settlesWorkEachPass && !VisualThreadingManager::waitForRunningThreads(kSettleWaitInMS)) {
        VisualErrorHandling::writeLogFormat(
            "Warn: worker threads still run after %u ms; the frame goes on without them", kSettleWaitInMS);
    }
    VisualThreadingManager::reapFinishedThreads();
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // The context has to be current before the clear and everything drawn after it.
    graphics->setCurrentContext();
    graphics->clearCanvas();
    VisualStageControl::checkForFadeOutEvent();
    VisualNotificationQueue::moveIncoming();
    VisualDownloadQueue::processDownloads();
    // The size is read again before every pop, so whatever joins this queue during handling is
    // drained in the same pass.
    while (VisualNotificationQueue::size() != 0) {
        VisualNotification notification = VisualNotificationQueue::pop();
        handleNotification(notification);
    }

    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    const AudioPlayState state = playerState->getAudioPlayState();
    // A fade-in ends once the elapsed time exceeds its preference: with 1000 ms set, 1000 still
    // fades and 1001 is plain playing. Started and resumed have separate times. This runs after
    // the drain and before the drawing, so the stage already sees the new state in this frame.
    if (state == kAudioPlayStarted && static_cast<int64_t>(playerState->getElapsedAudioPlayStartTime()) >
                                          VisualPreferences::getValue(kFadeInTimeOnPlayInMS)) {
        playerState->setAudioPlayState(kAudioIsPlaying);
    } else if (state == kAudioPlayResumed &&
               static_cast<int64_t>(playerState->getElapsedAudioPlayStartTime()) >
                   VisualPreferences::getValue(kFadeInTimeOnResumeInMS)) {
        playerState->setAudioPlayState(kAudioIsPlaying);
    }

    VisualStageControl::doEnsembleShow(*playerState);
    graphics->finishFrame();
}

void VisualMainAction::handleNotification(VisualNotification& notification) {
    const VisualNotificationKey key = notification.getKey();
    switch (key) {
    case kLyricsAreAvailableInMetadataMsg:
        handleLyricsAvailable();
        break;
    case kStringWithIdentifierLoadedAndCreatedMsg:
        // The version record is the only string this pass looks at itself: a newer version switches
        // the update notice on. The string belongs to the update manager.
        if (notification.getIdentifier() == updateInfoIdentifier()) {
            if (VisualUpdateManager::isNewerVersionAvailable()) {
                // The notice actor may be absent from the stage; the newer version then goes
                // unannounced.
                if (VisualActor* notice = VisualStageControl::getActorByName("UPDATESERVICE")) {
                    notice->setState(kVisActOn);
                }
            }
        } else {
            VisualStageControl::dispatchNotification(notification);
        }
        break;
    case kLoadingEncodedImageDataCompletedMsg:
        handleEncodedImageData(notification);
        break;
    case kImageWithIdentifierLoadedAndCreatedMsg:
        VisualStageControl::dispatchNotification(notification);
        // The image ends here, after the dispatch has returned, so a receiver must not keep the
        // pointer beyond its call.
        delete static_cast<VisualImage*>(notification.getPointer());
        break;
    case kStyledStringMsg:
        handleStyledString(notification);
        break;
    // These keys are dropped quietly, with neither a dispatch nor a log line.
    case kAudioDataMsg:
    case kImageWriteToPNGFileMsg:
    case kImageWriteToPNGFileAndDeleteMsg:
    case kLyricsAreWrittenIntoTempFileMsg:
        break;
    // The two style requests are dispatched directly by the producers below, which read the answer
    // at once. One that comes through the queue has nobody waiting for it, so it is logged like
    // the other keys here.
    case kNoNotificationKey:
    case kGetTrackInfoStringStyleMsg:
    case kGetTrackLyricsStringStyleMsg:
    case kToggleShowProcessMonitorMsg:
    case kToggleProcessMonitorAudioInfoMsg: {
        char name[VisualNotification::kKeyNameBufferSize];
        VisualNotification::convertNotificationKeyToString(key, name);
        VisualErrorHandling::writeLogFormat("Unhandled VisualNotificationKey %s in file: %s (line: %d) [%s])",
                                            name, kSourcePath, 527, "Vavavo::VisualMainAction::renderAction");
        break;
    }
    default:
        // The signed casts make a negative key fail the range test; keys from 0 up to and
        // including kNurbsPolygonMsg go to the stage.
        if (static_cast<int32_t>(key) > kNurbsPolygonMsg || static_cast<int32_t>(key) < 0) {
            char name[VisualNotification::kKeyNameBufferSize];
            VisualNotification::convertNotificationKeyToString(key, name);
            VisualErrorHandling::writeLogFormat(
                "Unhandled VisualNotificationKey %s in file: %s (line: %d) [%s])", name, kSourcePath, 527,
                "Vavavo::VisualMainAction::renderAction");
        } else {
            VisualStageControl::dispatchNotification(notification);
        }
        break;
    }
}

void VisualMainAction::handleEncodedImageData(const VisualNotification& notification) {
    auto* image = static_cast<VisualImage*>(notification.getPointer());
    if (image == nullptr) {
        return;
    }
    // Bytes that do not decode end the image's journey, and since no further notification carries
    // it, it must be deleted here.
    if (!image->initWithLoadedEncodedData()) {
        delete image;
        return;
    }
    // The image travels on by pointer; whoever handles key 16 deletes it after the dispatch.
    VisualNotification loaded(notification.getIdentifier());
    loaded.setKey(kImageWithIdentifierLoadedAndCreatedMsg);
    loaded.setPointer(image);
    loaded.post();
}

void VisualMainAction::handleStyledString(const VisualNotification& notification) {
    if (notification.getIdentifier() != trackInfoIdentifier()) {
        return;
    }
    // The cast yields null both for a missing object and for one of another type, so either ends
    // the step without an image.
    const auto* styledString = dynamic_cast<const VisualStyledString*>(notification.getObject());
    if (styledString == nullptr) {
        return;
    }
    VisualStyledString text(*styledString);
    // This image is owned locally and is gone when the function returns. That is why it is handed
    // on as an object, not by pointer like the images of key 16.
    const std::unique_ptr<VisualImage> image = VisualImage::createWithStyledString(text);
    if (!image) {
        return;
    }
    VisualNotification imageNotification(trackInfoIdentifier());
    imageNotification.setKey(kTrackInfoImageMsg);
    imageNotification.setObject(*image);
    imageNotification.post();
}

// Second half of the lyrics path: the reader has stored the text and posted its key, and this runs
// in the render pass on the host thread. If no style comes back, nothing is posted, unlike the
// track information, which goes out without one.
void VisualMainAction::handleLyricsAvailable() {
    VisualString lyrics = VisualSharedStore::getLyricsOfCurrentTrack();
    // The placeholder is kept from appearing as lyrics, but the message is still posted.
    if (isMissingValue(lyrics)) {
        lyrics = VisualString("");
    }
    VisualNotification styleRequest;
    styleRequest.setKey(kGetTrackLyricsStringStyleMsg);
    // The answer is read from this same notification on the next line, so a receiver has to attach
    // its style during the dispatch.
    VisualStageControl::dispatchNotification(styleRequest);
    const auto* style = dynamic_cast<const VisualStringStyle*>(styleRequest.getObject());
    if (style == nullptr) {
        return;
    }
    VisualStyledString styledLyrics;
    styledLyrics.setString(lyrics);
    styledLyrics.setStyle(*style);
    VisualNotification lyricsNotification;
    lyricsNotification.setKey(kTrackLyricsStringMsg);
    lyricsNotification.setObject(styledLyrics);
    lyricsNotification.post();
}

// Equal track text gives an equal seed, which makes headless renders repeatable. Without a
// graphics object the clock is used.
void VisualMainAction::seedRandomChoices() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    if (graphics != nullptr && graphics->getCanvasWindow() == nullptr) {
        VisualString trackInfo = VisualSharedStore::getTrackInfoText();
        VisualRandom::seed(VisualRandom::seedOfText(trackInfo.getUTF8()));
    } else {
        VisualRandom::seed(VisualRandom::seedFromClock());
    }
}

void VisualMainAction::postTrackInfoOfCurrentAudioData() {
    const VisualString trackInfo = VisualSharedStore::getTrackInfoText();
    if (trackInfo.isBlank()) {
        return;
    }
    VisualNotification styleRequest;
    styleRequest.setKey(kGetTrackInfoStringStyleMsg);
    VisualStageControl::dispatchNotification(styleRequest);
    VisualStyledString styledTrackInfo;
    styledTrackInfo.setString(trackInfo);
    if (const auto* style = dynamic_cast<const VisualStringStyle*>(styleRequest.getObject())) {
        styledTrackInfo.setStyle(*style);
    }
    // The identifier is needed: handleStyledString ignores styled strings that do not carry it.
    VisualNotification textNotification(trackInfoIdentifier());
    textNotification.setKey(kStyledStringMsg);
    textNotification.setObject(styledTrackInfo);
    textNotification.post();
}

// Chooses the next state from the previous one. From not playing it is started, whether or not the
// track changed; from any other state it is started for a new track and resumed for the same one.
// So pausing and continuing one song gives resumed, while pausing and picking another gives
// started. The state is kept current even when no show is on; only the posts that follow need a
// show.
void VisualMainAction::handleAudioPlayStartedEvent(bool trackChanged) {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    const AudioPlayState previous = playerState->getAudioPlayState();
    VisualTiming::resetTimer("trackPlayStart");
    AudioPlayState next;
    if (previous == kAudioIsNotPlaying) {
        next = kAudioPlayStarted;
    } else if (trackChanged) {
        // If the shared store already names the new track, the identities differ and this return
        // to 0 does not count as a jump.
        handleTrackPlayPositionChange(0);
        next = kAudioPlayStarted;
    } else {
        next = kAudioPlayResumed;
    }
    playerState->setAudioPlayState(next);
    if (!playerState->isShowing()) {
        return;
    }
    if (next == kAudioPlayResumed) {
        postKey(kAudioPlayResumedEvt);
        return;
    }
    if (!trackChanged) {
        postKey(kAudioPlayStartedEvt);
        return;
    }
    // Seeded before the track change is posted, so that choices made in answer to it draw from the
    // new seed.
    seedRandomChoices();
    postKey(kAudioPlayTrackChangedEvt);
    postTrackInfoOfCurrentAudioData();
    requestAlbumCoverArtworkOfCurrentAudioData();
    // False means the thread could not be created; the track then plays on without newly read
    // lyrics.
    if (!postLyricsOfCurrentAudioData()) {
        VisualErrorHandling::writeLogFormat(
            "Err: Failure on postLyricsOfCurrentAudioData in file: %s (line: %d) [%s])", kSourcePath, 748,
            "Vavavo::VisualMainAction::handleAudioPlayStartedEvent");
    }
}

// Tells a pause from a stop by the time left: with 90000 ms remaining it is a pause and the
// position stays, with 1500 ms or an unknown remainder it is a stop and the position returns to 0.
void VisualMainAction::handleAudioPlayStoppedEvent() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    VisualNotificationKey key;
    if (playerState->remainingAudioTimeIsKnown() &&
        playerState->getRemainingAudioTime() > kPauseRemainingTimeInMS) {
        playerState->setAudioPlayState(kAudioPlayPaused);
        key = kAudioPlayPausedEvt;
    } else {
        playerState->setAudioPlayState(kAudioIsNotPlaying);
        // For an unchanged track stopped at, say, 180000 ms, this reset is itself a jump, so the
        // position event is posted ahead of the stopped event.
        handleTrackPlayPositionChange(0);
        key = kAudioPlayStoppedEvt;
    }
    if (playerState->isShowing()) {
        postKey(key);
    }
}

void VisualMainAction::handleTrackPlayPositionChange(uint32_t positionInMS) {
    VisualPlayerState::getInstance()->setTrackPlayPositionInMS(positionInMS);
    const VisualIdentifier currentTrack = VisualSharedStore::getIdentityOfCurrentTrack();
    // The smaller value is taken from the larger because unsigned subtraction would wrap: going
    // back from 60000 to 10000 gives 50000.
    const uint32_t jump =
        positionInMS > lastPositionInMS ? positionInMS - lastPositionInMS : lastPositionInMS - positionInMS;
    if (currentTrack == lastTrackIdentity() && jump > kPositionJumpInMS) {
        postKey(kTrackPlayPositionChangedEvt);
    }
    // Updated on every call, jump or not, so the steps of ordinary play never add up to one.
    lastTrackIdentity() = currentTrack;
    lastPositionInMS = positionInMS;
}

void VisualMainAction::handleAudioData(uint32_t positionInMS) {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    if (playerState->getShowMode() == kErrorState) {
        return;
    }
    // The guard covers the position update alone and is released before the render. Audio data
    // arriving during a pass can still move the position, while its frame is dropped by
    // renderGuard.
    if (!audioGuard) {
        const VisualScopedFlag handling(audioGuard);
        handleTrackPlayPositionChange(positionInMS);
    }
    if (playerState->isShowing()) {
        renderAction();
    }
}

// The host's format value is ignored.
void VisualMainAction::handleCoverArtData(const void* data, uint32_t size, uint32_t) {
    // Decoded in the next render pass (key 14), which owns the image from then on.
    auto* image = new VisualImage();
    image->addData(data, size);
    image->dataLoadDidEnd(coverArtIdentifier());
}

// Only the status of the request comes back here; a refusal is logged and the show continues.
void VisualMainAction::requestAlbumCoverArtworkOfCurrentAudioData() {
    const VisualStatus status = VisualMain::requestCoverArtFromHost();
    if (status != kVisualNoErr) {
        VisualErrorHandling::writeLogFormat(
            "Warn: Album cover artwork request failed: %d, %s (line: %d) [%s])", static_cast<int>(status),
            kSourcePath, 957, "Vavavo::VisualMainAction::requestAlbumCoverArtworkOfCurrentAudioData");
    }
}

// True means a read is started or already promised, not that lyrics exist. Requests during a read
// collapse into one: three of them lead to a single further read. The weak exchange may fail
// without cause and reloads the state, hence the loop.
bool VisualMainAction::postLyricsOfCurrentAudioData() {
    int state = lyricsReaderState.load();
    while (true) {
        if (state == kReaderIdle) {
            // Marked busy before the thread runs, so that a second request cannot start a second reader.
            if (lyricsReaderState.compare_exchange_weak(state, kReaderRunning)) {
                break;
            }
        } else if (state == kReaderRunning) {
            // The running reader reads once more when it is done.
            if (lyricsReaderState.compare_exchange_weak(state, kReaderRunningAgain)) {
                return true;
            }
        } else {
            return true;
        }
    }
    if (!VisualThreadingManager::createThread(&VisualMainAction::lyricsReader, nullptr, nullptr)) {
        // Without this step back to idle, later requests would wait for a reader that does not
        // exist.
        lyricsReaderState = kReaderIdle;
        return false;
    }
    return true;
}

void VisualMainAction::lyricsReader(void*) {
    int state = kReaderRunning;
    do {
        const VisualString lyrics = VisualLyricsReader::readLyricsOfCurrentTrack();
        // Stored before the key is posted, because handleLyricsAvailable fetches the text from the
        // store.
        VisualSharedStore::setLyricsOfCurrentTrack(lyrics);
        VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
        // A failed exchange overwrites the expected value, so it is set afresh before each one.
        state = kReaderRunning;
        // Fails if another request came in, or if forgetLyricsReader set the state to idle
        // meanwhile. In the latter case the loop condition fails too and the thread ends.
        if (lyricsReaderState.compare_exchange_strong(state, kReaderIdle)) {
            return;
        }
        // Asked again while reading: read the lyrics of what plays now.
        state = kReaderRunningAgain;
    } while (lyricsReaderState.compare_exchange_strong(state, kReaderRunning));
}

// False can mean that the context failed or that the lyrics thread did not start; in the second
// case the context is already in place.
bool VisualMainAction::setupGraphics() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    graphics->initGdiplus();
    if (!graphics->setupContext()) {
        return false;
    }
    graphics->setCurrentContext();
    graphics->setViewportToCanvas();
    graphics->clearCanvas();
    graphics->resetModelViewMatrix();
    // A show may open in the middle of a track, with no track change to trigger these, so title,
    // cover and lyrics are requested here.
    postTrackInfoOfCurrentAudioData();
    requestAlbumCoverArtworkOfCurrentAudioData();
    return postLyricsOfCurrentAudioData();
}

// The order matters: GDI+ expects its objects to be gone before it shuts down, so the stage and
// the pending images go first. The graphics singleton is disposed last because its pointer is used
// until then.
void VisualMainAction::cleanupGraphics() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    graphics->cleanupContext();
    VisualStageControl::dispose();
    VisualAnimationRegistry::dispose();
    discardPendingImages();
    VisualNotificationQueue::dispose();
    graphics->terminateGdiplus();
    VisualGraphics::dispose();
}

void VisualMainAction::discardPendingImages() {
    // Images in flight between two render passes are owned by their notification's receiver; with no
    // pass to come they would be lost. No download is started for them: the show is being taken down.
    VisualNotificationQueue::moveIncoming();
    while (VisualNotificationQueue::size() != 0) {
        VisualNotification notification = VisualNotificationQueue::pop();
        const VisualNotificationKey key = notification.getKey();
        // These two keys carry an image by raw pointer that their handlers would have deleted or
        // passed on; other notifications are simply popped.
        if (key == kLoadingEncodedImageDataCompletedMsg || key == kImageWithIdentifierLoadedAndCreatedMsg) {
            delete static_cast<VisualImage*>(notification.getPointer());
        }
    }
}

void VisualMainAction::handleCanvasReshape() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // The size is refreshed before the viewport is fitted to it, and the context made current
    // before either GL state or canvas is touched.
    graphics->updateCanvasSize();
    graphics->setCurrentContext();
    graphics->setViewportToCanvas();
    graphics->clearCanvas();
    postKey(kCanvasReshapeEvt);
}

} // namespace Vavavo
