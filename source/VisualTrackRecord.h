#pragma once

#include "Tools/VisualString.h"
#include "VisualIdentifier.h"

namespace Vavavo {

/// The metadata of one track occurrence. Every field access takes lock 16, so the lyrics reader
/// thread may write the lyrics while the host thread reads the rest.
class VisualTrackRecord {
public:
    VisualTrackRecord() = default;
    VisualTrackRecord(const VisualTrackRecord& other);
    VisualTrackRecord& operator=(const VisualTrackRecord& other);

    /// Not a stream, every text without buffer, and a fresh identity.
    void clear();
    /// Stream flag, name, artist, album and stream title; lyrics, stream message and identity are
    /// not compared.
    bool operator==(const VisualTrackRecord& other) const;

    bool isStream() const;
    VisualString getName() const;
    VisualString getArtist() const;
    VisualString getAlbum() const;
    VisualString getLyrics() const;
    VisualString getStreamTitle() const;
    VisualString getStreamMessage() const;
    VisualIdentifier getIdentity() const;

    void setIsStream(bool flag);
    void setName(const VisualString& text);
    void setArtist(const VisualString& text);
    void setAlbum(const VisualString& text);
    void setLyrics(const VisualString& text);
    void setStreamTitle(const VisualString& text);
    void setStreamMessage(const VisualString& text);

private:
    bool stream = false;
    VisualString name;
    VisualString artist;
    VisualString album;
    VisualString lyrics;
    VisualString streamTitle;
    VisualString streamMessage;
    VisualIdentifier identity;
};

} // namespace Vavavo
