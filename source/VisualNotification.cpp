/*
 * Carries one message: a key, an optional identity and up to three payloads, namely a copied byte
 * buffer, a cloned object and a borrowed raw pointer. The notification owns the first two and
 * copies or moves them along with itself, while of the pointer it passes on only the address.
 * Senders fill one in and post it to the queue; postKey is the short way for events without a
 * payload. Key names for the log come from a table that must stay in step with the key values.
 */
#include "VisualNotification.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualNotificationQueue.h"
#include "VisualStageControl.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualNotification";

// Indexed by key value; the log and the tests read these names.
constexpr const char* kKeyNames[] = {
    "kNoNotificationKey",
    "kAudioPlayTrackChangedEvt",
    "kAudioPlayStartedEvt",
    "kAudioPlayStoppedEvt",
    "kAudioPlayPausedEvt",
    "kAudioPlayResumedEvt",
    "kAudioPlayReachedFadeOutTimeEvt",
    "kTrackPlayPositionChangedEvt",
    "kAudioDataMsg",
    "kCanvasReshapeEvt",
    "kBeatImpulseEvt",
    "kTrackInfoImageMsg",
    "kTrackLyricsStringMsg",
    "kTrackLyricsImageMsg",
    "kLoadingEncodedImageDataCompletedMsg",
    "kImageHistogramCompletedMsg",
    "kImageWithIdentifierLoadedAndCreatedMsg",
    "kImageWriteToPNGFileMsg",
    "kImageWriteToPNGFileAndDeleteMsg",
    "kGetTrackInfoStringStyleMsg",
    "kGetTrackLyricsStringStyleMsg",
    "kStyledStringMsg",
    "kStringWithIdentifierLoadedAndCreatedMsg",
    "kLyricsAreWrittenIntoTempFileMsg",
    "kLyricsAreAvailableInMetadataMsg",
    "kTrackInfoTextureChangedMsg",
    "kToggleShowProcessMonitorMsg",
    "kToggleProcessMonitorAudioInfoMsg",
    "kShowTrackInfoMsg",
    "kNoShowTrackInfoMsg",
    "kShowLyricsMsg",
    "kNoShowLyricsMsg",
    "kChangeLyricsAlignmentMsg",
    "kLyricsTextureChangedMsg",
    "kShowCoverArtMsg",
    "kNoShowCoverArtMsg",
    "kReflectCoverArtMsg",
    "kNoReflectCoverArtMsg",
    "kCoverArtEffectMsg",
    "kChangeColorOfTrackInfoStringMsg",
    "kChangeTypographyOfTrackInfoStringMsg",
    "kChangeColorOfLyricsStringMsg",
    "kChangeTypographyOfLyricsStringMsg",
    "kNurbsFillMsg",
    "kNurbsPolygonMsg",
};
// Catches a key added without a name, but not two names in the wrong order.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == kNotificationKeyCount, "one name per key");

std::unique_ptr<uint8_t[]> copyBytes(const void* bytes, uint32_t count) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[count]);
    // A count of 0 gives an empty but non-null buffer. The check keeps memcpy from being called
    // with a null source, which is undefined even for zero bytes.
    if (count > 0) {
        std::memcpy(copy.get(), bytes, count);
    }
    return copy;
}

} // namespace

VisualNotification::VisualNotification() = default;

VisualNotification::VisualNotification(const VisualIdentifier& identifier) : VisualObject(identifier) {}

// Bytes and object are duplicated, so both notifications can be changed and destroyed
// independently. The borrowed pointer then exists twice for one target, and only one receiver may
// delete that target.
VisualNotification::VisualNotification(const VisualNotification& other)
    : VisualObject(other), notificationKey(other.notificationKey),
      data(other.data ? copyBytes(other.data.get(), other.dataSize) : nullptr), dataSize(other.dataSize),
      heldObject(other.heldObject ? other.heldObject->clone() : nullptr),
      borrowedPointer(other.borrowedPointer) {}

// The base has no move of its own: only the identity is copied, the payloads change hands.
VisualNotification::VisualNotification(VisualNotification&& other)
    : VisualObject(other), notificationKey(other.notificationKey), data(std::move(other.data)),
      dataSize(other.dataSize), heldObject(std::move(other.heldObject)),
      borrowedPointer(other.borrowedPointer) {
    // The moved-from buffer is null by now, so its size has to be 0 as well, or getData would
    // report bytes that are not there. Clearing the pointer leaves a single holder.
    other.dataSize = 0;
    other.borrowedPointer = nullptr;
}

VisualNotification& VisualNotification::operator=(const VisualNotification& other) {
    if (this == &other) {
        return *this;
    }
    // Copies first, so that a failed copy leaves this notification as it was.
    std::unique_ptr<uint8_t[]> dataCopy = other.data ? copyBytes(other.data.get(), other.dataSize) : nullptr;
    std::unique_ptr<VisualObject> objectCopy(other.heldObject ? other.heldObject->clone() : nullptr);
    // From here on the copies are ready and only need to be moved into place.
    VisualObject::operator=(other);
    notificationKey = other.notificationKey;
    data = std::move(dataCopy);
    dataSize = other.dataSize;
    heldObject = std::move(objectCopy);
    borrowedPointer = other.borrowedPointer;
    return *this;
}

VisualNotification& VisualNotification::operator=(VisualNotification&& other) {
    // Without this check a self-move would end with the size and the pointer cleared.
    if (this == &other) {
        return *this;
    }
    VisualObject::operator=(other);
    notificationKey = other.notificationKey;
    data = std::move(other.data);
    dataSize = other.dataSize;
    heldObject = std::move(other.heldObject);
    borrowedPointer = other.borrowedPointer;
    other.dataSize = 0;
    other.borrowedPointer = nullptr;
    return *this;
}

// Frees the buffer and the held object but not the borrowed pointer; a notification discarded with
// an image pointer needs its receiver to delete the image first.
VisualNotification::~VisualNotification() = default;

VisualObject* VisualNotification::clone() const {
    return new VisualNotification(*this);
}

void VisualNotification::setData(const void* bytes, uint32_t count) {
    // Null with a count of 0 is accepted and sets an empty buffer. A rejected call leaves the
    // earlier data in place.
    if (bytes == nullptr && count > 0) {
        VisualErrorHandling::writeLogFormat(
            "Err: setData without bytes for a count of %u in file: %s (line: %d) [%s])", count, kSourcePath,
            __LINE__, "Vavavo::VisualNotification::setData");
        return;
    }
    // The copy is made before the old buffer goes: bytes may point into it.
    data = copyBytes(bytes, count);
    dataSize = count;
}

// The notification keeps ownership: the pointer is valid until the data is set again or the
// notification is assigned to, moved from or destroyed. Without data it is null and the size is 0.
const void* VisualNotification::getData(uint32_t& size) const {
    size = dataSize;
    return data.get();
}

void VisualNotification::setObject(const VisualObject& object) {
    // Cloned before the old object goes: object may be the one held.
    heldObject.reset(object.clone());
}

// Being const, this leaves the sender's payloads in place, so the notification can be used or
// posted again.
void VisualNotification::post() const {
    VisualNotificationQueue::push(*this);
}

void VisualNotification::postKey(VisualNotificationKey key) {
    VisualNotification notification;
    notification.setKey(key);
    // The local is not needed afterwards, so it is moved instead of copied.
    VisualNotificationQueue::push(std::move(notification));
}

void VisualNotification::registerObserver(VisualActor* actor, VisualNotificationKey key) {
    VisualStageControl::registerObserverForNotification(actor, key);
}

void VisualNotification::convertNotificationKeyToString(VisualNotificationKey key,
                                                        char (&buffer)[kKeyNameBufferSize]) {
    // Both bounds are checked because a key may be cast from any number: 9 gives
    // "kCanvasReshapeEvt", while 45 gives "unknownNotificationKey45". snprintf cuts a name that is
    // too long and still terminates it.
    if (key >= 0 && key < kNotificationKeyCount) {
        std::snprintf(buffer, kKeyNameBufferSize, "%s", kKeyNames[key]);
    } else {
        std::snprintf(buffer, kKeyNameBufferSize, "unknownNotificationKey%d", static_cast<int>(key));
    }
}

} // namespace Vavavo
