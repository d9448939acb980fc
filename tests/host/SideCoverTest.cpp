// Covers beside audio files: which file of a folder is the cover, and covers that are no image,
// too large or no plain file.
#include "media/SideCover.h"

#include "media/MediaTagReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using DararizudHost::MediaTagReader;
using DararizudHost::MediaTrack;
using DararizudHost::SideCover;

namespace {

namespace fs = std::filesystem;

// The length is given because the bytes contain zeros, at which a string built from the bare
// literal would end. These 16 bytes are only the start of an image, which is enough for the format
// to be recognised.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
// The space after \xE0 matters: a hex escape takes in every hex digit that follows, so an "a"
// directly behind it would become part of the number.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 a JPEG's start";
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);

/// A folder of the test's own with an audio file's name in it (the audio itself is never opened).
class SideCoverTest : public ::testing::Test {
protected:
    // The random number in the folder's name keeps test runs at the same time out of each other's
    // files.
    void SetUp() override {
        std::random_device random;
        folder = fs::temp_directory_path() / ("dararizud-side-cover-test-" + std::to_string(random()));
        fs::create_directories(folder);
        audio = (folder / "01 Song.mp3").u8string();
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once. Binary mode keeps the line-end bytes in the image starts unchanged on
    // Windows, and a file of the same name is replaced.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    fs::path folder;
    std::string audio;
};

} // namespace

TEST_F(SideCoverTest, TakesTheFirstOfTheUsualNamesInAnyCaseAndEnding) {
    struct Case {
        std::vector<std::string> files;
        std::string cover; // "" for none
    };
    // The name counts before the ending: cover.png wins over folder.jpg, and the ending decides
    // only between files of one name, where cover.jpg wins over cover.png. Names that merely
    // contain a usual one, like "covers.jpg", do not match, nor does the audio file's own name.
    const std::vector<Case> cases = {
        {{"cover.jpg"}, "cover.jpg"},
        {{"Cover.JPG"}, "Cover.JPG"},
        {{"FOLDER.jpeg"}, "FOLDER.jpeg"},
        {{"front.png"}, "front.png"},
        {{"Album.webp"}, "Album.webp"},
        {{"AlbumArt.jpg"}, "AlbumArt.jpg"},
        {{"albumart.PNG"}, "albumart.PNG"},
        {{"folder.jpg", "cover.png"}, "cover.png"},
        {{"front.jpg", "folder.png", "album.jpg"}, "folder.png"},
        {{"cover.png", "cover.jpg"}, "cover.jpg"},
        {{"cover.gif", "cover.txt", "covers.jpg", "my cover.jpg", "01 Song.jpg"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.empty() ? std::string("no files") : c.files.front());
        // Files of the case before must go first: a cover.jpg left from the first case would win
        // in nearly all the others.
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove(entry.path());
        }
        for (const std::string& name : c.files) {
            write(name, kJpeg);
        }
        const std::string found = SideCover::find(audio);
        // Compares the name as it is spelled on disk, so "Cover.JPG" must come back with its
        // capitals and not as the lower-case name searched for.
        EXPECT_EQ(found.empty() ? std::string() : fs::u8path(found).filename().u8string(), c.cover);
    }
}

TEST_F(SideCoverTest, GivesTheTrackTheImageAndItsFormat) {
    struct Case {
        std::string name;
        std::string bytes;
        VisualCode format;
    };
    for (const Case& c : std::vector<Case>{{"cover.png", kPng, MediaTagReader::kPngFormat},
                                           {"cover.jpg", kJpeg, MediaTagReader::kJpegFormat},
                                           {"cover.webp", kWebp, MediaTagReader::kWebpFormat}}) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove(entry.path());
        }
        write(c.name, c.bytes);
        MediaTrack track;
        EXPECT_EQ(fs::u8path(SideCover::readInto(audio, track)).filename().u8string(), c.name);
        // The track gets the file's bytes as they are, with nothing decoded or converted.
        EXPECT_EQ(track.coverArt, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(track.coverArtFormat, c.format);
        EXPECT_TRUE(track.problems.empty());
    }
}

// Both refusals work alike: an empty path comes back, the track stays without a cover, and exactly
// one problem names the audio file, the cover and the reason.
TEST_F(SideCoverTest, ACoverThatIsNoImageOrTooLargeIsSaidAndLeftOut) {
    write("cover.jpg", "<html>not a picture</html>");
    MediaTrack track;
    EXPECT_EQ(SideCover::readInto(audio, track), "");
    EXPECT_TRUE(track.coverArt.empty());
    ASSERT_EQ(track.problems.size(), 1u);
    EXPECT_EQ(track.problems[0],
              audio +
                  ": the cover beside it (cover.jpg) is not a JPEG, PNG, BMP, GIF or WebP image; no cover");

    std::string huge = kJpeg;
    // One byte over the limit, behind a valid JPEG start, so that the size alone can be the reason
    // for the refusal.
    huge.resize(SideCover::kLargestBytes + 1, 'x');
    write("cover.jpg", huge);
    // A fresh track, so that the one problem counted below belongs to the large file and not to
    // the page of HTML before it.
    MediaTrack big;
    EXPECT_EQ(SideCover::readInto(audio, big), "");
    EXPECT_TRUE(big.coverArt.empty());
    ASSERT_EQ(big.problems.size(), 1u);
    EXPECT_EQ(big.problems[0], audio + ": the cover beside it (cover.jpg) is larger than 16 MiB; no cover");
}

// The folder has the better name, yet the search goes on to folder.png instead of stopping with a
// problem.
TEST_F(SideCoverTest, AFolderOfTheNameIsNoCover) {
    fs::create_directories(folder / "cover.jpg");
    write("folder.png", kPng);
    MediaTrack track;
    EXPECT_EQ(fs::u8path(SideCover::readInto(audio, track)).filename().u8string(), "folder.png");
}
