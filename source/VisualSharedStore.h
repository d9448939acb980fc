#pragma once

#include "Tools/VisualString.h"
#include "VisualIdentifier.h"
#include "VisualTrackRecord.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Vavavo {

/// Keys of the integer values that actors publish for one another.
enum VisualStoreValueKey { kTrackInfoTextureHeight = 1, kLyricsTextureHeight = 2 };

/// What the plug-in knows while loaded: the current and the previous track's records, the
/// incoming record the host bridge fills before a commit, and integer values by key.
/// Records: host thread, and the lyrics reader for the lyrics (locks 17 then 16). Values: host thread.
class VisualSharedStore {
public:
    static VisualSharedStore* getInstance();
    static void dispose();

    static void setValue(int32_t key, int32_t value);
    static int32_t getValue(int32_t key, bool& found);

    static void clearIncoming();
    /// Counted UTF-16 text of the host; the count is the number of units to take.
    static void setIncomingName(const uint16_t* units, uint32_t count);
    static void setIncomingArtist(const uint16_t* units, uint32_t count);
    static void setIncomingAlbum(const uint16_t* units, uint32_t count);
    static void setIncomingStreamTitle(const uint16_t* units, uint32_t count);
    static void setIncomingStreamMessage(const uint16_t* units, uint32_t count);
    static void setIncomingIsStream(bool flag);
    /// Makes the incoming record current if it differs from the current one; returns whether it did.
    static bool commitIncoming();

    /// Stores a copy of the text with normalised line breaks as the current track's lyrics.
    static void setLyricsOfCurrentTrack(const VisualString& text);

    static VisualString getNameOfCurrentTrack();
    static VisualString getArtistOfCurrentTrack();
    static VisualString getLyricsOfCurrentTrack();
    static VisualIdentifier getIdentityOfCurrentTrack();
    static bool currentTrackIsStream();

    /// Artist, delimiter, name (or the one that is not blank); for a stream its title, else its message.
    static VisualString getTrackInfoText();

    VisualSharedStore(const VisualSharedStore&) = delete;
    VisualSharedStore& operator=(const VisualSharedStore&) = delete;

private:
    VisualSharedStore() = default;
    ~VisualSharedStore() = default;
    static VisualTrackRecord currentRecordCopy();

    std::vector<std::pair<int32_t, int32_t>> values;
    int32_t currentIndex = 1;
    VisualTrackRecord committed[2];
    VisualTrackRecord incoming;
};

} // namespace Vavavo
