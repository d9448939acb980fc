// The built-in demo's tracks: four traditional songs, complete, with covers that decode and words
// that the plug-in can show.
#include "shows/DemoTracks.h"
#include "PngReader.h"
#include "media/LyricsFile.h"
#include "media/TimedLyrics.h"
#include "protocol/CountedStringEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

using DararizudHost::CountedStringEncoder;
using DararizudHost::DemoTracks;
using DararizudHost::HostFrame;
using DararizudHost::LyricsFile;
using DararizudHost::MediaTrack;
using DararizudHost::TimedLyrics;

namespace {

/// The tracks are made once: each cover is painted and encoded, which takes a moment.
class DemoTracksTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. The tests then share the
    // vector and only read it, so their order does not matter.
    static void SetUpTestSuite() {
        std::string error;
        tracks = DemoTracks::tracks(error);
        ASSERT_EQ(tracks.size(), 4u) << error;
    }

    static std::vector<MediaTrack> tracks;
};

std::vector<MediaTrack> DemoTracksTest::tracks;

// Packs the four characters with the first in the highest byte, which gives 0x504E4766.
constexpr VisualCode kPngFormat = VisualCode('P') << 24 | VisualCode('N') << 16 | VisualCode('G') << 8 | 'f';

// PngReader takes a path, not bytes, so the image goes through a temporary file. The random number
// in its name keeps test processes that run at the same time from using the same file, and the
// file is removed whether or not the read succeeded.
bool decodePng(const std::vector<uint8_t>& bytes, HostFrame& frame, std::string& error) {
    std::random_device random;
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("dararizud-demo-cover-" + std::to_string(random()) + ".png");
    {
        // The inner block closes the stream, and so flushes it, before the reader opens the file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const bool read = PngReader::read(path.generic_string(), frame, error);
    std::filesystem::remove(path);
    return read;
}

// Splits at each newline and keeps empty pieces: "a\n\nb" gives "a", "" and "b". A newline at the
// end gives a last empty line and an empty text gives one empty line, which the checks for blank
// first and last lines rely on.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

/// The time of the tag [mm:ss.xx] or <mm:ss.xx> at the position, in ms.
uint32_t tagTime(const std::string& text, size_t at) {
    unsigned minutes = 0;
    unsigned seconds = 0;
    unsigned hundredths = 0;
    // Reading starts one past the opening bracket, so the same code serves both kinds of tag. For
    // [01:02.50] the result is (1 * 60 + 2) * 1000 + 50 * 10 = 62500. The fraction is taken as
    // hundredths, so it must have two digits.
    EXPECT_EQ(std::sscanf(text.c_str() + at + 1, "%u:%u.%u", &minutes, &seconds, &hundredths), 3) << text;
    return (minutes * 60 + seconds) * 1000 + hundredths * 10;
}

} // namespace

TEST_F(DemoTracksTest, TracksAreTraditionalSongsOfOneAlbumWithoutFiles) {
    std::set<std::string> titles;
    for (const MediaTrack& track : tracks) {
        EXPECT_FALSE(track.title.empty());
        titles.insert(track.title);
        EXPECT_EQ(track.artist, "Traditional");
        EXPECT_EQ(track.album, tracks.front().album);
        EXPECT_FALSE(track.album.empty());
        EXPECT_TRUE(track.path.empty()) << track.title;
        EXPECT_TRUE(track.problems.empty()) << track.title;
    }
    // The set drops duplicates, so two songs with the same title would leave fewer than four.
    EXPECT_EQ(titles.size(), 4u);
}

// The demo plays them in real time: a few minutes for all four.
TEST_F(DemoTracksTest, EachTrackLastsBetween35And60Seconds) {
    for (const MediaTrack& track : tracks) {
        EXPECT_GE(track.lengthInMS, 35000u) << track.title;
        EXPECT_LE(track.lengthInMS, 60000u) << track.title;
    }
}

TEST_F(DemoTracksTest, CoversArePngImagesOf600PixelsAndDifferPerTrack) {
    std::set<std::vector<uint8_t>> covers;
    for (const MediaTrack& track : tracks) {
        EXPECT_EQ(track.coverArtFormat, kPngFormat) << track.title;
        HostFrame cover;
        std::string error;
        ASSERT_TRUE(decodePng(track.coverArt, cover, error)) << track.title << ": " << error;
        EXPECT_EQ(cover.width, 600u) << track.title;
        EXPECT_EQ(cover.height, 600u) << track.title;
        // The decoded pixels are compared, not the PNG bytes, so covers that differ only in their
        // encoding would count as the same.
        covers.insert(cover.pixels);
    }
    EXPECT_EQ(covers.size(), 4u);
}

// The demo shows both cases: a song with its words, and an instrumental without.
TEST_F(DemoTracksTest, ExactlyOneTrackIsAnInstrumentalWithoutLyrics) {
    const auto withoutLyrics = std::count_if(tracks.begin(), tracks.end(),
                                             [](const MediaTrack& track) { return track.lyrics.empty(); });
    EXPECT_EQ(withoutLyrics, 1);
    for (const MediaTrack& track : tracks) {
        // The source must be named exactly when there are lyrics, so the instrumental has an empty
        // one.
        EXPECT_EQ(track.lyricsSource, track.lyrics.empty() ? "" : "built-in") << track.title;
    }
}

TEST_F(DemoTracksTest, LyricsAreShortUtf8VersesSeparatedByBlankLines) {
    for (const MediaTrack& track : tracks) {
        if (track.lyrics.empty()) {
            continue;
        }
        EXPECT_TRUE(CountedStringEncoder::isWellFormedUTF8(track.lyrics)) << track.title;
        EXPECT_LT(track.lyrics.size(), 4096u) << track.title;
        // Timed lyrics are reduced to their plain text first, so the limits on lines apply to both
        // kinds alike.
        const std::vector<std::string> lines = linesOf(
            TimedLyrics::looksTimed(track.lyrics) ? LyricsFile::textOfLrc(track.lyrics) : track.lyrics);
        const auto blank = std::count(lines.begin(), lines.end(), std::string());
        EXPECT_GE(blank, 1) << track.title;
        // Blank lines separate verses and do not count towards the 8 to 20 lines of words.
        EXPECT_GE(lines.size() - size_t(blank), 8u) << track.title;
        EXPECT_LE(lines.size() - size_t(blank), 20u) << track.title;
        EXPECT_FALSE(lines.front().empty()) << track.title;
        EXPECT_FALSE(lines.back().empty()) << track.title;
        // linesOf splits at the newline alone, so a carriage return would stay on its line and a
        // blank line would no longer compare as empty.
        EXPECT_EQ(track.lyrics.find('\r'), std::string::npos) << track.title;
    }
}

// A newcomer sees synced lyrics from the demo: one song carries the times of its tune, its lines in
// order inside the track, the words of a line in order inside its line's time.
TEST_F(DemoTracksTest, OneSongIsTimedToItsTuneLineByLineAndItsChorusWordByWord) {
    const auto timed = std::count_if(tracks.begin(), tracks.end(), [](const MediaTrack& track) {
        return TimedLyrics::looksTimed(track.lyrics);
    });
    ASSERT_EQ(timed, 1);
    // The assertion above has shown that one song matches, so find_if cannot return the end
    // iterator here.
    const MediaTrack& song = *std::find_if(
        tracks.begin(), tracks.end(), [](const MediaTrack& t) { return TimedLyrics::looksTimed(t.lyrics); });
    std::vector<std::pair<uint32_t, std::string>> lines;
    for (const std::string& line : linesOf(song.lyrics)) {
        if (TimedLyrics::timeTagLength(line, 0) > 0) {
            // Keeps the line's start time and the text after its tag, with any word tags still
            // inside. Lines without a leading time tag are left out, so the indexes below count
            // timed lines only.
            lines.emplace_back(tagTime(line, 0), line.substr(TimedLyrics::timeTagLength(line, 0)));
        }
    }
    ASSERT_GE(lines.size(), 12u);
    EXPECT_GE(lines.front().first, 1000u);
    EXPECT_LT(lines.back().first, song.lengthInMS);
    // The last tag carries no words: it gives the last sung line an end time, which the loop below
    // uses as the limit for that line's words.
    EXPECT_EQ(lines.back().second, "") << "the last verse ends";
    size_t wordTimed = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].second);
        if (i > 0) {
            EXPECT_GT(lines[i].first, lines[i - 1].first);
        }
        // The line's own time is the lower limit for its first word, which may start together with
        // the line. Later words may share a time but may not go back.
        uint32_t last = lines[i].first;
        for (size_t at = lines[i].second.find('<'); at != std::string::npos;
             at = lines[i].second.find('<', at + 1)) {
            const uint32_t word = tagTime(lines[i].second, at);
            EXPECT_GE(word, last);
            // A word must start before the next line does, or before the track ends on the last
            // line. With lines at 10000 and 14000 ms, a word at 12500 passes and one at 14000
            // fails.
            EXPECT_LT(word, i + 1 < lines.size() ? lines[i + 1].first : song.lengthInMS);
            last = word;
            ++wordTimed;
        }
    }
    EXPECT_GE(wordTimed, 8u);
}
