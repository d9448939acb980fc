#pragma once

#include "VisualNotificationKey.h"
#include "VisualObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vavavo {

class VisualActor;

/// An announcement: a key, an identity and up to three payloads. The data bytes and the object are
/// owned (a private copy and a clone); the pointer is borrowed, except for the keys whose receiver
/// is documented to delete what it points to. Copies are deep for data and object, shallow for the
/// pointer, and keep the identity. One thread at a time uses an instance; threads meet only in post.
class VisualNotification : public VisualObject {
public:
    /// Size of the buffer that convertNotificationKeyToString writes; every name fits.
    static constexpr size_t kKeyNameBufferSize = 64;

    /// Key kNoNotificationKey, a fresh identity, no payload.
    VisualNotification();
    /// Key kNoNotificationKey, the given identity, no payload.
    explicit VisualNotification(const VisualIdentifier& identifier);
    VisualNotification(const VisualNotification& other);
    /// Takes the payloads of other, which is left without any.
    VisualNotification(VisualNotification&& other);
    VisualNotification& operator=(const VisualNotification& other);
    VisualNotification& operator=(VisualNotification&& other);
    /// Frees the data and deletes the object, never what the pointer points to.
    ~VisualNotification() override;

    VisualObject* clone() const override;

    void setKey(VisualNotificationKey key) { notificationKey = key; }
    VisualNotificationKey getKey() const { return notificationKey; }

    /// Replaces the data with a copy of count bytes (count 0: an empty buffer). Bytes missing for a
    /// count above 0 are refused with a log line and the data held so far stays.
    void setData(const void* bytes, uint32_t count);
    /// The data or null; size receives the number of bytes.
    const void* getData(uint32_t& size) const;

    /// Replaces the object with a clone of object; the one held so far is deleted.
    void setObject(const VisualObject& object);
    /// The held object or null; the notification keeps it.
    VisualObject* getObject() { return heldObject.get(); }
    const VisualObject* getObject() const { return heldObject.get(); }

    void setPointer(void* pointer) { borrowedPointer = pointer; }
    void* getPointer() const { return borrowedPointer; }

    /// Appends a copy to the notification queue; this instance stays the caller's. Any thread.
    void post() const;
    /// Posts a notification that carries only key. Any thread.
    static void postKey(VisualNotificationKey key);
    /// Lets actor hear key from now on; actors call it from their init. Drawing thread only.
    static void registerObserver(VisualActor* actor, VisualNotificationKey key);
    /// Writes the name of key, or "unknownNotificationKey<value>" for a value outside the list.
    static void convertNotificationKeyToString(VisualNotificationKey key, char (&buffer)[kKeyNameBufferSize]);

private:
    VisualNotificationKey notificationKey = kNoNotificationKey;
    std::unique_ptr<uint8_t[]> data;
    uint32_t dataSize = 0;
    std::unique_ptr<VisualObject> heldObject;
    void* borrowedPointer = nullptr;
};

} // namespace Vavavo
