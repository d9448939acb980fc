#pragma once

#include <cstdint>

namespace Vavavo {

/// What a notification announces. The values are fixed: posters and receivers agree on them and
/// the log shows them by name. Keys ending in Evt are events, keys ending in Msg are messages.
/// The underlying type is fixed so that any 32-bit value, also one outside the list, is a valid key.
enum VisualNotificationKey : int32_t {
    kNoNotificationKey = 0,
    kAudioPlayTrackChangedEvt = 1,
    kAudioPlayStartedEvt = 2,
    kAudioPlayStoppedEvt = 3,
    kAudioPlayPausedEvt = 4,
    kAudioPlayResumedEvt = 5,
    kAudioPlayReachedFadeOutTimeEvt = 6,
    kTrackPlayPositionChangedEvt = 7,
    kAudioDataMsg = 8,
    kCanvasReshapeEvt = 9,
    kBeatImpulseEvt = 10,
    kTrackInfoImageMsg = 11,
    kTrackLyricsStringMsg = 12,
    kTrackLyricsImageMsg = 13,
    kLoadingEncodedImageDataCompletedMsg = 14,
    kImageHistogramCompletedMsg = 15,
    kImageWithIdentifierLoadedAndCreatedMsg = 16,
    kImageWriteToPNGFileMsg = 17,
    kImageWriteToPNGFileAndDeleteMsg = 18,
    kGetTrackInfoStringStyleMsg = 19,
    kGetTrackLyricsStringStyleMsg = 20,
    kStyledStringMsg = 21,
    kStringWithIdentifierLoadedAndCreatedMsg = 22,
    kLyricsAreWrittenIntoTempFileMsg = 23,
    kLyricsAreAvailableInMetadataMsg = 24,
    kTrackInfoTextureChangedMsg = 25,
    kToggleShowProcessMonitorMsg = 26,
    kToggleProcessMonitorAudioInfoMsg = 27,
    kShowTrackInfoMsg = 28,
    kNoShowTrackInfoMsg = 29,
    kShowLyricsMsg = 30,
    kNoShowLyricsMsg = 31,
    kChangeLyricsAlignmentMsg = 32,
    kLyricsTextureChangedMsg = 33,
    kShowCoverArtMsg = 34,
    kNoShowCoverArtMsg = 35,
    kReflectCoverArtMsg = 36,
    kNoReflectCoverArtMsg = 37,
    kCoverArtEffectMsg = 38,
    kChangeColorOfTrackInfoStringMsg = 39,
    kChangeTypographyOfTrackInfoStringMsg = 40,
    kChangeColorOfLyricsStringMsg = 41,
    kChangeTypographyOfLyricsStringMsg = 42,
    kNurbsFillMsg = 43,
    kNurbsPolygonMsg = 44
};

/// Number of keys in the list above; the keys are 0 to kNotificationKeyCount - 1.
constexpr int32_t kNotificationKeyCount = 45;

} // namespace Vavavo
