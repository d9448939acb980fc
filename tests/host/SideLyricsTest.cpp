// Lyrics files of audio files, beside them and in the lyrics folders: which file is taken, what is
// kept of it, and files that fail.
#include "media/SideLyrics.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using DararizudHost::MediaTrack;
using DararizudHost::SideLyrics;

namespace {

namespace fs = std::filesystem;

/// An environment variable set for a while, then as it was.
class ScopedEnvironment {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive this object; the tests
    // pass literals.
    ScopedEnvironment(const char* nameIn, const std::string& value) : name(nameIn) {
        const char* before = std::getenv(name);
        had = before != nullptr;
        // Copied before the variable is changed, since the text getenv points to may not survive
        // the change.
        previous = had ? before : "";
        TestEnvironment::set(name, value);
    }
    // A variable that was not set before is handed back as an empty string.
    ~ScopedEnvironment() { TestEnvironment::set(name, had ? previous : std::string()); }
    // A copy would restore the variable a second time, and perhaps too early, so copying is ruled
    // out.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    bool had = false;
    std::string previous;
};

/// A folder of the test's own with an audio file's name in it (the audio itself is never opened).
class SideLyricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = fs::temp_directory_path() / ("dararizud-side-lyrics-test-" + std::to_string(random()));
        fs::create_directories(folder);
        // The second dot is on purpose: only ".mp3" may be cut off, so lyrics files must be named
        // after "My Song.v2" and not "My Song".
        audio = (folder / "My Song.v2.mp3").u8string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Returns the full path, which a test can look for in a problem's text. The folder in the name
    // must exist already, because the stream does not create it and would fail without a word.
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path path = folder / fs::u8path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path.u8string();
    }

    fs::path folder;
    std::string audio;
};

} // namespace

// The list is built without looking at the disk: neither the data nor the home folder is ever
// created here, and still all 48 candidates (3 places, 4 names, 4 endings) are expected.
TEST_F(SideLyricsTest, LooksBesideTheFileThenInTheLyricsFoldersByFileNameArtistAndTitle) {
    const fs::path data = folder / "data";
    const fs::path home = folder / "home";
    const ScopedEnvironment dataHome("XDG_DATA_HOME", data.u8string());
    const ScopedEnvironment homeFolder("HOME", home.u8string());
    std::vector<std::string> expected;
    // The nesting of the loops is the order of preference: the place changes slowest, then the
    // name, then the ending. A poorly named file beside the audio thus comes before a well named
    // one in a lyrics folder.
    for (const fs::path& where : {folder, data / "lyrics", home / ".lyrics"}) {
        for (const char* name : {"My Song.v2", "Sailor - Song", "Song - Sailor", "Song"}) {
            for (const char* extension : {".lrc", ".LRC", ".txt", ".TXT"}) {
                expected.push_back((where / (std::string(name) + extension)).u8string());
            }
        }
    }
    EXPECT_EQ(SideLyrics::candidatesFor(audio, "Sailor", "Song"), expected);

    // Names that are no file names are left out; without an artist only the title is tried.
    const std::vector<std::string> titleOnly = SideLyrics::candidatesFor(audio, "", "AC/DC");
    // The slash in "AC/DC" rules out the title and there is no artist to combine, so only the
    // audio file's own name is left: 3 places with 4 endings each, 12 in all.
    EXPECT_EQ(titleOnly.size(), 3u * 4u);
    for (const std::string& candidate : titleOnly) {
        EXPECT_EQ(fs::u8path(candidate).stem().u8string(), "My Song.v2") << candidate;
    }
}

TEST_F(SideLyricsTest, TheLyricsFoldersFollowTheXdgConvention) {
    struct Case {
        std::string dataHome;
        std::string home;
        std::vector<std::string> folders;
    };
    const std::string data = (folder / "data").u8string();
    const std::string home = (folder / "home").u8string();
    // An empty or relative XDG_DATA_HOME is passed over in favour of .local/share under HOME. With
    // HOME empty as well there is no lyrics folder at all, rather than one relative to the working
    // directory.
    for (const Case& c : std::vector<Case>{
             {data,
              home,
              {(fs::u8path(data) / "lyrics").u8string(), (fs::u8path(home) / ".lyrics").u8string()}},
             {"",
              home,
              {(fs::u8path(home) / ".local" / "share" / "lyrics").u8string(),
               (fs::u8path(home) / ".lyrics").u8string()}},
             {"relative/data",
              home,
              {(fs::u8path(home) / ".local" / "share" / "lyrics").u8string(),
               (fs::u8path(home) / ".lyrics").u8string()}},
             {"", "", {}}}) {
        SCOPED_TRACE(c.dataHome + " " + c.home);
        // Both variables live for one turn of the loop, so each case starts from the environment
        // the test run came with.
        const ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        const ScopedEnvironment homeFolder("HOME", c.home);
        EXPECT_EQ(SideLyrics::lyricsFolders(), c.folders);
    }
}

TEST_F(SideLyricsTest, TheFirstFileInTheOrderGivesTheLyrics) {
    const fs::path data = folder / "data";
    const fs::path home = folder / "home";
    const ScopedEnvironment dataHome("XDG_DATA_HOME", data.u8string());
    const ScopedEnvironment homeFolder("HOME", home.u8string());
    fs::create_directories(data / "lyrics");
    fs::create_directories(home / ".lyrics");
    struct Case {
        std::vector<std::string> files; // relative to the test's folder
        std::string source;             // "" for none
    };
    // Each case sets one rule against another. In the fourth, "Song.txt" beside the audio beats
    // "Sailor - Song.lrc" in a lyrics folder, although the latter has the better name and ending.
    // In the last, another artist's song of the same title is not taken.
    const std::vector<Case> cases = {
        {{"home/.lyrics/Song.txt"}, "Song.txt"},
        {{"home/.lyrics/Song.txt", "data/lyrics/Song.lrc"}, "Song.lrc"},
        {{"data/lyrics/Song - Sailor.lrc", "data/lyrics/Sailor - Song.txt"}, "Sailor - Song.txt"},
        {{"data/lyrics/Sailor - Song.lrc", "Song.txt"}, "Song.txt"},
        {{"Song.txt", "My Song.v2.txt"}, "My Song.v2.txt"},
        {{"home/.lyrics/Sailor - Song.lrc"}, "Sailor - Song.lrc"},
        {{"home/.lyrics/Someone Else - Song.lrc"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        for (const std::string& file : c.files) {
            // Every file needs some words, since a blank one would give no source to compare.
            write(file, "[00:01.00]words of " + file);
        }
        MediaTrack track;
        track.artist = "Sailor";
        track.title = "Song";
        SideLyrics::readInto(audio, track);
        // The source is the bare file name without its folder, which is why the files within a
        // case have different names.
        EXPECT_EQ(track.lyricsSource, c.source);
        // Only the files go and the folders stay for the next case. A file left behind could come
        // earlier in the order and win there.
        for (const std::string& file : c.files) {
            fs::remove(folder / fs::u8path(file));
        }
    }
}

// False means that no file was found, and lyrics the track already had must then survive.
TEST_F(SideLyricsTest, WithoutASideFileTheTrackIsLeftAsItWas) {
    MediaTrack track;
    track.lyrics = "from elsewhere";

    EXPECT_FALSE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "from elsewhere");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(SideLyricsTest, AnLrcFileWinsOverATextFileAndKeepsItsTimeTags) {
    write("My Song.v2.txt", "text file words");
    // Two lines with time tags make this a timed file. It mixes line ends on purpose: \r\n and a
    // lone \r both become \n, so "still second" turns into a line of its own, and the title tag
    // and the last line end are kept.
    write("My Song.v2.lrc", "[ti:My Song]\n[00:01.00]First\r\n[00:02.00]Second\rstill second\n");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "[ti:My Song]\n[00:01.00]First\n[00:02.00]Second\nstill second\n");
    EXPECT_EQ(track.lyricsSource, "My Song.v2.lrc");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(SideLyricsTest, AnUntimedLrcFileKeepsOnlyItsWords) {
    // Here only one line has a time tag, and the file counts as untimed: the tags at its head and
    // the lone time tag are dropped, as is the line end after the last words.
    write("My Song.v2.lrc", "[ti:My Song]\n[ar:Someone]\n[00:01.00]First\r\nSecond\rstill second\n");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "First\nSecond\nstill second");
    EXPECT_EQ(track.lyricsSource, "My Song.v2.lrc");
}

// In a text file brackets are plain words, so the time tag stays where an .lrc file with a single
// one would lose it. Only the line ends are changed, and the empty line between is kept.
TEST_F(SideLyricsTest, ATextFileIsTakenAsItIs) {
    write("My Song.v2.txt", "[00:01.00] not a time tag in a text file\r\n\r\nlast line");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "[00:01.00] not a time tag in a text file\n\nlast line");
    EXPECT_EQ(track.lyricsSource, "My Song.v2.txt");
}

TEST_F(SideLyricsTest, AFileThatIsNotUTF8TextIsAProblemNamingItAndGivesNoLyrics) {
    // Not text in any encoding: a picture named as lyrics.
    const std::string side =
        write("My Song.v2.lrc", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10", 20));
    write("My Song.v2.txt", "a later candidate is not tried");
    MediaTrack track;

    // True means that a file was found, not that it gave lyrics. The search ends with it, so a
    // broken .lrc file is reported and not hidden by the .txt file after it.
    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "");
    EXPECT_EQ(track.lyricsSource, "");
    ASSERT_EQ(track.problems.size(), 1u);
    EXPECT_NE(track.problems[0].find(side), std::string::npos) << track.problems[0];
}

TEST_F(SideLyricsTest, ABlankFileGivesNoLyricsAndNoSource) {
    // Once the tags are taken away only white space is left. That counts as no lyrics but not as a
    // problem, and the result is still true because the file was there.
    write("My Song.v2.lrc", "[ar:Someone]\n[00:01.00]\n \n");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "");
    EXPECT_EQ(track.lyricsSource, "");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(SideLyricsTest, AFolderNamedLikeALyricsFileIsPassedOver) {
    // Unlike an unreadable file, a folder does not end the search: the .txt file later in the
    // order is taken, and no problem is noted.
    fs::create_directories(folder / "My Song.v2.lrc");
    write("My Song.v2.txt", "words of the text file");
    MediaTrack track;

    EXPECT_TRUE(SideLyrics::readInto(audio, track));

    EXPECT_EQ(track.lyrics, "words of the text file");
    EXPECT_TRUE(track.problems.empty());
}
