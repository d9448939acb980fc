// Lyrics files beside audio files: which file is taken, what is kept of it, and files that fail.
#include "media/SideLyrics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using DararizudHost::MediaTrack;
using DararizudHost::SideLyrics;

namespace {

namespace fs = std::filesystem;

/// A folder of the test's own with an audio file's name in it (the audio itself is never opened).
class SideLyricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = fs::temp_directory_path() / ("dararizud-side-lyrics-test-" + std::to_string(random()));
        fs::create_directories(folder);
        audio = (folder / "My Song.v2.mp3").u8string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.u8string();
    }

    fs::path folder;
    std::string audio;
};

} // namespace

TEST_F(SideLyricsTest, TheCandidatesShareTheAudioFilesFolderAndStem) {
    const std::vector<std::string> expected = {
        (folder / "My Song.v2.lrc").u8string(), (folder / "My Song.v2.LRC").u8string(),
        (folder / "My Song.v2.txt").u8string(), (folder / "My Song.v2.TXT").u8string()};
    EXPECT_EQ(SideLyrics::candidatesFor(audio), expected);
}

TEST_F(SideLyricsTest, WithoutASideFileTheTrackIsLeftAsItWas) {
    MediaTrack track;
    track.lyrics = "from elsewhere";

    EXPECT_FALSE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "from elsewhere");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(SideLyricsTest, AnLrcFileWinsOverATextFileAndKeepsItsTimeTags) {
    write("My Song.v2.txt", "text file words");
    write("My Song.v2.lrc", "[ti:My Song]\n[00:01.00]First\r\n[00:02.00]Second\rstill second\n");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "[ti:My Song]\n[00:01.00]First\n[00:02.00]Second\nstill second\n");
    EXPECT_EQ(track.lyricsSource, "My Song.v2.lrc");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(SideLyricsTest, AnUntimedLrcFileKeepsOnlyItsWords) {
    write("My Song.v2.lrc", "[ti:My Song]\n[ar:Someone]\n[00:01.00]First\r\nSecond\rstill second\n");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "First\nSecond\nstill second");
    EXPECT_EQ(track.lyricsSource, "My Song.v2.lrc");
}

TEST_F(SideLyricsTest, ATextFileIsTakenAsItIs) {
    write("My Song.v2.txt", "[00:01.00] not a time tag in a text file\r\n\r\nlast line");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "[00:01.00] not a time tag in a text file\n\nlast line");
    EXPECT_EQ(track.lyricsSource, "My Song.v2.txt");
}

TEST_F(SideLyricsTest, AFileThatIsNotUTF8TextIsAProblemNamingItAndGivesNoLyrics) {
    const std::string side = write("My Song.v2.lrc", "[00:01.00]\xFF\xFE caf\xE9");
    write("My Song.v2.txt", "a later candidate is not tried");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "");
    EXPECT_EQ(track.lyricsSource, "");
    ASSERT_EQ(track.problems.size(), 1u);
    EXPECT_NE(track.problems[0].find(side), std::string::npos) << track.problems[0];
}

TEST_F(SideLyricsTest, ABlankFileGivesNoLyricsAndNoSource) {
    write("My Song.v2.lrc", "[ar:Someone]\n[00:01.00]\n \n");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "");
    EXPECT_EQ(track.lyricsSource, "");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(SideLyricsTest, AFolderNamedLikeALyricsFileIsPassedOver) {
    fs::create_directories(folder / "My Song.v2.lrc");
    write("My Song.v2.txt", "words of the text file");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "words of the text file");
    EXPECT_TRUE(track.problems.empty());
}
