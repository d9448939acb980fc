/*
 * Keeps the metadata of one track so that several threads can read and write it. Every copy,
 * comparison, getter and setter holds a RecordLock while it touches the fields, and getters return
 * copies made under that lock. The lock belongs to no single record, so work on two records at
 * once needs just one acquisition.
 */
#include "VisualTrackRecord.h"

#include "Tools/VisualThreadingManager.h"

namespace Vavavo {

namespace {

constexpr int kTrackRecordLock = 16;

// Holds lock 16 for the lifetime of a field access (recursive, so comparisons may nest).
class RecordLock {
public:
    RecordLock() { VisualThreadingManager::lock(kTrackRecordLock); }
    ~RecordLock() { VisualThreadingManager::unlock(kTrackRecordLock); }
    // A copied guard would unlock twice for one lock.
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
};

} // namespace

// The assignment takes the lock again inside this one, which works only because the lock is
// recursive.
VisualTrackRecord::VisualTrackRecord(const VisualTrackRecord& other) {
    RecordLock guard;
    *this = other;
}

VisualTrackRecord& VisualTrackRecord::operator=(const VisualTrackRecord& other) {
    if (this == &other) {
        return *this;
    }
    // Held over all fields, so no other thread sees a mix of two tracks. The identity is copied
    // too: the copy stands for the same track occurrence.
    RecordLock guard;
    stream = other.stream;
    name = other.name;
    artist = other.artist;
    album = other.album;
    lyrics = other.lyrics;
    streamTitle = other.streamTitle;
    streamMessage = other.streamMessage;
    identity = other.identity;
    return *this;
}

void VisualTrackRecord::clear() {
    RecordLock guard;
    stream = false;
    name = VisualString();
    artist = VisualString();
    album = VisualString();
    lyrics = VisualString();
    streamTitle = VisualString();
    streamMessage = VisualString();
    identity = VisualIdentifier();
}

// Lyrics that arrive later do not make a record differ from an earlier copy of itself.
bool VisualTrackRecord::operator==(const VisualTrackRecord& other) const {
    RecordLock guard;
    return stream == other.stream && name == other.name && artist == other.artist && album == other.album &&
           streamTitle == other.streamTitle;
}

bool VisualTrackRecord::isStream() const {
    RecordLock guard;
    return stream;
}

// The returned copy is built before the guard unlocks; a reference would be read without the lock.
VisualString VisualTrackRecord::getName() const {
    RecordLock guard;
    return name;
}

VisualString VisualTrackRecord::getArtist() const {
    RecordLock guard;
    return artist;
}

VisualString VisualTrackRecord::getAlbum() const {
    RecordLock guard;
    return album;
}

VisualString VisualTrackRecord::getLyrics() const {
    RecordLock guard;
    return lyrics;
}

VisualString VisualTrackRecord::getStreamTitle() const {
    RecordLock guard;
    return streamTitle;
}

VisualString VisualTrackRecord::getStreamMessage() const {
    RecordLock guard;
    return streamMessage;
}

// Has no setter: the identity changes only by assignment or clear.
VisualIdentifier VisualTrackRecord::getIdentity() const {
    RecordLock guard;
    return identity;
}

// Each setter locks for itself, so a reader may run between two of them. To change several fields
// as one step, fill a separate record and assign it.
void VisualTrackRecord::setIsStream(bool flag) {
    RecordLock guard;
    stream = flag;
}

void VisualTrackRecord::setName(const VisualString& text) {
    RecordLock guard;
    name = text;
}

void VisualTrackRecord::setArtist(const VisualString& text) {
    RecordLock guard;
    artist = text;
}

void VisualTrackRecord::setAlbum(const VisualString& text) {
    RecordLock guard;
    album = text;
}

void VisualTrackRecord::setLyrics(const VisualString& text) {
    RecordLock guard;
    lyrics = text;
}

void VisualTrackRecord::setStreamTitle(const VisualString& text) {
    RecordLock guard;
    streamTitle = text;
}

void VisualTrackRecord::setStreamMessage(const VisualString& text) {
    RecordLock guard;
    streamMessage = text;
}

} // namespace Vavavo
