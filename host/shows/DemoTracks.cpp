#include "shows/DemoTracks.h"

#include "media/FrameWriter.h"
#include "shows/CoverPainter.h"

#include <utility>

namespace DararizudHost {

namespace {

constexpr VisualCode fourCharacterCode(const char (&text)[5]) {
    return VisualCode(uint8_t(text[0])) << 24 | VisualCode(uint8_t(text[1])) << 16 |
           VisualCode(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

constexpr uint32_t kCoverSize = 600;
const char* const kArtist = "Traditional";
const char* const kAlbum = "Salt on the Rigging";

struct DemoSong {
    const char* title;
    uint32_t lengthInMS;
    uint32_t coverSeed;
    const char* lyrics; // empty for an instrumental
};

// Traditional songs, long in the public domain; the words as commonly sung.
const DemoSong kSongs[] = {
    {"Leave Her, Johnny", 52000, 18,
     "Oh, the times are hard and the wages low,\n"
     "Leave her, Johnny, leave her;\n"
     "I\u2019ll pack my bag and go below,\n"
     "It\u2019s time for us to leave her.\n"
     "\n"
     "Leave her, Johnny, leave her!\n"
     "Oh, leave her, Johnny, leave her!\n"
     "For the voyage is done and the winds don\u2019t blow,\n"
     "And it\u2019s time for us to leave her.\n"
     "\n"
     "I thought I heard the Old Man say,\n"
     "Leave her, Johnny, leave her;\n"
     "Tomorrow ye will get your pay,\n"
     "And it\u2019s time for us to leave her.\n"
     "\n"
     "The wind was foul and the sea ran high,\n"
     "Leave her, Johnny, leave her;\n"
     "She shipped it green and none went by,\n"
     "And it\u2019s time for us to leave her."},
    {"Shenandoah", 47000, 19,
     "Oh Shenandoah, I long to see you,\n"
     "Away, you rolling river.\n"
     "Oh Shenandoah, I long to see you,\n"
     "Away, I\u2019m bound away\n"
     "\u2019Cross the wide Missouri.\n"
     "\n"
     "Oh Shenandoah, I love your daughter,\n"
     "Away, you rolling river.\n"
     "For her I\u2019d cross your roaming waters,\n"
     "Away, I\u2019m bound away\n"
     "\u2019Cross the wide Missouri.\n"
     "\n"
     "\u2019Tis seven long years since last I saw you,\n"
     "Away, you rolling river.\n"
     "\u2019Tis seven long years since last I saw you,\n"
     "Away, we\u2019re bound away\n"
     "\u2019Cross the wide Missouri."},
    {"Greensleeves", 40000, 16, ""},
    {"What Shall We Do with the Drunken Sailor", 38000, 17,
     "What shall we do with a drunken sailor,\n"
     "What shall we do with a drunken sailor,\n"
     "What shall we do with a drunken sailor,\n"
     "Early in the morning?\n"
     "\n"
     "Way hay and up she rises,\n"
     "Way hay and up she rises,\n"
     "Way hay and up she rises,\n"
     "Early in the morning!\n"
     "\n"
     "Put him in the long boat till he\u2019s sober,\n"
     "Put him in the long boat till he\u2019s sober,\n"
     "Put him in the long boat till he\u2019s sober,\n"
     "Early in the morning!"},
};

} // namespace

std::vector<MediaTrack> DemoTracks::tracks(std::string& error) {
    std::vector<MediaTrack> tracks;
    for (const DemoSong& song : kSongs) {
        MediaTrack track;
        track.title = song.title;
        track.artist = kArtist;
        track.album = kAlbum;
        track.lengthInMS = song.lengthInMS;
        std::string reason;
        if (!FrameWriter::encodePng(CoverPainter::paint(song.coverSeed, kCoverSize), track.coverArt,
                                    reason)) {
            error = "cannot make the cover of the demo track '" + track.title + "': " + reason;
            return {};
        }
        track.coverArtFormat = fourCharacterCode("PNGf");
        track.lyrics = song.lyrics;
        track.lyricsSource = track.lyrics.empty() ? "" : "built-in";
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace DararizudHost
