#include "VisualMainAction.h"

#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualLyricsReader.h"
#include "Tools/VisualString.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualGraphics.h"
#include "VisualMain.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualSharedStore.h"
#include "VisualStageControl.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualMainAction";
constexpr uint32_t kPositionJumpInMS = 5000;
constexpr uint32_t kPauseRemainingTimeInMS = 2000;

bool renderGuard = false;
bool audioGuard = false;
std::atomic<bool> lyricsReaderBusy{false};
uint32_t lastPositionInMS = 0;

VisualIdentifier& lastTrackIdentity() {
    static VisualIdentifier identity;
    return identity;
}

void postKey(VisualNotificationKey key) { VisualNotification::postKey(key); }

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

bool VisualMainAction::lyricsReaderIsBusy() { return lyricsReaderBusy.load(); }

void VisualMainAction::forgetLyricsReader() { lyricsReaderBusy = false; }

void VisualMainAction::renderAction() {
    if (renderGuard) {
        VisualErrorHandling::writeLogFormat("Warn: Dropping frame in file: %s (line: %d) [%s])", kSourcePath, 303,
                                            "Vavavo::VisualMainAction::renderAction");
        return;
    }
    renderGuard = true;

    VisualThreadingManager::reapFinishedThreads();
    VisualGraphics* graphics = VisualGraphics::getInstance();
    graphics->setCurrentContext();
    graphics->clearCanvas();
    VisualStageControl::checkForFadeOutEvent();
    VisualNotificationQueue::moveIncoming();
    while (VisualNotificationQueue::size() != 0) {
        VisualNotification notification = VisualNotificationQueue::pop();
        handleNotification(notification);
    }

    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    const AudioPlayState state = playerState->getAudioPlayState();
    if (state == kAudioPlayStarted &&
        static_cast<int64_t>(playerState->getElapsedAudioPlayStartTime()) >
            VisualPreferences::getValue(kFadeInTimeOnPlayInMS)) {
        playerState->setAudioPlayState(kAudioIsPlaying);
    } else if (state == kAudioPlayResumed &&
               static_cast<int64_t>(playerState->getElapsedAudioPlayStartTime()) >
                   VisualPreferences::getValue(kFadeInTimeOnResumeInMS)) {
        playerState->setAudioPlayState(kAudioIsPlaying);
    }

    VisualStageControl::doEnsembleShow(*playerState);
    graphics->finishFrame();
    renderGuard = false;
}

void VisualMainAction::handleNotification(VisualNotification& notification) {
    const VisualNotificationKey key = notification.getKey();
    switch (key) {
    case kLyricsAreAvailableInMetadataMsg:
        handleLyricsAvailable();
        break;
    case kStringWithIdentifierLoadedAndCreatedMsg:
        // The version information is the only string this pass looks at itself; it is fetched by
        // the update check, which announces nothing yet.
        if (notification.getIdentifier() != updateInfoIdentifier()) {
            VisualStageControl::dispatchNotification(notification);
        }
        break;
    case kLoadingEncodedImageDataCompletedMsg:
    case kImageWithIdentifierLoadedAndCreatedMsg:
    case kStyledStringMsg:
        // Posted only by images and styled strings, which hand their payloads over themselves.
        break;
    case kAudioDataMsg:
    case kImageWriteToPNGFileMsg:
    case kImageWriteToPNGFileAndDeleteMsg:
    case kLyricsAreWrittenIntoTempFileMsg:
        break;
    case kNoNotificationKey:
    case kGetTrackInfoStringStyleMsg:
    case kGetTrackLyricsStringStyleMsg:
    case kToggleShowProcessMonitorMsg:
    case kToggleProcessMonitorAudioInfoMsg: {
        char name[VisualNotification::kKeyNameBufferSize];
        VisualNotification::convertNotificationKeyToString(key, name);
        VisualErrorHandling::writeLogFormat("Unhandled VisualNotificationKey %s in file: %s (line: %d) [%s])", name,
                                            kSourcePath, 527, "Vavavo::VisualMainAction::renderAction");
        break;
    }
    default:
        if (static_cast<int32_t>(key) > kNurbsPolygonMsg || static_cast<int32_t>(key) < 0) {
            char name[VisualNotification::kKeyNameBufferSize];
            VisualNotification::convertNotificationKeyToString(key, name);
            VisualErrorHandling::writeLogFormat("Unhandled VisualNotificationKey %s in file: %s (line: %d) [%s])",
                                                name, kSourcePath, 527, "Vavavo::VisualMainAction::renderAction");
        } else {
            VisualStageControl::dispatchNotification(notification);
        }
        break;
    }
}

void VisualMainAction::handleLyricsAvailable() {
    VisualString lyrics = VisualSharedStore::getLyricsOfCurrentTrack();
    if (isMissingValue(lyrics)) {
        lyrics = VisualString("");
    }
    VisualNotification styleRequest;
    styleRequest.setKey(kGetTrackLyricsStringStyleMsg);
    VisualStageControl::dispatchNotification(styleRequest);
    // The lyrics reach their actor as a styled string, which the text renderer provides.
}

void VisualMainAction::postTrackInfoOfCurrentAudioData() {
    const VisualString trackInfo = VisualSharedStore::getTrackInfoText();
    if (trackInfo.isBlank()) {
        return;
    }
    VisualNotification styleRequest;
    styleRequest.setKey(kGetTrackInfoStringStyleMsg);
    VisualStageControl::dispatchNotification(styleRequest);
    // The text reaches the title actor as a styled string, which the text renderer provides.
}

void VisualMainAction::handleAudioPlayStartedEvent(bool trackChanged) {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    const AudioPlayState previous = playerState->getAudioPlayState();
    VisualTiming::resetTimer("trackPlayStart");
    AudioPlayState next;
    if (previous == kAudioIsNotPlaying) {
        next = kAudioPlayStarted;
    } else if (trackChanged) {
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
    postKey(kAudioPlayTrackChangedEvt);
    postTrackInfoOfCurrentAudioData();
    requestAlbumCoverArtworkOfCurrentAudioData();
    if (!postLyricsOfCurrentAudioData()) {
        VisualErrorHandling::writeLogFormat("Err: Failure on postLyricsOfCurrentAudioData in file: %s (line: %d) [%s])",
                                            kSourcePath, 748, "Vavavo::VisualMainAction::handleAudioPlayStartedEvent");
    }
}

void VisualMainAction::handleAudioPlayStoppedEvent() {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    VisualNotificationKey key;
    if (playerState->remainingAudioTimeIsKnown() && playerState->getRemainingAudioTime() > kPauseRemainingTimeInMS) {
        playerState->setAudioPlayState(kAudioPlayPaused);
        key = kAudioPlayPausedEvt;
    } else {
        playerState->setAudioPlayState(kAudioIsNotPlaying);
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
    const uint32_t jump = positionInMS > lastPositionInMS ? positionInMS - lastPositionInMS : lastPositionInMS - positionInMS;
    if (currentTrack == lastTrackIdentity() && jump > kPositionJumpInMS) {
        postKey(kTrackPlayPositionChangedEvt);
    }
    lastTrackIdentity() = currentTrack;
    lastPositionInMS = positionInMS;
}

void VisualMainAction::handleAudioData(uint32_t positionInMS) {
    VisualPlayerState* playerState = VisualPlayerState::getInstance();
    if (playerState->getShowMode() == kErrorState) {
        return;
    }
    if (!audioGuard) {
        audioGuard = true;
        handleTrackPlayPositionChange(positionInMS);
        audioGuard = false;
    }
    if (playerState->isShowing()) {
        renderAction();
    }
}

void VisualMainAction::handleCoverArtData(const void*, uint32_t, uint32_t) {
    // The bytes become an image, decoded in the render pass, once images exist.
}

void VisualMainAction::requestAlbumCoverArtworkOfCurrentAudioData() {
    const VisualStatus status = VisualMain::requestCoverArtFromHost();
    if (status != kVisualNoErr) {
        VisualErrorHandling::writeLogFormat("Warn: Album cover artwork request failed: %d, %s (line: %d) [%s])",
                                            static_cast<int>(status), kSourcePath, 957,
                                            "Vavavo::VisualMainAction::requestAlbumCoverArtworkOfCurrentAudioData");
    }
}

bool VisualMainAction::postLyricsOfCurrentAudioData() {
    if (lyricsReaderBusy.load()) {
        return false;
    }
    // Marked busy before the thread runs, so that a second request cannot start a second reader.
    lyricsReaderBusy = true;
    if (!VisualThreadingManager::createThread(&VisualMainAction::lyricsReader, nullptr, nullptr)) {
        lyricsReaderBusy = false;
        return false;
    }
    return true;
}

void VisualMainAction::lyricsReader(void*) {
    const VisualString lyrics = VisualLyricsReader::readLyricsOfCurrentTrack();
    VisualSharedStore::setLyricsOfCurrentTrack(lyrics);
    VisualNotification::postKey(kLyricsAreAvailableInMetadataMsg);
    lyricsReaderBusy = false;
}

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
    postTrackInfoOfCurrentAudioData();
    requestAlbumCoverArtworkOfCurrentAudioData();
    return postLyricsOfCurrentAudioData();
}

void VisualMainAction::cleanupGraphics() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    graphics->cleanupContext();
    VisualStageControl::dispose();
    VisualNotificationQueue::dispose();
    graphics->terminateGdiplus();
    VisualGraphics::dispose();
}

void VisualMainAction::handleCanvasReshape() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    graphics->updateCanvasSize();
    graphics->setCurrentContext();
    graphics->setViewportToCanvas();
    graphics->clearCanvas();
    postKey(kCanvasReshapeEvt);
}

} // namespace Vavavo
