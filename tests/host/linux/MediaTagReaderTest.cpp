// Reading audio files as a media player does: tags, length, embedded cover and lyrics of real files
// in each container, lyrics files beside them, and files that cannot be played.
#include "media/MediaTagReader.h"
#include "media/LyricsLimit.h"

#include "CraftedMedia.h"
#include "GeneratedAudio.h"
#include "TaggedAudio.h"

#include <gtest/gtest.h>
#include <taglib/fileref.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using DararizudHost::CraftedMedia;
using DararizudHost::GeneratedAudio;
using DararizudHost::LyricsLimit;
using DararizudHost::MediaTagReader;
using DararizudHost::MediaTrack;
using DararizudHost::TaggedAudio;

namespace {

namespace fs = std::filesystem;

// The next two constants give the same length twice, in seconds for GeneratedAudio::makeTone() and
// in milliseconds for comparison with lengthInMS. Change them together, or the length checks of
// the tagged tones fail.
constexpr double kToneSeconds = 1.5;
constexpr uint32_t kToneMS = 1500;
// Encoders add priming and padding; TagLib's length may differ from the tone's by that much.
constexpr uint32_t kLengthToleranceMS = 100;

using Bytes = std::vector<uint8_t>;

using Tags = TaggedAudio::Tags;
using PictureType = TaggedAudio::PictureType;
constexpr PictureType kOther = TaggedAudio::kOther;
constexpr PictureType kFrontCover = TaggedAudio::kFrontCover;
constexpr PictureType kBackCover = TaggedAudio::kBackCover;
constexpr PictureType kArtist = TaggedAudio::kArtist;

/// A picture to embed: a test image, or "webp" for WebP-like bytes. The type counts for ID3v2 and
/// FLAC pictures; MP4 covers have none.
struct NamedPicture {
    PictureType type;
    std::string image;
};

fs::path imagesFolder() {
    // The path starts from the source file's own path as the compiler saw it: tests/host/linux
    // goes up two folders and down to tests/data/images. Moving this source file breaks it.
    return fs::path(__FILE__).parent_path() / ".." / ".." / "data" / "images";
}

// A file that cannot be opened gives an empty vector, not an error, because the iterator of a
// failed stream equals the end iterator at once. The callers use emptiness as the sign of a
// missing image.
Bytes fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// The start of a WebP file whose key frame is text: no picture.
Bytes webpLike() {
    // The sizes are consistent, so only the picture data is bad: the text after the chunk header
    // is 24 bytes (0x18), and the RIFF size is 4 + 8 + 24 = 36 (0x24) for "WEBP", the chunk header
    // and the text. The literal is split in two because the digits that follow would otherwise be
    // taken into the last \x00 escape.
    static const char text[] = "RIFF\x24\x00\x00\x00WEBPVP8 \x18\x00\x00\x00"
                               "0123456789abcdefghijklmn";
    // The length comes from the array, not from a search for the terminator, because the size
    // fields hold zero bytes. The 1 taken off is the terminator itself.
    return Bytes(text, text + sizeof text - 1);
}

/// The image's bytes, empty when it is missing (the tests that embed it then fail). "damaged-ihdr.png"
/// and "damaged-idat.png" are picture.png damaged behind its valid signature.
Bytes imageBytes(const std::string& name) {
    if (name == "webp") {
        return webpLike();
    }
    // The requested name is compared with one built from each chunk name: "IDAT" becomes "idat"
    // and then "damaged-idat.png". The upper-case name is kept for damagedPng(), as it is the name
    // that stands in the PNG.
    for (const char* chunk : {"IHDR", "IDAT"}) {
        std::string lower = chunk;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return char(std::tolower(c)); });
        if (name == "damaged-" + lower + ".png") {
            const Bytes png = fileBytes(imagesFolder() / "picture.png");
            // A missing picture.png comes back empty instead of being damaged, so that the
            // callers' check for empty bytes still reports it.
            return png.empty() ? png : CraftedMedia::damagedPng(png, chunk);
        }
    }
    return fileBytes(imagesFolder() / name);
}

// For use inside a running test: a missing image is recorded as a failure there. The failure is
// not fatal, so the caller goes on with empty bytes.
Bytes image(const std::string& name) {
    Bytes bytes = imageBytes(name);
    if (bytes.empty()) {
        ADD_FAILURE() << "test image missing: " << (imagesFolder() / name);
    }
    return bytes;
}

// Uses imageBytes() and not image(), because tagCases() calls this while the test parameters are
// generated, before a test runs to which a failure could belong. A missing image stays empty here
// and is reported by writeTags().
std::vector<TaggedAudio::Picture> pictures(const std::vector<NamedPicture>& named) {
    std::vector<TaggedAudio::Picture> out;
    for (const NamedPicture& picture : named) {
        out.push_back(TaggedAudio::Picture{picture.type, imageBytes(picture.image)});
    }
    return out;
}

// Checks the pictures first, since an image that failed to load would otherwise be embedded as an
// empty picture and show up later as a puzzling mismatch of the cover. The error text must stay
// empty even when the write succeeds.
bool writeTags(const std::string& path, const Tags& tags) {
    for (const TaggedAudio::Picture& picture : tags.pictures) {
        EXPECT_FALSE(picture.bytes.empty()) << "a test image to embed is missing";
    }
    std::string error;
    const bool written = TaggedAudio::write(path, tags, error);
    EXPECT_EQ(error, "");
    return written;
}

// The cases run as separate programs, possibly at the same time, and each removes its folders when
// it ends. With a fixed name, one run could delete the files another is still reading.
std::string uniqueFolderName(const char* prefix) {
    std::random_device random;
    return prefix + std::to_string(random());
}

/// A temporary folder with one untagged tone per container, each made when a test first asks for it
/// (ffmpeg is slow next to TagLib, and each case runs as a program of its own, so most make one);
/// each test copies the tone it tags.
class MediaTagReaderTest : public ::testing::Test {
protected:
    // MediaTagReaderTagTest inherits this function, so it runs once for that suite and once for
    // this one. Both store their folder in the same static member, which works because a suite is
    // torn down before the next one is set up.
    static void SetUpTestSuite() {
        tones = fs::temp_directory_path() / uniqueFolderName("dararizud-tag-tones-");
        fs::create_directories(tones);
    }

    // The error_code overload keeps a failed removal from throwing; leftovers in the temporary
    // folder are no reason for a test to fail.
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(tones, ignored);
    }

    // The skip ends SetUp() before the folder is made and keeps the test's body from running.
    // Tests that need no tone should therefore not use this fixture, as they would be skipped
    // without ffmpeg too.
    void SetUp() override {
        if (!GeneratedAudio::available()) {
            GTEST_SKIP() << "the ffmpeg program is not installed";
        }
        folder = fs::temp_directory_path() / uniqueFolderName("dararizud-tag-test-");
        fs::create_directories(folder);
    }

    // Runs after a skipped test as well. The folder's path is then still empty, and removing an
    // empty path removes nothing.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    /// An untagged tone of the container named by the extension, as folder/name.
    std::string tone(const std::string& name) const {
        // The extension keeps its dot, so "song.mp3" is copied from "tone.mp3". The extension
        // alone chooses the container, and names that differ only before it share one cached tone.
        const fs::path path = folder / name;
        const fs::path untagged = tones / ("tone" + path.extension().string());
        if (!fs::exists(untagged)) {
            std::string error;
            EXPECT_TRUE(GeneratedAudio::makeTone(untagged.string(), kToneSeconds, 440, error)) << error;
        }
        // Copying protects the cached tone from the tags a test writes. Without an overwrite
        // option copy_file() throws when the target exists, so a test that asks for the same name
        // twice must remove the first copy, as the loops below do.
        fs::copy_file(untagged, path);
        return path.string();
    }

    std::string tagged(const std::string& name, const Tags& tags) const {
        const std::string path = tone(name);
        EXPECT_TRUE(writeTags(path, tags)) << path;
        return path;
    }

    // The string is written by its size, so zero bytes in it are kept. The stream is a temporary
    // that is closed at the end of its statement, so the file is complete before its path is
    // returned.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // For files that must be readable: the read has to succeed and leave the error text empty.
    // Both checks are non-fatal, since a function that returns a value cannot use the ASSERT
    // macros, so the caller's own checks still run after a failure.
    static MediaTrack readTrack(const std::string& path) {
        MediaTrack track;
        std::string error;
        EXPECT_TRUE(MediaTagReader::read(path, track, error)) << error;
        EXPECT_EQ(error, "");
        return track;
    }

    static fs::path tones;
    fs::path folder;
};

fs::path MediaTagReaderTest::tones;

/// One kind of tagging, written into every container and read back.
struct TagCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    Tags tags;
    std::string expectedTitle; // empty: the file's name
    std::string expectedLyrics;
    std::string expectedCover; // the image whose bytes the cover must be, empty for none
    // The value 0 stands for two cases: there is no cover, or there is one whose bytes have no
    // known signature. In the second case the bytes are still expected in the track.
    VisualCode expectedFormat;
    const char* coverProblem; // the start of the one problem after "FILE: ", or "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TagCase. It prints the name in place of a dump of the struct, which holds whole images.
void PrintTo(const TagCase& tagCase, std::ostream* out) {
    *out << tagCase.name;
}

// The parameter is a pair: the file extension that picks the container, and the case to write into
// it.
class MediaTagReaderTagTest : public MediaTagReaderTest,
                              public ::testing::WithParamInterface<std::tuple<const char*, TagCase>> {};

// Holds a dash and accented letters outside ASCII, so that a container whose text is read or
// written in the wrong encoding fails the title check.
const char* const kTitle = "Chanson de la mer \xE2\x80\x94 \xC3\xA9t\xC3\xA9";
// Mixes the three line endings CRLF, CR and LF. The reader must turn each into a single LF, so the
// CRLF after the first line may not become an empty line; the LF at the end stays.
const char* const kLyrics = "First line\r\nSecond line\rThird line\n";
const char* const kLyricsRead = "First line\nSecond line\nThird line\n";
// LRC kept in the tags, as lyrics programs write it: the plug-in reads the time tags.
const char* const kTimedLyrics =
    "[ti:Chanson]\r\n[00:01.00]First line\r\n[00:02.50]<00:02.50>Second <00:03.10>line\r\n"
    "[00:04.00][00:09.00]Chorus\r\n";
// Only the line endings change. The [ti:] line, the word times in angle brackets and the line with
// two time tags must come through as they were written.
const char* const kTimedLyricsRead =
    "[ti:Chanson]\n[00:01.00]First line\n[00:02.50]<00:02.50>Second <00:03.10>line\n"
    "[00:04.00][00:09.00]Chorus\n";

// Takes the tags by value, so a base such as noCover can be used for many cases. The pictures
// given replace those the tags had.
Tags withCover(Tags tags, const std::vector<NamedPicture>& named) {
    tags.pictures = pictures(named);
    return tags;
}

std::vector<TagCase> tagCases() {
    // The base that the other cases copy and alter: text tags and one lyrics text, but no picture.
    // The empty braces are the list of pictures.
    const Tags noCover{kTitle, "Anonymous", "Shanties", {}, {kLyrics}};
    Tags blankTitle = noCover;
    blankTitle.title = "  ";
    Tags laterLyrics = noCover;
    Tags timedLyrics = noCover;
    timedLyrics.lyrics = {kTimedLyrics};
    Tags timedAfterUntimed = noCover;
    timedAfterUntimed.lyrics = {"Words without times", kTimedLyrics};
    // The first text holds only spaces and a line break. It must count as no lyrics, so that the
    // reader goes on to the second one.
    laterLyrics.lyrics = {"  \r\n", "Words at last"};
    const char* const notAnImage = "the embedded cover is not a JPEG, PNG, BMP, GIF, WebP or TIFF image";
    // A cover damaged behind a valid signature is told of like one without: the bytes go on to the
    // plug-in either way, with a line that names the file.
    const char* const damagedPng = "the embedded cover is a damaged PNG image (";
    return {
        {"FullTagsWithJpegCoverAndLyrics", withCover(noCover, {{kFrontCover, "picture.jpg"}}), kTitle,
         kLyricsRead, "picture.jpg", MediaTagReader::kJpegFormat, ""},
        {"NoTagsAtAll", Tags{}, "", "", "", 0, ""},
        {"NoCover", noCover, kTitle, kLyricsRead, "", 0, ""},
        {"BlankTitleGivesTheFileName", blankTitle, "", kLyricsRead, "", 0, ""},
        {"PngCover", withCover(noCover, {{kFrontCover, "picture.png"}}), kTitle, kLyricsRead, "picture.png",
         MediaTagReader::kPngFormat, ""},
        {"BmpCover", withCover(noCover, {{kFrontCover, "picture.bmp"}}), kTitle, kLyricsRead, "picture.bmp",
         MediaTagReader::kBmpFormat, ""},
        {"GifCover", withCover(noCover, {{kFrontCover, "picture.gif"}}), kTitle, kLyricsRead, "picture.gif",
         MediaTagReader::kGifFormat, ""},
        // What the plug-in decodes besides; FFmpeg reads no animated WebP and no TIFF of floating-point
        // samples, which tells nothing of damage.
        {"WebPCover", withCover(noCover, {{kFrontCover, "picture.webp"}}), kTitle, kLyricsRead,
         "picture.webp", MediaTagReader::kWebpFormat, ""},
        {"AnimatedWebPCover", withCover(noCover, {{kFrontCover, "animation.webp"}}), kTitle, kLyricsRead,
         "animation.webp", MediaTagReader::kWebpFormat, ""},
        {"TiffCover", withCover(noCover, {{kFrontCover, "picture.tiff"}}), kTitle, kLyricsRead,
         "picture.tiff", MediaTagReader::kTiffFormat, ""},
        {"FloatingPointTiffCover", withCover(noCover, {{kFrontCover, "picture-double.tiff"}}), kTitle,
         kLyricsRead, "picture-double.tiff", MediaTagReader::kTiffFormat, ""},
        {"WebPWithoutPicturesIsKeptWithAProblem", withCover(noCover, {{kFrontCover, "webp"}}), kTitle,
         kLyricsRead, "webp", MediaTagReader::kWebpFormat, "the embedded cover is a damaged WebP image ("},
        {"GarbageCoverIsKeptWithAProblem", withCover(noCover, {{kFrontCover, "garbage.bin"}}), kTitle,
         kLyricsRead, "garbage.bin", 0, notAnImage},
        {"PngWithABrokenHeaderIsKeptWithAProblem", withCover(noCover, {{kFrontCover, "damaged-ihdr.png"}}),
         kTitle, kLyricsRead, "damaged-ihdr.png", MediaTagReader::kPngFormat, damagedPng},
        {"PngWithDamagedDataIsKeptWithAProblem", withCover(noCover, {{kFrontCover, "damaged-idat.png"}}),
         kTitle, kLyricsRead, "damaged-idat.png", MediaTagReader::kPngFormat, damagedPng},
        {"FirstPictureWithoutAFrontCover",
         withCover(noCover, {{kBackCover, "picture.png"}, {kArtist, "picture.gif"}}), kTitle, kLyricsRead,
         "picture.png", MediaTagReader::kPngFormat, ""},
        {"FirstLyricsThatAreNotBlank", laterLyrics, kTitle, "Words at last", "", 0, ""},
        {"TimedLyricsKeepTheirTimeTags", timedLyrics, kTitle, kTimedLyricsRead, "", 0, ""},
        {"TimedLyricsWinOverUntimedOnesBeforeThem", timedAfterUntimed, kTitle, kTimedLyricsRead, "", 0, ""},
    };
}

} // namespace

TEST_P(MediaTagReaderTagTest, ReadsBackWhatTheTagsHold) {
    const std::string extension = std::get<0>(GetParam());
    const TagCase& tagCase = std::get<1>(GetParam());
    const std::string path = tagged(std::string("Track One.") + extension, tagCase.tags);

    const MediaTrack track = readTrack(path);

    EXPECT_EQ(track.path, path);
    // The file is named "Track One" plus its extension, so a case with an empty expected title
    // checks that the name without the extension takes the title's place.
    EXPECT_EQ(track.title, tagCase.expectedTitle.empty() ? "Track One" : tagCase.expectedTitle);
    EXPECT_EQ(track.artist, tagCase.tags.artist);
    EXPECT_EQ(track.album, tagCase.tags.album);
    EXPECT_NEAR(double(track.lengthInMS), double(kToneMS), double(kLengthToleranceMS));
    EXPECT_EQ(track.lyrics, tagCase.expectedLyrics);
    EXPECT_EQ(track.lyricsSource, tagCase.expectedLyrics.empty() ? "" : "tags");
    // The cover must equal the embedded image byte for byte, for the damaged and unrecognised ones
    // too: the reader reports them but does not drop or convert them.
    EXPECT_EQ(track.coverArt, tagCase.expectedCover.empty() ? Bytes() : image(tagCase.expectedCover));
    EXPECT_EQ(track.coverArtFormat, tagCase.expectedFormat);
    if (*tagCase.coverProblem != '\0') {
        // Fatal, because the next line reads the first element. There, rfind() with position 0
        // tests only whether the line starts with the expected text, which leaves the decoder's
        // own words after the bracket open.
        ASSERT_EQ(track.problems.size(), 1u);
        EXPECT_EQ(track.problems[0].rfind(path + ": " + tagCase.coverProblem, 0), 0u) << track.problems[0];
    } else {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(track.problems.empty()) << track.problems.front();
    }
}

// Each of the 5 containers is combined with each of the 19 cases, which makes 95 tests. The lambda
// joins both parts into names such as "mp3_PngCover", so one container's case can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Containers, MediaTagReaderTagTest,
                         ::testing::Combine(::testing::Values("mp3", "ogg", "opus", "flac", "m4a"),
                                            ::testing::ValuesIn(tagCases())),
                         [](const ::testing::TestParamInfo<MediaTagReaderTagTest::ParamType>& param) {
                             return std::string(std::get<0>(param.param)) + "_" +
                                    std::get<1>(param.param).name;
                         });

// The front cover stands between two other pictures, so a reader that takes simply the first or
// the last one fails. MP4 is not in the list, as its covers carry no type to prefer one by.
TEST_F(MediaTagReaderTest, TheFrontCoverIsPreferredOverPicturesBeforeIt) {
    for (const char* name : {"song.mp3", "song.flac", "song.ogg"}) {
        Tags tags;
        tags.pictures =
            pictures({{kBackCover, "picture.png"}, {kFrontCover, "picture.jpg"}, {kOther, "picture.gif"}});
        const MediaTrack track = readTrack(tagged(name, tags));
        EXPECT_EQ(track.coverArt, image("picture.jpg")) << name;
        EXPECT_EQ(track.coverArtFormat, MediaTagReader::kJpegFormat) << name;
    }
}

TEST_F(MediaTagReaderTest, ACoverBesideTheFileComesWhenTheFileHasNoneOfItsOwn) {
    const Bytes jpeg = image("picture.jpg");
    const Bytes png = image("picture.png");
    // The upper-case extension checks that the name is matched without regard to case. With
    // folder.png there as well, the test also fixes which of the two wins.
    write("Cover.JPG", std::string(jpeg.begin(), jpeg.end()));
    write("folder.png", std::string(png.begin(), png.end()));
    for (const char* name : {"plain.mp3", "plain.ogg", "plain.m4a"}) {
        const MediaTrack track = readTrack(tone(name));
        EXPECT_EQ(track.coverArt, image("picture.jpg")) << name;
        EXPECT_EQ(track.coverArtFormat, MediaTagReader::kJpegFormat) << name;
        EXPECT_EQ(fs::path(track.coverArtPath).filename(), "Cover.JPG") << name;
        EXPECT_TRUE(track.problems.empty()) << name;
    }
    // The embedded picture comes first.
    for (const char* name : {"covered.mp3", "covered.flac", "covered.m4a"}) {
        Tags tags;
        // Both side files are still in the folder. The embedded GIF differs from them in content,
        // so the bytes tell which source was used; an empty coverArtPath says that no side file
        // was.
        tags.pictures = pictures({{kFrontCover, "picture.gif"}});
        const MediaTrack track = readTrack(tagged(name, tags));
        EXPECT_EQ(track.coverArt, image("picture.gif")) << name;
        EXPECT_EQ(track.coverArtPath, "") << name;
    }
}

TEST_F(MediaTagReaderTest, ALyricsTagPastTheLimitIsCutAndSaid) {
    std::string words;
    // Makes a text half as long again as the limit. For the 1 MiB that the message below names,
    // that is 1572864 bytes, or 131072 lines of 12 bytes.
    while (words.size() < LyricsLimit::kLargestBytes * 3 / 2) {
        words += "la la la la\n";
    }
    for (const char* name : {"wordy.mp3", "wordy.ogg"}) {
        Tags tags;
        tags.lyrics = {words};
        const std::string path = tagged(name, tags);
        const MediaTrack track = readTrack(path);
        EXPECT_LE(track.lyrics.size(), LyricsLimit::kLargestBytes) << name;
        // The cut need not fall exactly on the limit: up to 99 bytes may be missing, which leaves
        // room to end at a whole line or character. A reader that drops the text altogether fails
        // here.
        EXPECT_GT(track.lyrics.size(), LyricsLimit::kLargestBytes - 100) << name;
        ASSERT_EQ(track.problems.size(), 1u) << name;
        EXPECT_EQ(track.problems[0], path + ": the lyrics tag is longer than 1 MiB; the rest is left out");
    }
}

TEST_F(MediaTagReaderTest, UnsyncedLyricsOfXiphCommentsAreLyricsToo) {
    Tags tags;
    tags.lyrics = {"Sung words"};
    // Replaces the field that the writer puts the lyrics in. Only Ogg and FLAC files are tried,
    // since the field belongs to Xiph comments.
    tags.xiphLyricsField = "UNSYNCEDLYRICS";
    for (const char* name : {"song.ogg", "song.flac"}) {
        const MediaTrack track = readTrack(tagged(name, tags));
        EXPECT_EQ(track.lyrics, "Sung words") << name;
        EXPECT_EQ(track.lyricsSource, "tags") << name;
    }
}

TEST_F(MediaTagReaderTest, LyricsComeFromAnLrcFileBesideTheAudioWithItsTimeTags) {
    const std::string path = tone("song.mp3");
    write("song.lrc",
          "[ar:Someone]\r\n[00:01.00]First line\r\n[00:02.50]<00:02.50>Second <00:03.00>line\r\n");
    // With both files present, the test shows that the LRC file is preferred. The source reported
    // is the bare file name, without its folder.
    write("song.txt", "The text file loses to the LRC file");

    const MediaTrack track = readTrack(path);

    EXPECT_EQ(track.lyrics,
              "[ar:Someone]\n[00:01.00]First line\n[00:02.50]<00:02.50>Second <00:03.00>line\n");
    EXPECT_EQ(track.lyricsSource, "song.lrc");
    EXPECT_TRUE(track.problems.empty());
}

TEST_F(MediaTagReaderTest, LyricsComeFromATextFileBesideTheAudio) {
    const std::string path = tone("song.flac");
    // Begins with a UTF-8 byte order mark, which must not reach the lyrics. The time tag inside is
    // expected back unchanged, and the upper-case extension must be found and reported as it is
    // spelt.
    write("song.TXT", "\xEF\xBB\xBFPlain words\r\n[00:01.00] stay as they are\n");

    const MediaTrack track = readTrack(path);

    EXPECT_EQ(track.lyrics, "Plain words\n[00:01.00] stay as they are\n");
    EXPECT_EQ(track.lyricsSource, "song.TXT");
}

/// Lyrics in the tags and beside the file: which the track gets.
struct LyricsSourceCase {
    const char* name;
    std::vector<std::string> tagLyrics;                         // USLT, Xiph or MP4 texts
    std::vector<std::pair<uint32_t, std::string>> synchronised; // SYLT (MP3 only), in ms
    std::string sideFile;                                       // song.lrc, "" for none
    std::string expectedLyrics;
    std::string expectedSource;
};

TEST_F(MediaTagReaderTest, ATimedSourceWinsOverAnUntimedOneAndTheTagsWinAmongEquals) {
    const std::string timedSide = "[00:01.00]From the side file\n[00:02.00]Second line";
    // The [ar:] line looks like a time tag but holds no time, so this text counts as untimed. When
    // it is chosen, the expected lyrics lack that line, whereas timed LRC text keeps such lines.
    const std::string untimedSide = "[ar:Someone]\nFrom the side file\nSecond line";
    const std::string timedTags = "[00:01.00]From the tags\n[00:02.00]Second line";
    // The times are in milliseconds and come back with three decimals, so 1000 gives [00:01.000].
    // The side file and the tag text use two, which helps to tell the sources apart in a failure.
    const std::vector<std::pair<uint32_t, std::string>> sylt = {{1000, "From SYLT"}, {2000, "Second line"}};
    const std::string syltLrc = "[00:01.000]From SYLT\n[00:02.000]Second line";
    const std::vector<LyricsSourceCase> cases = {
        {"UntimedTagsAndAnUntimedSideFile", {"From the tags"}, {}, untimedSide, "From the tags", "tags"},
        {"UntimedTagsAndATimedSideFile", {"From the tags"}, {}, timedSide, timedSide, "song.lrc"},
        {"TimedTagsAndAnUntimedSideFile", {timedTags}, {}, untimedSide, timedTags, "tags"},
        {"TimedTagsAndATimedSideFile", {timedTags}, {}, timedSide, timedTags, "tags"},
        {"OnlyAnUntimedSideFile", {}, {}, untimedSide, "From the side file\nSecond line", "song.lrc"},
        {"SynchronisedLyricsWinOverUnsynchronisedOnes", {"From the tags"}, sylt, "", syltLrc, "tags"},
        {"SynchronisedLyricsWinOverAnUntimedSideFile", {}, sylt, untimedSide, syltLrc, "tags"},
        {"TimedUnsynchronisedLyricsComeFirst", {timedTags}, sylt, "", timedTags, "tags"},
    };
    for (const std::string extension : {"mp3", "flac", "m4a"}) {
        for (const LyricsSourceCase& c : cases) {
            // Only ID3v2 has a frame for synchronised lyrics. MP3 therefore runs all 8 cases, and
            // FLAC and M4A the 5 without such entries.
            if (!c.synchronised.empty() && extension != "mp3") {
                continue;
            }
            SCOPED_TRACE(extension + " " + c.name);
            Tags tags;
            tags.lyrics = c.tagLyrics;
            tags.synchronisedLyrics = c.synchronised;
            const std::string path = tagged("song." + extension, tags);
            if (!c.sideFile.empty()) {
                write("song.lrc", c.sideFile);
            }

            const MediaTrack track = readTrack(path);

            EXPECT_EQ(track.lyrics, c.expectedLyrics);
            EXPECT_EQ(track.lyricsSource, c.expectedSource);
            EXPECT_TRUE(track.problems.empty()) << track.problems.front();
            // The next case uses the same names. A song file left behind would make tone() throw,
            // and a leftover song.lrc would give lyrics to a case that expects none beside the
            // file. Removing a file that does not exist is no error.
            fs::remove(path);
            fs::remove(folder / "song.lrc");
        }
    }
}

/// A synchronised lyrics frame as taggers write it, and the LRC text the plug-in gets of it.
struct SynchronisedCase {
    const char* name;
    // Time and text of each entry. The time counts milliseconds, or MPEG frames when inMpegFrames
    // is set.
    std::vector<std::pair<uint32_t, std::string>> entries;
    bool inMpegFrames;
    // The content type of the ID3v2 frame: 1 is lyrics, 0 is other and 5 is chords. The cases
    // expect text from the first two and nothing from chords.
    int type;
    std::string expectedLyrics;
};

TEST_F(MediaTagReaderTest, SynchronisedLyricsBecomeLrcTextOfTheirTimes) {
    // The tone is MPEG-1 Layer III at 44.1 kHz: 1152 samples a frame, 26.122 ms.
    const std::vector<SynchronisedCase> cases = {
        {"LinesInMilliseconds",
         {{500, "Over the sea"}, {1250, "The tide runs high"}},
         false,
         1,
         "[00:00.500]Over the sea\n[00:01.250]The tide runs high"},
        {"SyllablesWithLineBreaks",
         {{0, "Ov"}, {300, "er "}, {600, "the sea"}, {900, "\nThe "}, {1200, "tide"}},
         false,
         1,
         "[00:00.000]Ov<00:00.300>er <00:00.600>the sea\n[00:00.900]The <00:01.200>tide"},
        {"TimesInMpegFrames",
         {{0, "Start"}, {38, "Near a second"}, {2297, "A minute on"}},
         true,
         1,
         "[00:00.000]Start\n[00:00.992]Near a second\n[01:00.003]A minute on"},
        {"OfNoStatedKind", {{100, "Other words"}}, false, 0, "[00:00.100]Other words"},
        {"ChordsAreNoLyrics", {{100, "Am"}, {900, "G"}}, false, 5, ""},
        {"UnicodeWords",
         {{100, "Chanson \xE2\x80\x94 \xC3\xA9t\xC3\xA9"}},
         false,
         1,
         "[00:00.100]Chanson \xE2\x80\x94 \xC3\xA9t\xC3\xA9"},
    };
    for (const SynchronisedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tags tags;
        // Line breaks in the entries decide the layout. Where none has one, each entry is a line
        // with its own [time]. Where some do, an entry that begins with a break starts a new line
        // and the others go on within the line behind a <time>: the entry "\nThe " at 900 ms
        // becomes a new line "[00:00.900]The ".
        tags.synchronisedLyrics = c.entries;
        // Frame counts are turned into time at 1152 / 44100 s each and cut to whole milliseconds:
        // frame 38 lies at 992.65 ms and gives 00.992, not 00.993; frame 2297 lies at 60003.27 ms
        // and gives 01:00.003.
        tags.synchronisedInMpegFrames = c.inMpegFrames;
        tags.synchronisedType = c.type;
        const std::string path = tagged("synchronised.mp3", tags);

        const MediaTrack track = readTrack(path);

        EXPECT_EQ(track.lyrics, c.expectedLyrics);
        // Frames without lyrics leave the source empty too, and the check after this one makes
        // sure that chords are passed over without a complaint.
        EXPECT_EQ(track.lyricsSource, c.expectedLyrics.empty() ? "" : "tags");
        EXPECT_TRUE(track.problems.empty()) << track.problems.front();
        fs::remove(path);
    }
}

// The bad text is built with an explicit length of 25 because it contains a zero byte, where a
// plain C string would end. The read must still succeed: trouble with a side file costs the lyrics
// and adds a line to the problems, but does not refuse the track.
TEST_F(MediaTagReaderTest, ASideFileThatCannotBeReadIsAProblemAndTheTrackStillPlays) {
    const std::string path = tone("song.ogg");
    // Text in no encoding (an ill-formed UTF-8 sequence among control bytes): not lyrics.
    const std::string side = write("song.lrc", std::string("[00:01.00]not text \xC0\xAF\x01\x02\0\x1B", 25));

    MediaTrack track;
    std::string error;
    ASSERT_TRUE(MediaTagReader::read(path, track, error)) << error;

    EXPECT_EQ(track.lyrics, "");
    EXPECT_EQ(track.lyricsSource, "");
    ASSERT_EQ(track.problems.size(), 1u);
    EXPECT_NE(track.problems[0].find(side), std::string::npos) << track.problems[0];
    EXPECT_NEAR(double(track.lengthInMS), double(kToneMS), double(kLengthToleranceMS));
}

TEST_F(MediaTagReaderTest, FilesThatCannotBePlayedAreRefusedWithOneLineNamingThem) {
    const std::string missing = (folder / "missing.mp3").string();
    const std::string text = write("notes.mp3", std::string(4000, 'x') + "\nThis is text, not music.\n");
    const std::string emptyFile = write("empty.ogg", "");
    const Bytes jpeg = image("picture.jpg");
    const std::string noAudio = write("picture.flac", std::string(jpeg.begin(), jpeg.end()));
    const std::string unknownKind = write("notes.xyz", "Text of an unknown kind\n");
    // The folder has the name of an audio file and does exist, so neither its extension nor a
    // check for existence alone can tell it from a song.
    fs::create_directories(folder / "album.mp3");
    const std::string directory = (folder / "album.mp3").string();
    // Headers that promise hours of audio with nothing behind them.
    const Bytes flac = CraftedMedia::headerOnlyFlac(27 * 3600);
    const std::string headerOnly = write("header-only.flac", std::string(flac.begin(), flac.end()));
    // An ID3v2.3 tag and nothing else: a 10-byte header that announces 22 bytes (0x16), then one
    // TLEN frame with a 10-byte header and 12 bytes of data (0x0C), an encoding byte and 11
    // digits. That makes the 32 bytes given as the length, needed because of the zeros. The digits
    // claim 27000 hours in milliseconds.
    const std::string tagOnly = write("tag-only.mp3", std::string("ID3\x03\0\0\0\0\0\x16"
                                                                  "TLEN\0\0\0\x0C\0\0\0"
                                                                  "97200000000",
                                                                  32));
    // Stops at the bracket because the reason that follows is not fixed by these tests. The loop
    // below takes the bracket at the end as the sign to check the end of the message as well.
    const std::string noDecodable = ": no audio FFmpeg can decode (";

    const std::vector<std::pair<std::string, std::string>> cases = {
        {missing, missing + ": no such file"},
        {text, text + noDecodable},
        {emptyFile, emptyFile + noDecodable},
        {noAudio, noAudio + noDecodable},
        {unknownKind, unknownKind + noDecodable},
        {directory, directory + ": is a folder, not an audio file"},
        {headerOnly, headerOnly + ": no audio FFmpeg can decode (not one packet of its audio decodes)"},
        {tagOnly, tagOnly + noDecodable},
    };
    for (const auto& [path, expectedError] : cases) {
        MediaTrack track;
        // A refused file must clear the record too; otherwise a caller could show the earlier
        // track's title for it.
        track.title = "left over from an earlier track";
        std::string error;
        EXPECT_FALSE(MediaTagReader::read(path, track, error)) << path;
        EXPECT_EQ(error.rfind(expectedError, 0), 0u) << error;
        if (expectedError.back() == '(') {
            const std::string end = "); the file is left out";
            // The min() guards against an error shorter than the ending: the subtraction then
            // gives 0 and the whole text is compared, where an unsigned wrap-around would make
            // substr() throw.
            EXPECT_EQ(error.substr(error.size() - std::min(error.size(), end.size())), end) << error;
        }
        EXPECT_EQ(track.title, "") << path;
    }
}

/// A file whose headers claim one length while its audio lasts another.
struct LengthCase {
    const char* name;
    std::string file;
    uint32_t expectedMS; // what the audio lasts
    // How far the length read may lie from expectedMS on either side.
    uint32_t toleranceMS;
    const char* problem; // the start of the one problem after "FILE: ", or "" for none
};

void PrintTo(const LengthCase& lengthCase, std::ostream* out) {
    *out << lengthCase.name;
}

TEST_F(MediaTagReaderTest, TheLengthIsWhatTheAudioLastsWhateverTheHeadersClaim) {
    std::string error;
    // 8 good frames (about 0.2 s) and noise, behind an Info header that claims 31:40.
    const std::string damaged = (folder / "damaged.mp3").string();
    // The claimed 1900 s are the 31:40. The expected length of 250 ms with a tolerance of 150
    // accepts 100 to 400 ms, as the point where decoding gives up in the noise is not exact.
    ASSERT_TRUE(CraftedMedia::damagedMp3(damaged, 8, 1900, 5000, error)) << error;
    const std::string claiming = tone("claiming.flac");
    // The tone's audio stays at 1.5 s and only its header claims 97200 s. The problem line must
    // show that as 27:00:00, next to the length that will be played.
    ASSERT_TRUE(CraftedMedia::claimFlacLength(claiming, 27 * 3600, error)) << error;

    const std::vector<LengthCase> cases = {
        {"DamagedMp3", damaged, 250, 150, "its header gives a length of 31:"},
        {"FlacWhoseStreamInfoClaims27Hours", claiming, kToneMS, kLengthToleranceMS,
         "its header gives a length of 27:00:00, but its audio lasts 1.5 s; it plays 1.5 s"},
        {"SoundMp3", tone("sound.mp3"), kToneMS, kLengthToleranceMS, ""},
        {"SoundOgg", tone("sound.ogg"), kToneMS, kLengthToleranceMS, ""},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaTrack track = readTrack(c.file);
        EXPECT_NEAR(double(track.lengthInMS), double(c.expectedMS), double(c.toleranceMS));
        if (*c.problem == '\0') {
            EXPECT_TRUE(track.problems.empty()) << track.problems.front();
            continue;
        }
        ASSERT_EQ(track.problems.size(), 1u);
        EXPECT_EQ(track.problems[0].rfind(c.file + ": " + c.problem, 0), 0u) << track.problems[0];
        // Only the damaged MP3 has to mention a length below one second: for it the value to avoid
        // is npos, so the text must be found. For the FLAC the value to avoid is one past the
        // line's size, which find() cannot return, so the check has no effect there.
        EXPECT_NE(track.problems[0].find("but its audio lasts 0."),
                  c.name == std::string("DamagedMp3") ? std::string::npos : track.problems[0].size() + 1)
            << track.problems[0];
    }
}

/// A file TagLib cannot read, made by ffmpeg with these options, and what a player shows of it.
struct FFmpegOnlyCase {
    const char* name;
    const char* file;
    // For the other cases these are command-line options for ffmpeg, and empty means that the
    // extension alone decides the format.
    std::string options; // "module", "dsf": such a file made byte by byte instead
    std::string title;   // empty: the file's name
    std::string artist;
    std::string album;
    std::string lyrics;
    bool cover; // picture.png, attached
    uint32_t lengthMS;
};

TEST_F(MediaTagReaderTest, FilesTagLibCannotReadGetTheirTagsCoverLyricsAndLengthFromFFmpeg) {
    const std::string tags = "-metadata title=Tide -metadata artist=Testers -metadata album=Shanties";
    const std::string png = (imagesFolder() / "picture.png").string();
    const std::vector<FFmpegOnlyCase> cases = {
        {"AdtsAac", "tide.aac", "-c:a aac -f adts -write_id3v2 1", "Tide", "Testers", "Shanties", "", false,
         2500},
        {"Ac3WithoutTags", "tide.ac3", "", "", "", "", "", false, 2500},
        {"MatroskaAudio", "tide.mka",
         "-metadata LYRICS=\"Sung at sea\" -attach '" + png + "' -metadata:s:t mimetype=image/png", "Tide",
         "Testers", "Shanties", "Sung at sea", true, 2500},
        {"RF64Wave", "tide.wav", "-rf64 always", "Tide", "Testers", "Shanties", "", false, 2500},
        {"DsdStreamFile", "tide.dsf", "dsf", "Tide", "Testers", "Shanties", "", false, 2500},
        {"TrackerModule", "tide.mod", "module", "Sea Tracker", "", "", "", false,
         CraftedMedia::kTrackerModuleMS},
    };
    for (const FFmpegOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.file).string();
        std::string error;
        // These two kinds are built by CraftedMedia with their titles already in the bytes, so the
        // shared tag options do not apply to them.
        if (c.options == "module" || c.options == "dsf") {
            const Bytes bytes = c.options == "module" ? CraftedMedia::trackerModule("Sea Tracker")
                                                      : CraftedMedia::dsf(2.5, "Tide", "Testers", "Shanties");
            write(c.file, std::string(bytes.begin(), bytes.end()));
        } else {
            // A case that expects no title gets no tag options at all, which makes the AC-3 file
            // fall back to its name, "tide".
            const std::string options = c.options + (c.title.empty() ? "" : " " + tags);
            ASSERT_TRUE(GeneratedAudio::makeTone(path, 2.5, 440, options, error)) << error;
        }
        // TagLib refuses them, or (modules) knows no length, which made them play 30 s.
        TagLib::FileRef tagLib(path.c_str());
        // Guards the test's own premise. If the installed TagLib could read one of these files,
        // the checks below might pass without FFmpeg's part being used. The null tests come first,
        // so the length is asked for only when there are properties.
        EXPECT_TRUE(tagLib.isNull() || !tagLib.audioProperties() ||
                    tagLib.audioProperties()->lengthInMilliseconds() == 0)
            << "TagLib reads this file's length after all";

        const MediaTrack track = readTrack(path);

        EXPECT_EQ(track.title, c.title.empty() ? fs::path(c.file).stem().string() : c.title);
        EXPECT_EQ(track.artist, c.artist);
        EXPECT_EQ(track.album, c.album);
        EXPECT_EQ(track.lyrics, c.lyrics);
        EXPECT_EQ(track.lyricsSource, c.lyrics.empty() ? "" : "tags");
        EXPECT_EQ(track.coverArt, c.cover ? image("picture.png") : Bytes());
        EXPECT_EQ(track.coverArtFormat, c.cover ? MediaTagReader::kPngFormat : 0u);
        EXPECT_NEAR(double(track.lengthInMS), double(c.lengthMS), double(kLengthToleranceMS));
        EXPECT_TRUE(track.problems.empty()) << track.problems.front();
    }
}

TEST_F(MediaTagReaderTest, ATrackReadIntoAnUsedRecordKeepsNothingOfTheOldOne) {
    // The record is filled with just what the new file lacks: cover, lyrics and a problem. A
    // reader that assigned only what it finds would leave these in place and show them with the
    // wrong track.
    MediaTrack track;
    track.coverArt = image("picture.jpg");
    track.coverArtFormat = MediaTagReader::kJpegFormat;
    track.lyrics = "old words";
    track.lyricsSource = "tags";
    track.problems = {"old problem"};
    std::string error;

    ASSERT_TRUE(MediaTagReader::read(tone("fresh.mp3"), track, error)) << error;

    EXPECT_EQ(track.title, "fresh");
    EXPECT_TRUE(track.coverArt.empty());
    EXPECT_EQ(track.coverArtFormat, 0u);
    EXPECT_EQ(track.lyrics, "");
    EXPECT_EQ(track.lyricsSource, "");
    EXPECT_TRUE(track.problems.empty());
}

struct SignatureCase {
    const char* name;
    // When this and the bytes are both empty, the case tests input of no length at all, as "empty"
    // does.
    std::string image; // a test image, or empty for the bytes
    Bytes bytes;
    VisualCode format;
};

// Does not derive from MediaTagReaderTest: these cases only look at bytes, so they also run where
// ffmpeg is not installed.
class MediaTagReaderSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

void PrintTo(const SignatureCase& signatureCase, std::ostream* out) {
    *out << signatureCase.name;
}

TEST_P(MediaTagReaderSignatureTest, TheFormatCodeComesFromTheBytesSignature) {
    const Bytes bytes = GetParam().image.empty() ? GetParam().bytes : image(GetParam().image);
    EXPECT_EQ(MediaTagReader::imageFormatOf(bytes), GetParam().format);
}

// The cases expecting 0 mark how much of a signature is required. Three bytes of a TIFF start are
// too few, RIFF counts only with WEBP behind its size, and a GIF must have a known version, so
// "GIF90a" is refused. Two letters "BM" do not make a BMP, since ordinary text can begin with
// them. TIFF is accepted in both byte orders, and with 43 in place of 42 for BigTIFF.
INSTANTIATE_TEST_SUITE_P(
    Images, MediaTagReaderSignatureTest,
    ::testing::Values(
        SignatureCase{"jpg", "picture.jpg", {}, MediaTagReader::kJpegFormat},
        SignatureCase{"progressive_jpg", "picture-progressive.jpg", {}, MediaTagReader::kJpegFormat},
        SignatureCase{"png", "picture.png", {}, MediaTagReader::kPngFormat},
        SignatureCase{"gif", "picture.gif", {}, MediaTagReader::kGifFormat},
        SignatureCase{"bmp", "picture.bmp", {}, MediaTagReader::kBmpFormat},
        // A damaged image still is that kind of image; its decoder says what is wrong with it.
        SignatureCase{"truncated_png", "truncated.png", {}, MediaTagReader::kPngFormat},
        SignatureCase{"webp", "picture.webp", {}, MediaTagReader::kWebpFormat},
        SignatureCase{"animated_webp", "animation.webp", {}, MediaTagReader::kWebpFormat},
        SignatureCase{"tiff", "picture.tiff", {}, MediaTagReader::kTiffFormat},
        SignatureCase{"big_endian_tiff", "", {'M', 'M', 0, 42, 0, 0, 0, 8}, MediaTagReader::kTiffFormat},
        SignatureCase{"bigtiff", "", {'I', 'I', 43, 0, 8, 0, 0, 0}, MediaTagReader::kTiffFormat},
        SignatureCase{"tiff_start_only", "", {'I', 'I', 42}, 0},
        SignatureCase{"riff_of_another_kind",
                      "",
                      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
                      0},
        SignatureCase{"garbage", "garbage.bin", {}, 0}, SignatureCase{"empty", "", {}, 0},
        SignatureCase{"jpeg_start_only", "", {0xFF, 0xD8}, 0},
        SignatureCase{"png_start_only", "", {0x89, 'P', 'N', 'G'}, 0},
        SignatureCase{"gif_of_another_version", "", {'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0}, 0},
        SignatureCase{
            "text_beginning_with_BM",
            "",
            {'B', 'M', 'W', ' ', 'i', 's', ' ', 'a', ' ', 'c', 'a', 'r', ' ', 'm', 'a', 'k', 'e', 'r', '.'},
            0}),
    [](const ::testing::TestParamInfo<SignatureCase>& param) { return std::string(param.param.name); });
