// Rendering audio files through the real program and the real plug-in: `dararizud-host render`
// reads tagged tones (covers, titles, lyrics in tags and beside the files), runs the plug-in headless
// on the session bus it starts for itself (the plug-in reads the lyrics from the host's player there;
// the tests give it no desktop bus) and writes
// a video, or a folder of frames. The results are read back and checked by frame counts, regions of
// sampled frames, the audio, the exit status and the lines on standard error.
#include "CraftedMedia.h"
#include "GeneratedAudio.h"
#include "PngReader.h"
#include "TaggedAudio.h"
#include "VideoReadBack.h"
#include "media/FrameWriter.h"
#include "media/MediaTagReader.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

using DararizudHost::CraftedMedia;
using DararizudHost::FrameWriter;
using DararizudHost::GeneratedAudio;
using DararizudHost::HostFrame;
using DararizudHost::MediaTagReader;
using DararizudHost::MediaTrack;
using DararizudHost::TaggedAudio;
using DararizudHost::VideoReadBack;

namespace {

namespace fs = std::filesystem;

using Colour = VideoReadBack::Colour;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kFps = 30;
constexpr int kSampleRate = 48000;
constexpr int kAacFrame = 1024;

// The plug-in fades its actors in over 5 s and out over the last 5 s of a track by default, so a
// track of a few seconds would never show them at full strength. A listener's preferences make the
// fades short; the render test's tracks then hold still in their middles.
const char* const kPreferences = "kFadeInTimeOnPlayInMS = 1000\n"
                                 "kFadeOutTimeBeforeEndOfTrackInMS = 2000\n";

// While lyrics are on screen the cover is dimmed to a quarter of its colours.
constexpr double kCoverDimmedBesideLyrics = 0.25;
// 4:2:0 video of a scaled picture: flat regions come back this close to the expected colours.
constexpr int kColourTolerance = 12;
// Text is light; the dimmed covers stay below these levels.
constexpr int kTitleLevel = 100;  // some channel of the title's (blue) letters reaches this
constexpr int kLyricsLevel = 200; // every channel of the lyrics' (white) letters reaches this
constexpr size_t kTextPixels = 300;
constexpr uint32_t kTopBandEnd = 50;       // the lyrics' first lines
constexpr uint32_t kBottomBandStart = 312; // the title, under the cover
// A frame counts as faded out when no region is brighter than this.
constexpr int kDarkLevel = 8;

const Colour kRed = {200, 40, 40}; // the quadrants of picture.jpg
const Colour kGreen = {40, 200, 40};
const Colour kBlue = {40, 40, 200};
const Colour kYellow = {220, 220, 60};
const Colour kMagenta = {200, 40, 200}; // the halves of the PNG cover that the test makes
const Colour kCyan = {40, 200, 200};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

bool programAvailable(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// What a run of the program left: its exit status, standard output, and its own lines on standard
/// error (the bus daemon and the progress lines write there too).
struct HostRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
    std::vector<std::string> hostLines; // the lines that begin with "dararizud-host: "
};

/// The track's length as the host takes it (what its audio lasts), in ms.
uint32_t hostLength(const fs::path& path) {
    MediaTrack track;
    std::string error;
    if (!MediaTagReader::read(path.string(), track, error)) {
        ADD_FAILURE() << error;
        return 0;
    }
    return track.lengthInMS;
}

/// The render shows frame i at i * 1000 / fps ms (whole ms) and makes frames while that time lies
/// before the end of the show: the first frame at or after ms is frame ceil(ms * fps / 1000).
size_t firstFrameAt(uint64_t ms) {
    return size_t((ms * kFps + 999) / 1000);
}

Colour scaled(const Colour& colour, double factor) {
    return {uint8_t(std::lround(colour[0] * factor)), uint8_t(std::lround(colour[1] * factor)),
            uint8_t(std::lround(colour[2] * factor))};
}

::testing::AssertionResult colourNear(const Colour& actual, const Colour& expected) {
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(int(actual[c]) - int(expected[c])) > kColourTolerance) {
            return ::testing::AssertionFailure() << "got (" << int(actual[0]) << "," << int(actual[1]) << ","
                                                 << int(actual[2]) << "), expected (" << int(expected[0])
                                                 << "," << int(expected[1]) << "," << int(expected[2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

/// Pixels of the rows [top, bottom) whose channels reach the level: all of them, or any of them.
size_t lightPixels(const HostFrame& frame, uint32_t top, uint32_t bottom, int level, bool everyChannel) {
    size_t count = 0;
    for (uint32_t y = top; y < bottom; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.pixel(x, y);
            const int low = std::min({p[0], p[1], p[2]});
            const int high = std::max({p[0], p[1], p[2]});
            count += (everyChannel ? low : high) >= level ? 1 : 0;
        }
    }
    return count;
}

/// Pixels that differ between two frames in the rows [top, bottom) by more than noise.
size_t differentPixels(const HostFrame& a, const HostFrame& b, uint32_t top, uint32_t bottom) {
    size_t count = 0;
    for (uint32_t y = top; y < bottom; ++y) {
        for (uint32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = a.pixel(x, y);
            const uint8_t* q = b.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(p[c]) - int(q[c])) > 48) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

/// The frequency of the tone in [fromMS, toMS) of the samples, from its rising zero crossings;
/// 0 when the stretch is silent or missing.
double toneFrequency(const std::vector<float>& samples, uint64_t fromMS, uint64_t toMS) {
    const size_t from = size_t(fromMS * kSampleRate / 1000);
    const size_t to = std::min(samples.size(), size_t(toMS * kSampleRate / 1000));
    double energy = 0;
    int rises = 0;
    for (size_t i = from + 1; i < to; ++i) {
        energy += double(samples[i]) * samples[i];
        rises += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    }
    if (to <= from + 1 || std::sqrt(energy / double(to - from)) < 0.02) {
        return 0;
    }
    return rises * double(kSampleRate) / double(to - from);
}

/// A region of a frame and the colour it should have.
struct Region {
    uint32_t x;
    uint32_t y;
    Colour colour;
};

/// One track of the show: its file, tone and what the render should show of it.
struct ShowTrack {
    std::string file;
    int frequencyHz;
    std::vector<Region> cover; // at full strength; the render dims them beside lyrics
    uint32_t lengthInMS = 0;   // as the host takes it
    uint64_t startInMS = 0;    // on the video's time line
};

/// The program run in a temporary folder of the tests' own, with a listener's preferences there
/// instead of the user's.
class MediaRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!canRun()) {
            GTEST_SKIP() << "needs the dbus-daemon and ffmpeg programs";
        }
    }

    static bool canRun() { return programAvailable("dbus-daemon") && GeneratedAudio::available(); }

    /// A new, empty folder (besides the preferences) for the suite.
    static fs::path* makeFolder(const std::string& suite) {
        auto* folder = new fs::path(fs::temp_directory_path() /
                                    ("dararizud-render-" + std::to_string(getpid()) + "-" + suite));
        fs::remove_all(*folder);
        const fs::path settings = *folder / "config" / "Vizizidud" / "Dararizud";
        fs::create_directories(settings);
        std::ofstream(settings / "Preferences.txt") << kPreferences;
        return folder;
    }

    static void removeFolder(fs::path*& folder) {
        if (folder) {
            std::error_code ignored;
            fs::remove_all(*folder, ignored);
            delete folder;
            folder = nullptr;
        }
    }

    /// Runs `dararizud-host render FILES -o OUTPUT` in the folder, without a desktop bus: the lyrics
    /// reach the plug-in on the bus the host starts for the render.
    /// cores: "" for all the machine has, else a CPU list for taskset ("0,1").
    static HostRun render(const fs::path& folder, const std::vector<std::string>& files,
                          const std::string& output, const std::string& size, const std::string& cores = "") {
        static int runs = 0;
        const fs::path errorsFile = folder / ("stderr-" + std::to_string(++runs) + ".txt");
        std::string command =
            "cd " + quoted(folder.string()) + " && XDG_CONFIG_HOME=" + quoted((folder / "config").string()) +
            " env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" + quoted((folder / "no-runtime").string()) +
            (cores.empty() ? std::string() : " taskset -c " + cores) + " " + quoted(DARARIZUD_HOST_PROGRAM) +
            " --plugin " + quoted(DARARIZUD_PLUGIN_LIBRARY) + " render";
        for (const std::string& file : files) {
            command += " " + quoted(file);
        }
        command += " -o " + quoted(output) + " --size " + size + " --fps " + std::to_string(kFps) + " 2>" +
                   quoted(errorsFile.string());
        HostRun run;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            run.errors = "cannot start the program";
            return run;
        }
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            run.output += buffer;
        }
        const int status = pclose(pipe);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.errors = fileText(errorsFile);
        std::istringstream lines(run.errors);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("dararizud-host: ", 0) == 0) {
                run.hostLines.push_back(line);
            }
        }
        return run;
    }
};

/// Two tagged tones, rendered once at 640x360 for the tests that read the video.
class MediaRenderSessionTest : public MediaRenderTest {
protected:
    static void SetUpTestSuite() {
        if (!canRun()) {
            return;
        }
        folder = makeFolder("show");
        setUpError = makeFiles();
        if (setUpError.empty()) {
            showRun = new HostRun(render({"morning.mp3", "evening.flac"}, "show.mp4"));
        }
    }

    static void TearDownTestSuite() {
        removeFolder(folder);
        delete showRun;
        showRun = nullptr;
    }

    void SetUp() override {
        MediaRenderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(setUpError, "");
        ASSERT_NE(showRun, nullptr);
    }

    /// A 7 s MP3 with lyrics in its tags and a JPEG cover, and a 6 s FLAC with a PNG cover and its
    /// lyrics in an LRC file beside it.
    static std::string makeFiles() {
        std::string error;
        const fs::path& f = *folder;
        if (!GeneratedAudio::makeTone((f / "morning.mp3").string(), 7.0, 440, error) ||
            !GeneratedAudio::makeTone((f / "evening.flac").string(), 6.0, 660, error)) {
            return error;
        }
        TaggedAudio::Tags morning;
        morning.title = "Morning Tide";
        morning.artist = "The Testers";
        morning.album = "Rendered Shanties";
        morning.pictures = {
            {TaggedAudio::kFrontCover, fileBytes(imagesFolder() / "picture.jpg"), "image/jpeg"}};
        morning.lyrics = {"Over the sea at morning\nThe tide runs high\nAnd the gulls are crying"};
        if (morning.pictures[0].bytes.empty()) {
            return "the test image picture.jpg is missing";
        }
        TaggedAudio::Tags evening;
        evening.title = "Evening Tide";
        evening.artist = "The Testers";
        evening.album = "Rendered Shanties";
        std::vector<uint8_t> png;
        if (!FrameWriter::encodePng(twoHalves(kMagenta, kCyan), png, error)) {
            return error;
        }
        evening.pictures = {{TaggedAudio::kFrontCover, png, "image/png"}};
        std::ofstream(f / "evening.lrc") << "[00:00.50]Home again at evening\n[00:02.00]The tide runs low\n";
        if (!TaggedAudio::write((f / "morning.mp3").string(), morning, error) ||
            !TaggedAudio::write((f / "evening.flac").string(), evening, error)) {
            return error;
        }
        // picture.jpg is 3:2 and red, green / blue, yellow in quadrants; it is fitted into the
        // canvas above the title. The PNG is 2:1, magenta over cyan, and fills the width.
        tracks = {{"morning.mp3",
                   440,
                   {{180, 90, kRed}, {460, 90, kGreen}, {180, 230, kBlue}, {460, 230, kYellow}}},
                  {"evening.flac",
                   660,
                   {{100, 90, kMagenta}, {540, 90, kMagenta}, {100, 230, kCyan}, {540, 230, kCyan}}}};
        uint64_t start = 0;
        for (ShowTrack& track : tracks) {
            track.lengthInMS = hostLength(f / track.file);
            track.startInMS = start;
            start += track.lengthInMS;
        }
        return std::string();
    }

    static fs::path imagesFolder() {
        return fs::path(__FILE__).parent_path() / ".." / ".." / "data" / "images";
    }

    /// A 32x16 picture: top half one colour, bottom half the other.
    static HostFrame twoHalves(const Colour& top, const Colour& bottom) {
        HostFrame frame;
        frame.width = 32;
        frame.height = 16;
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const Colour& c = y < frame.height / 2 ? top : bottom;
                frame.pixels.insert(frame.pixels.end(), {c[0], c[1], c[2], 255});
            }
        }
        return frame;
    }

    static HostRun render(const std::vector<std::string>& files, const std::string& output,
                          const std::string& cores = "") {
        return MediaRenderTest::render(*folder, files, output,
                                       std::to_string(kWidth) + "x" + std::to_string(kHeight), cores);
    }

    static uint64_t showLengthInMS() { return tracks.back().startInMS + tracks.back().lengthInMS; }

    /// The track of a frame and the frame's place in it, such as "frame 3 of evening.flac".
    static std::string whereInTheShow(size_t frame) {
        for (size_t k = tracks.size(); k-- > 0;) {
            const size_t first = firstFrameAt(tracks[k].startInMS);
            if (frame >= first) {
                return "frame " + std::to_string(frame - first) + " of " + tracks[k].file;
            }
        }
        return "before the show";
    }

    static fs::path* folder;
    static std::string setUpError;
    static std::vector<ShowTrack> tracks;
    static HostRun* showRun;
};

fs::path* MediaRenderSessionTest::folder = nullptr;
std::string MediaRenderSessionTest::setUpError;
std::vector<ShowTrack> MediaRenderSessionTest::tracks;
HostRun* MediaRenderSessionTest::showRun = nullptr;

TEST_F(MediaRenderSessionTest, RendersEveryFrameOfTheTracksWithTheirAudio) {
    ASSERT_EQ(showRun->exitStatus, 0) << showRun->errors;
    EXPECT_TRUE(showRun->hostLines.empty()) << showRun->errors;
    const size_t frames = firstFrameAt(showLengthInMS());
    EXPECT_NE(showRun->output.find("rendered " + std::to_string(frames) + " frames"), std::string::npos)
        << showRun->output;

    const VideoReadBack back =
        VideoReadBack::read((*folder / "show.mp4").string(), [](size_t) { return false; });
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.frames.size(), frames);
    EXPECT_EQ(back.width, int(kWidth));
    EXPECT_EQ(back.height, int(kHeight));
    const double seconds = double(frames) / kFps;
    EXPECT_NEAR(back.durationSeconds, seconds, double(kAacFrame) / kSampleRate);
    ASSERT_TRUE(back.hasAudio);
    EXPECT_NEAR(double(back.left.size()), seconds * kSampleRate, kAacFrame);
    for (const ShowTrack& track : tracks) {
        // Each file's tone under its own stretch of the video.
        const double frequency =
            toneFrequency(back.left, track.startInMS + 500, track.startInMS + track.lengthInMS - 500);
        EXPECT_NEAR(frequency, track.frequencyHz, track.frequencyHz * 0.03) << track.file;
    }
}

TEST_F(MediaRenderSessionTest, EachTrackShowsItsCoverTitleAndLyricsInItsMiddleAndFadesOutByItsEnd) {
    ASSERT_EQ(showRun->exitStatus, 0) << showRun->errors;
    std::vector<size_t> middles;
    std::vector<size_t> lasts;
    for (const ShowTrack& track : tracks) {
        middles.push_back(firstFrameAt(track.startInMS + track.lengthInMS / 2));
        lasts.push_back(firstFrameAt(track.startInMS + track.lengthInMS) - 1);
    }
    const auto picked = [&](size_t i) {
        return i == 0 || std::count(middles.begin(), middles.end(), i) > 0 ||
               std::count(lasts.begin(), lasts.end(), i) > 0;
    };
    const VideoReadBack back = VideoReadBack::read((*folder / "show.mp4").string(), picked);
    ASSERT_EQ(back.error, "");
    ASSERT_EQ(back.frames.size(), lasts.back() + 1);

    for (size_t k = 0; k < tracks.size(); ++k) {
        SCOPED_TRACE(tracks[k].file);
        const HostFrame& middle = back.frames[middles[k]];
        for (const Region& region : tracks[k].cover) {
            EXPECT_TRUE(colourNear(VideoReadBack::meanAround(middle, region.x, region.y),
                                   scaled(region.colour, kCoverDimmedBesideLyrics)))
                << "cover at " << region.x << "," << region.y << " of frame " << middles[k];
        }
        EXPECT_GE(lightPixels(middle, 0, kTopBandEnd, kLyricsLevel, true), kTextPixels) << "no lyrics on top";
        EXPECT_GE(lightPixels(middle, kBottomBandStart, kHeight, kTitleLevel, false), kTextPixels)
            << "no title at the bottom";

        const HostFrame& last = back.frames[lasts[k]];
        for (const Region& region : tracks[k].cover) {
            const Colour colour = VideoReadBack::meanAround(last, region.x, region.y);
            EXPECT_LE(*std::max_element(colour.begin(), colour.end()), kDarkLevel)
                << "the cover has not faded out in frame " << lasts[k];
        }
        EXPECT_EQ(lightPixels(last, 0, kHeight, kTitleLevel, false), 0u) << "text left in frame " << lasts[k];
    }
    // The second track's title and lyrics replace the first's.
    const HostFrame& first = back.frames[middles[0]];
    const HostFrame& second = back.frames[middles[1]];
    EXPECT_GE(differentPixels(first, second, 0, kTopBandEnd), kTextPixels);
    EXPECT_GE(differentPixels(first, second, kBottomBandStart, kHeight), kTextPixels);
    // Nothing shows before the plug-in has faded anything in.
    EXPECT_EQ(lightPixels(back.frames[0], 0, kHeight, kDarkLevel, false), 0u);
}

// The second render runs on two cores (the first on all of them): the plug-in, the encoder's
// thread and x264's own threads then take turns differently, and the frames must not notice.
TEST_F(MediaRenderSessionTest, ASecondRenderOfTheSameFilesGivesTheSameFrames) {
    ASSERT_EQ(showRun->exitStatus, 0) << showRun->errors;
    const HostRun again = render({"morning.mp3", "evening.flac"}, "again.mp4", "0,1");
    ASSERT_EQ(again.exitStatus, 0) << again.errors;

    const auto none = [](size_t) { return false; };
    const VideoReadBack first = VideoReadBack::read((*folder / "show.mp4").string(), none);
    const VideoReadBack second = VideoReadBack::read((*folder / "again.mp4").string(), none);
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    ASSERT_EQ(first.frameDigests.size(), second.frameDigests.size());
    for (size_t i = 0; i < first.frameDigests.size(); ++i) {
        ASSERT_EQ(first.frameDigests[i], second.frameDigests[i])
            << "the renders differ from frame " << i << " (" << whereInTheShow(i) << ")";
    }
    EXPECT_EQ(first.left, second.left) << "the audio differs";
}

/// How a render ends: its exit status, what it says and what it leaves.
struct OutcomeCase {
    const char* name;
    std::vector<std::string> files; // of the test's folder; "gone.mp3" does not exist
    std::string output;             // in a folder of the case's own
    int exitStatus;
    /// Parts of the lines the host writes on standard error of its own, one for each, in order
    /// (the libraries' lines it passes on, which name their file, aside).
    std::vector<std::string> hostLines;
    enum class Leaves { Video, Frames, Nothing } leaves;
    double seconds = 0; // of the video or frames
    size_t frameTolerance = 0;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

/// A 2 s Ogg tone without tags, and files in trouble, rendered small: these cases are about the
/// program's outcome.
class MediaRenderOutcomeTest : public MediaRenderTest, public ::testing::WithParamInterface<OutcomeCase> {
protected:
    static void SetUpTestSuite() {
        if (canRun()) {
            folder = makeFolder("outcomes");
            setUpError = makeFiles(*folder);
        }
    }

    static void TearDownTestSuite() { removeFolder(folder); }

    void SetUp() override {
        MediaRenderTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(setUpError, "");
        }
    }

    static std::string makeFiles(const fs::path& f) {
        std::string error;
        const auto image = [](const char* name) {
            return fileBytes(fs::path(__FILE__).parent_path() / ".." / ".." / "data" / "images" / name);
        };
        TaggedAudio::Tags damagedCover;
        damagedCover.pictures = {
            {TaggedAudio::kFrontCover, CraftedMedia::damagedPng(image("picture.png"), "IDAT"), "image/png"}};
        TaggedAudio::Tags garbageCover;
        garbageCover.pictures = {{TaggedAudio::kFrontCover, image("garbage.bin"), "image/png"}};
        const CraftedMedia::Bytes flac = CraftedMedia::headerOnlyFlac(20);
        std::ofstream(f / "header-only.flac", std::ios::binary)
            .write(reinterpret_cast<const char*>(flac.data()), std::streamsize(flac.size()));
        if (!GeneratedAudio::makeTone((f / "short.ogg").string(), 2.0, 550, error) ||
            !GeneratedAudio::makeTone((f / "damaged-cover.ogg").string(), 2.0, 550, error) ||
            !GeneratedAudio::makeTone((f / "garbage-cover.ogg").string(), 2.0, 550, error) ||
            !GeneratedAudio::makeTone((f / "tide.aac").string(), 2.0, 550,
                                      "-c:a aac -f adts -write_id3v2 1 -metadata title=Tide", error) ||
            !TaggedAudio::write((f / "damaged-cover.ogg").string(), damagedCover, error) ||
            !TaggedAudio::write((f / "garbage-cover.ogg").string(), garbageCover, error) ||
            // About 0.2 s of audio and noise behind a header that claims 31:40.
            !CraftedMedia::damagedMp3((f / "damaged.mp3").string(), 8, 1900, 5000, error)) {
            return error;
        }
        return std::string();
    }

    static fs::path* folder;
    static std::string setUpError;
};

fs::path* MediaRenderOutcomeTest::folder = nullptr;
std::string MediaRenderOutcomeTest::setUpError;

TEST_P(MediaRenderOutcomeTest, SaysWhatWentWrongAtOnceAndLeavesOnlyWhatItCouldMake) {
    const OutcomeCase& c = GetParam();
    const fs::path caseFolder = *folder / c.name;
    fs::create_directories(caseFolder);
    const std::string output = (fs::path(c.name) / c.output).string();

    const HostRun run = render(*folder, c.files, output, "320x180");

    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.errors;
    std::vector<std::string> ownLines;
    for (const std::string& line : run.hostLines) {
        if (line.find(": FFmpeg: ") == std::string::npos) {
            ownLines.push_back(line);
            continue;
        }
        // The libraries' lines name the file they are about.
        bool named = line.rfind("dararizud-host: " + output + ": ", 0) == 0;
        for (const std::string& file : c.files) {
            named = named || line.rfind("dararizud-host: " + file + ": ", 0) == 0;
        }
        EXPECT_TRUE(named) << line;
    }
    ASSERT_EQ(ownLines.size(), c.hostLines.size()) << run.errors;
    for (size_t i = 0; i < ownLines.size(); ++i) {
        EXPECT_NE(ownLines[i].find(c.hostLines[i]), std::string::npos) << ownLines[i];
    }
    // Nothing of FFmpeg's reaches the terminal in its own form ("[mp3 @ 0x...] ...").
    EXPECT_EQ(run.errors.find(" @ 0x"), std::string::npos) << run.errors;

    const size_t frames = firstFrameAt(uint64_t(std::llround(c.seconds * 1000)));
    const auto nearFrames = [&](size_t count) {
        return count + c.frameTolerance >= frames && count <= frames + c.frameTolerance;
    };
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(caseFolder)) {
        left.push_back(fs::relative(entry.path(), caseFolder).string());
    }
    std::sort(left.begin(), left.end());

    switch (c.leaves) {
    case OutcomeCase::Leaves::Nothing:
        EXPECT_TRUE(left.empty()) << left.front();
        break;
    case OutcomeCase::Leaves::Video: {
        EXPECT_EQ(left, std::vector<std::string>{c.output});
        const VideoReadBack back =
            VideoReadBack::read((*folder / output).string(), [](size_t) { return false; });
        ASSERT_EQ(back.error, "");
        EXPECT_TRUE(nearFrames(back.frames.size())) << back.frames.size() << " frames, not " << frames;
        EXPECT_EQ(back.width, 320);
        EXPECT_TRUE(back.hasAudio);
        // Progress from the start: each track is named as its render begins.
        EXPECT_NE(run.errors.find("rendering track 1 of "), std::string::npos) << run.errors;
        break;
    }
    case OutcomeCase::Leaves::Frames: {
        // The folder and frame-000001.png ... in it, one a frame.
        ASSERT_EQ(left.size(), frames + 1);
        for (size_t i = 1; i <= frames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06zu.png", i);
            EXPECT_EQ(left[i], (fs::path(c.output) / name).string());
        }
        for (const size_t i : {size_t(1), frames}) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06zu.png", i);
            HostFrame frame;
            std::string error;
            ASSERT_TRUE(PngReader::read((caseFolder / c.output / name).string(), frame, error)) << error;
            EXPECT_EQ(frame.width, 320u);
            EXPECT_EQ(frame.height, 180u);
        }
        break;
    }
    }
}

using Leaves = OutcomeCase::Leaves;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MediaRenderOutcomeTest,
    ::testing::Values(
        OutcomeCase{"missing_file",
                    {"short.ogg", "gone.mp3", "short.ogg"},
                    "with-gap.mp4",
                    1,
                    {"gone.mp3: no such file"},
                    Leaves::Video,
                    4.0,
                    1},
        OutcomeCase{"format_without_encoder",
                    {"short.ogg"},
                    "show.webm",
                    1,
                    {"neither H.264 nor MPEG-4"},
                    Leaves::Nothing},
        OutcomeCase{"folder_that_does_not_exist",
                    {"short.ogg"},
                    "nowhere/show.mp4",
                    1,
                    {"No such file or directory"},
                    Leaves::Nothing},
        OutcomeCase{"folder_of_frames", {"short.ogg"}, "frames/", 0, {}, Leaves::Frames, 2.0, 0},
        // The header claims 31:40; the render lasts as long as the audio that is there.
        OutcomeCase{"damaged_mp3",
                    {"damaged.mp3"},
                    "damaged.mp4",
                    1,
                    {"damaged.mp3: its header gives a length of 31:"},
                    Leaves::Video,
                    0.25,
                    5},
        OutcomeCase{
            "header_without_audio_beside_a_good_file",
            {"header-only.flac", "short.ogg"},
            "one.mp4",
            1,
            {"header-only.flac: no audio FFmpeg can decode (not one packet of its audio decodes); the "
             "file is left out"},
            Leaves::Video,
            2.0,
            1},
        OutcomeCase{"nothing_but_a_header_without_audio",
                    {"header-only.flac"},
                    "none.mp4",
                    1,
                    {"header-only.flac: no audio FFmpeg can decode", "none of the files can be rendered"},
                    Leaves::Nothing},
        // A cover damaged behind its signature and one that is no image at all are told of alike.
        OutcomeCase{"cover_damaged_behind_its_signature",
                    {"damaged-cover.ogg"},
                    "damaged-cover.mp4",
                    1,
                    {"damaged-cover.ogg: the embedded cover is a damaged PNG image ("},
                    Leaves::Video,
                    2.0,
                    1},
        OutcomeCase{
            "cover_that_is_no_image",
            {"garbage-cover.ogg"},
            "garbage-cover.mp4",
            1,
            {"garbage-cover.ogg: the embedded cover is not a JPEG, PNG, BMP, GIF, WebP or TIFF image"},
            Leaves::Video,
            2.0,
            1},
        // TagLib cannot read ADTS: FFmpeg's tags and length.
        OutcomeCase{"adts_aac", {"tide.aac"}, "tide.mp4", 0, {}, Leaves::Video, 2.0, 2}),
    [](const ::testing::TestParamInfo<OutcomeCase>& param) { return std::string(param.param.name); });

} // namespace
