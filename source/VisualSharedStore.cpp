/*
 * Holds one shared object through which the host bridge, the actors and the lyrics reader exchange
 * track records and integer values. The bridge clears the incoming record, sets its fields and
 * commits it; a commit that finds a difference copies it into the slot that is not current and
 * makes that slot current. Lyrics are written straight into the current slot. The track getters
 * all work on a copy of the current record.
 */
#include "VisualSharedStore.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualPreferences.h"

#include <atomic>
#include <new>

namespace Vavavo {

namespace {

// Taken around each use of currentIndex; the incoming setters and the integer values do without
// it.
constexpr int kCurrentIndexLock = 17;

// The lyrics reader reaches the store from its own thread.
std::atomic<VisualSharedStore*> theVisualSharedStore{nullptr};

VisualString fromCounted(const uint16_t* units, uint32_t count) {
    // A null pointer gives a default string whatever the count says.
    return units != nullptr ? VisualString(units, static_cast<int32_t>(count)) : VisualString();
}

} // namespace

VisualSharedStore* VisualSharedStore::getInstance() {
    VisualSharedStore* store = theVisualSharedStore.load(std::memory_order_acquire);
    if (store != nullptr) {
        return store;
    }
    auto* created = new (std::nothrow) VisualSharedStore;
    if (created == nullptr) {
        VisualErrorHandling::writeLog("ERR: init VisualSharedStore failed");
        return nullptr;
    }
    // Two first users at once: the first to publish wins, the other's store is dropped.
    if (theVisualSharedStore.compare_exchange_strong(store, created, std::memory_order_acq_rel)) {
        return created;
    }
    delete created;
    // The failed exchange has put the winner's pointer into store, which was null until then.
    return store;
}

void VisualSharedStore::dispose() {
    // Taking the pointer out first makes a second call harmless, as deleting null does nothing,
    // and lets a later getInstance() start a new store. Pointers obtained earlier are dead after
    // this.
    delete theVisualSharedStore.exchange(nullptr, std::memory_order_acq_rel);
}

void VisualSharedStore::setValue(int32_t key, int32_t value) {
    VisualSharedStore* store = getInstance();
    bool set = false;
    for (auto& entry : store->values) {
        if (entry.first == key) {
            entry.second = value;
            set = true;
        }
    }
    if (!set) {
        store->values.emplace_back(key, value);
    }
}

int32_t VisualSharedStore::getValue(int32_t key, bool& found) {
    for (const auto& entry : getInstance()->values) {
        if (entry.first == key) {
            found = true;
            return entry.second;
        }
    }
    // found is what tells a missing key from a stored 0, as both return 0.
    found = false;
    return 0;
}

void VisualSharedStore::clearIncoming() {
    getInstance()->incoming.clear();
}

void VisualSharedStore::setIncomingName(const uint16_t* units, uint32_t count) {
    getInstance()->incoming.setName(fromCounted(units, count));
}

void VisualSharedStore::setIncomingArtist(const uint16_t* units, uint32_t count) {
    getInstance()->incoming.setArtist(fromCounted(units, count));
}

void VisualSharedStore::setIncomingAlbum(const uint16_t* units, uint32_t count) {
    getInstance()->incoming.setAlbum(fromCounted(units, count));
}

void VisualSharedStore::setIncomingStreamTitle(const uint16_t* units, uint32_t count) {
    getInstance()->incoming.setStreamTitle(fromCounted(units, count));
}

void VisualSharedStore::setIncomingStreamMessage(const uint16_t* units, uint32_t count) {
    getInstance()->incoming.setStreamMessage(fromCounted(units, count));
}

void VisualSharedStore::setIncomingIsStream(bool flag) {
    getInstance()->incoming.setIsStream(flag);
}

bool VisualSharedStore::commitIncoming() {
    VisualSharedStore* store = getInstance();
    VisualThreadingManager::lock(kCurrentIndexLock);
    bool changed = false;
    // An equal record leaves both slots alone. The incoming record is not cleared here, so without
    // clearIncoming() fields that are not set again carry over into the next commit.
    if (!(store->committed[store->currentIndex] == store->incoming)) {
        // The index alternates between 0 and 1. It starts at 1, so the first change goes to slot 0
        // and the next to slot 1, while the slot left behind keeps the previous track.
        store->currentIndex = store->currentIndex + 1 < 2 ? store->currentIndex + 1 : 0;
        store->committed[store->currentIndex] = store->incoming;
        changed = true;
    }
    VisualThreadingManager::unlock(kCurrentIndexLock);
    return changed;
}

void VisualSharedStore::setLyricsOfCurrentTrack(const VisualString& text) {
    // Normalising edits the string in place, hence the copy; doing it before the lock keeps the
    // locked part short.
    VisualString normalized(text);
    normalized.normalizeLineBreaks();
    VisualSharedStore* store = getInstance();
    VisualThreadingManager::lock(kCurrentIndexLock);
    store->committed[store->currentIndex].setLyrics(normalized);
    VisualThreadingManager::unlock(kCurrentIndexLock);
}

VisualTrackRecord VisualSharedStore::currentRecordCopy() {
    VisualSharedStore* store = getInstance();
    VisualThreadingManager::lock(kCurrentIndexLock);
    const int32_t index = store->currentIndex;
    VisualThreadingManager::unlock(kCurrentIndexLock);
    return store->committed[index];
}

// This getter and the ones below copy the record anew per call, so two calls can describe
// different tracks if a commit falls between them.
VisualString VisualSharedStore::getNameOfCurrentTrack() {
    return currentRecordCopy().getName();
}
VisualString VisualSharedStore::getArtistOfCurrentTrack() {
    return currentRecordCopy().getArtist();
}
VisualString VisualSharedStore::getLyricsOfCurrentTrack() {
    return currentRecordCopy().getLyrics();
}
VisualIdentifier VisualSharedStore::getIdentityOfCurrentTrack() {
    return currentRecordCopy().getIdentity();
}
bool VisualSharedStore::currentTrackIsStream() {
    return currentRecordCopy().isStream();
}

VisualString VisualSharedStore::getTrackInfoText() {
    const VisualTrackRecord record = currentRecordCopy();
    if (record.isStream()) {
        const VisualString title = record.getStreamTitle();
        if (!title.isBlank()) {
            return title;
        }
        const VisualString message = record.getStreamMessage();
        if (!message.isBlank()) {
            return message;
        }
        return VisualString();
    }
    VisualString text;
    const VisualString artist = record.getArtist();
    if (!artist.isBlank()) {
        text = artist;
    }
    const VisualString name = record.getName();
    if (!name.isBlank()) {
        if (!text.isBlank()) {
            // Artist "A", delimiter " - " and name "B" give "A - B"; with a blank artist the
            // delimiter is skipped and only "B" remains.
            char delimiter[VisualPreferences::kMaxCharValueLength + 1];
            VisualPreferences::getValue(kTrackInfoDisplayItemsDelimiterCharacters, delimiter);
            text = *text.append(VisualString(delimiter));
        }
        text = *text.append(name);
    }
    return text;
}

} // namespace Vavavo
