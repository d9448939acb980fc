/*
 * Builds the demo's playlist from a fixed table of songs. Each row becomes one MediaTrack: its
 * cover is painted from the row's seed, encoded as PNG into the track and labelled with a
 * four-character code, and its lyrics are set from the row. The first cover that fails to encode
 * ends the work and discards the tracks made so far, so a caller gets the whole list or none.
 */
#include "shows/DemoTracks.h"

#include "media/FrameWriter.h"
#include "shows/CoverPainter.h"

#include <utility>

namespace DararizudHost {

namespace {

// Packs four characters into one number, the first in the highest byte: "PNGf" gives 0x504E4766.
// The parameter is an array of exactly five chars, four and the closing zero, so a literal of
// another length does not compile. The uint8_t casts keep a char above 127 from being
// sign-extended over the other bytes.
constexpr VisualCode fourCharacterCode(const char (&text)[5]) {
    return VisualCode(uint8_t(text[0])) << 24 | VisualCode(uint8_t(text[1])) << 16 |
           VisualCode(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// The side in pixels. It must stay within 1 to CoverPainter::kLargestSize, or paint() returns an
// empty frame; at 600 the raw picture takes 600 * 600 * 4 = 1,440,000 bytes.
constexpr uint32_t kCoverSize = 600;
const char* const kArtist = "Traditional";
const char* const kAlbum = "Salt on the Rigging";

// The pointers refer to string literals, so a row owns nothing. Lyrics must be an empty string
// rather than null, because tracks() assigns them to a string.
struct DemoSong {
    const char* title;
    // No sound file sets the length, so timed lyrics must fit into this value: the last stamp of
    // the timed song is 32.40 s, within its 38 s.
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
    // Timed by hand to the tune as shanty crews sing it, about 100 beats a minute, four beats a line:
    // each line lights up as it is sung, the chorus word by word, and an empty line ends each verse.
    {"What Shall We Do with the Drunken Sailor", 38000, 17,
     "[ti:What Shall We Do with the Drunken Sailor]\n"
     "[ar:Traditional]\n"
     "[00:02.00]What shall we do with a drunken sailor,\n"
     "[00:04.40]What shall we do with a drunken sailor,\n"
     "[00:06.80]What shall we do with a drunken sailor,\n"
     "[00:09.20]Early in the morning?\n"
     "[00:11.60]\n"
     "[00:12.40]<00:12.40>Way <00:13.00>hay <00:13.45>and <00:13.60>up <00:14.05>she <00:14.20>rises,\n"
     "[00:14.80]<00:14.80>Way <00:15.40>hay <00:15.85>and <00:16.00>up <00:16.45>she <00:16.60>rises,\n"
     "[00:17.20]<00:17.20>Way <00:17.80>hay <00:18.25>and <00:18.40>up <00:18.85>she <00:19.00>rises,\n"
     "[00:19.60]<00:19.60>Early <00:20.20>in <00:20.50>the <00:20.80>morning!\n"
     "[00:22.00]\n"
     "[00:22.80]Put him in the long boat till he\u2019s sober,\n"
     "[00:25.20]Put him in the long boat till he\u2019s sober,\n"
     "[00:27.60]Put him in the long boat till he\u2019s sober,\n"
     "[00:30.00]Early in the morning!\n"
     "[00:32.40]"},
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
        // The check reads the track's own lyrics, so it has to come after they are assigned.
        track.lyricsSource = track.lyrics.empty() ? "" : "built-in";
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace DararizudHost
