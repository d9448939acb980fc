// Writing video files: frames of known colours and tone files as audio stretches go in; the file is
// read back with FFmpeg's libraries and its frames, colours, audio time line and length are checked.
#include "media/VideoEncoder.h"

#include "GeneratedAudio.h"
#include "VideoReadBack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

using DararizudHost::AudioSegment;
using DararizudHost::GeneratedAudio;
using DararizudHost::HostFrame;
using DararizudHost::VideoEncoder;
using DararizudHost::VideoReadBack;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kFps = 30;
constexpr int kSampleRate = 48000;
// An AAC frame holds 1024 samples, about 21.3 ms at 48 kHz. Lengths of files and audio are
// compared with this much tolerance.
constexpr int kAacFrame = 1024;
// 4:2:0 video at good quality: flat regions come back this close to the colours written.
constexpr int kColourTolerance = 12;
// Tones of the generated files; their level is far above this, silence far below.
constexpr double kLoudRms = 0.02;
constexpr double kSilentRms = 0.002;

using Colour = VideoReadBack::Colour;

const Colour kColours[] = {{230, 40, 40}, {40, 200, 60},  {30, 60, 220}, {240, 240, 240},
                           {20, 20, 20},  {200, 180, 30}, {120, 40, 160}};
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];

/// The colours of frame i: top left, top right, bottom. Three regions catch mirrored and flipped
/// pictures; the rotation through the table catches frames out of order.
std::array<Colour, 3> coloursOf(size_t i) {
    // Frame 0 takes entries 0, 2 and 4; frame 5 wraps round to 5, 0 and 2. The offsets differ by
    // less than the seven entries, so the three regions of a frame never share a colour, and the
    // pattern repeats only after seven frames.
    return {kColours[i % kColourCount], kColours[(i + 2) % kColourCount], kColours[(i + 4) % kColourCount]};
}

// Pixels are four bytes each, rows follow one another without padding, and the last byte is always
// 255. Passing another size gives a frame that the encoder should turn down.
HostFrame frameOf(size_t i, uint32_t width = kWidth, uint32_t height = kHeight) {
    const std::array<Colour, 3> colours = coloursOf(i);
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The lower half is one region across the full width; only the upper half is split at
            // the middle.
            const Colour& c = y >= height / 2 ? colours[2] : x < width / 2 ? colours[0] : colours[1];
            uint8_t* p = &frame.pixels[(size_t(y) * width + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    }
    return frame;
}

::testing::AssertionResult colourNear(const Colour& actual, const Colour& expected) {
    // Each channel is judged on its own: a written 230 may come back as anything from 218 to 242.
    // Returning a result instead of a bool lets the failure message show both colours.
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(int(actual[c]) - int(expected[c])) > kColourTolerance) {
            return ::testing::AssertionFailure() << "got (" << int(actual[0]) << "," << int(actual[1]) << ","
                                                 << int(actual[2]) << "), wrote (" << int(expected[0]) << ","
                                                 << int(expected[1]) << "," << int(expected[2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Samples the middle of each region, (80,45), (240,45) and (160,135) in a 320x180 picture, well
// away from the borders where compression blends neighbouring colours. The count is asserted first
// because the loop indexes back.frames up to it. It works only for frames made by frameOf at its
// default size and numbered from 0.
void expectFramesAsWritten(const VideoReadBack& back, size_t count) {
    ASSERT_EQ(back.frames.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const std::array<Colour, 3> colours = coloursOf(i);
        EXPECT_TRUE(
            colourNear(VideoReadBack::meanAround(back.frames[i], kWidth / 4, kHeight / 4), colours[0]))
            << "frame " << i;
        EXPECT_TRUE(
            colourNear(VideoReadBack::meanAround(back.frames[i], kWidth * 3 / 4, kHeight / 4), colours[1]))
            << "frame " << i;
        EXPECT_TRUE(
            colourNear(VideoReadBack::meanAround(back.frames[i], kWidth / 2, kHeight * 3 / 4), colours[2]))
            << "frame " << i;
    }
}

/// What a stretch of the decoded audio should hold: a tone of this frequency, or silence (0).
struct Window {
    int fromMS;
    int toMS;
    int frequencyHz;
};

// Measures loudness as RMS and pitch by counting rises through zero, one for each period of a
// tone. For the window 50 to 550 ms at 440 Hz it reads samples 2400 up to 26400, and about 220
// rises in 500 ms give 440 Hz.
void expectAudioWindow(const std::vector<float>& samples, const Window& window) {
    const size_t from = size_t(window.fromMS) * kSampleRate / 1000;
    const size_t to = size_t(window.toMS) * kSampleRate / 1000;
    // Ends the function before the loop could read past the end of a track that is too short.
    ASSERT_LE(to, samples.size()) << "the audio ends before " << window.toMS << " ms";
    double energy = 0;
    int rises = 0;
    for (size_t i = from; i < to; ++i) {
        energy += double(samples[i]) * samples[i];
        // The first sample of the window has no predecessor inside it, and for a window starting
        // at 0 the index i - 1 would wrap round.
        if (i > from && samples[i - 1] < 0 && samples[i] >= 0) {
            ++rises;
        }
    }
    const double rms = std::sqrt(energy / double(to - from));
    const std::string where = std::to_string(window.fromMS) + "-" + std::to_string(window.toMS) + " ms";
    // Silence is judged by level alone; a pitch counted from coding noise would mean nothing.
    if (window.frequencyHz == 0) {
        EXPECT_LT(rms, kSilentRms) << "silence expected at " << where;
        return;
    }
    EXPECT_GT(rms, kLoudRms) << "a tone expected at " << where;
    // The pitch shows that the samples were resampled to the output rate, not just copied.
    const double frequency = rises * 1000.0 / (window.toMS - window.fromMS);
    // Counting whole rises can be off by about one. In the shortest tone window, 160 ms, that is
    // 6.25 Hz, still inside the 13.2 Hz that 3 % of 440 allows.
    EXPECT_NEAR(frequency, window.frequencyHz, window.frequencyHz * 0.03) << "at " << where;
}

// A file that cannot be opened reads as empty, so the check for emptiness keeps two missing files
// from passing as equal.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    const std::vector<char> x{std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>()};
    const std::vector<char> y{std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>()};
    return !x.empty() && x == y;
}

// Shares one pair of tone files among the tests of a suite and gives each test an empty folder of
// its own below them. The parameterised fixtures derive from this class, so the suite set-up and
// teardown run again for each of their suites on the same static members.
class VideoEncoderTest : public ::testing::Test {
protected:
    // One second of tone each: 440 Hz as MP3 and 880 Hz as FLAC, both at 44.1 kHz.
    static void SetUpTestSuite() {
        haveFfmpeg = GeneratedAudio::available();
        // Without ffmpeg the tones pointer stays null; SetUp then skips each test before anything
        // uses it.
        if (!haveFfmpeg) {
            return;
        }
        // The process id keeps test programs that run at the same time out of each other's folder.
        tones =
            new fs::path(fs::temp_directory_path() / ("dararizud-video-tones-" + std::to_string(getpid())));
        fs::create_directories(*tones);
        std::string error;
        // The second tone is tried only if the first was made, so the error kept is that of the
        // one that failed. The outcome is stored here and asserted in SetUp, where it fails each
        // test with its reason.
        toneReady = GeneratedAudio::makeTone((*tones / "low.mp3").string(), 1.0, 440, error) &&
                    GeneratedAudio::makeTone((*tones / "high.flac").string(), 1.0, 880, error);
        toneError = error;
    }

    static void TearDownTestSuite() {
        // The pointer is null when ffmpeg was not there. Resetting it after the delete leaves the
        // next suite a clean start, and removing the tree also takes the folders of the single
        // tests with it.
        if (tones) {
            fs::remove_all(*tones);
            delete tones;
            tones = nullptr;
        }
    }

    void SetUp() override {
        // This comes before the check of toneReady, which is false without ffmpeg as well: a
        // machine lacking the program should skip the tests, not fail them.
        if (!haveFfmpeg) {
            GTEST_SKIP() << "needs the ffmpeg program to make audio files";
        }
        ASSERT_TRUE(toneReady) << toneError;
        // Tests compare the whole content of their folder, so files of another test must not turn
        // up in it.
        folder = *tones / ("test-" + std::to_string(counter++));
        fs::create_directories(folder);
    }

    static std::string low() { return (*tones / "low.mp3").string(); }
    static std::string high() { return (*tones / "high.flac").string(); }

    // Valid settings for the usual size and rate; tests change single fields afterwards. The
    // default of no segments asks for a video without sound.
    VideoEncoder::Settings settings(const std::string& name, std::vector<AudioSegment> audio = {}) const {
        VideoEncoder::Settings s;
        s.path = (folder / name).string();
        s.width = kWidth;
        s.height = kHeight;
        s.framesPerSecond = kFps;
        s.audio = std::move(audio);
        return s;
    }

    /// Encodes frames 0..count-1 and finishes; the problems of the audio go to problems.
    void render(const VideoEncoder::Settings& s, size_t count, std::vector<std::string>* problems = nullptr) {
        // The ASSERTs below leave only this function, so a test that calls it still goes on to its
        // own checks of the file.
        std::string error;
        std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(s, error);
        ASSERT_TRUE(encoder) << error;
        for (size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(encoder->addFrame(frameOf(i), error)) << "frame " << i << ": " << error;
        }
        ASSERT_TRUE(encoder->finish(error)) << error;
        EXPECT_EQ(encoder->framesWritten(), count);
        EXPECT_GT(encoder->encodingSeconds(), 0.0);
        // A caller that passes no list expects all of its audio to play, so a reported problem
        // fails the test.
        if (problems) {
            *problems = encoder->problems();
        } else {
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(encoder->problems().empty()) << encoder->problems().front();
        }
    }

    // Directory order is unspecified; the callers compare with one name or with none, so the names
    // are not sorted.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    static bool haveFfmpeg;
    static fs::path* tones;
    static bool toneReady;
    static std::string toneError;
    static int counter;
    fs::path folder;
};

bool VideoEncoderTest::haveFfmpeg = false;
fs::path* VideoEncoderTest::tones = nullptr;
bool VideoEncoderTest::toneReady = false;
std::string VideoEncoderTest::toneError;
int VideoEncoderTest::counter = 0;

TEST_F(VideoEncoderTest, WritesEveryFrameInItsColoursWithTheAudioOfItsSegments) {
    const size_t frames = 45; // 1.5 s
    // A segment is a file, its start and its length in ms: the low tone fills 0 to 600, the high
    // one 800 to 1200, and the rest of the 1500 ms is silent.
    render(settings("show.mp4", {{low(), 0, 600}, {high(), 800, 400}}), frames);

    // Once finished, the target is alone in the folder; the partial file written on the way must
    // be gone.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"show.mp4"});
    const VideoReadBack back = VideoReadBack::read((folder / "show.mp4").string());
    ASSERT_EQ(back.error, "");
    EXPECT_NE(back.formatName.find("mp4"), std::string::npos) << back.formatName;
    EXPECT_NEAR(back.durationSeconds, 1.5, double(kAacFrame) / kSampleRate);
    EXPECT_EQ(back.width, int(kWidth));
    EXPECT_EQ(back.height, int(kHeight));
    expectFramesAsWritten(back, frames);

    ASSERT_TRUE(back.hasAudio);
    EXPECT_EQ(back.sampleRate, kSampleRate);
    EXPECT_EQ(back.channels, 2);
    // One channel of 1.5 s at 48 kHz is 72000 samples, give or take one AAC frame.
    EXPECT_NEAR(double(back.left.size()), 1.5 * kSampleRate, kAacFrame);
    // Each window keeps 50 ms away from the edges of its stretch, where the codec smears the
    // change between tone and silence.
    for (const Window& window :
         {Window{50, 550, 440}, Window{650, 750, 0}, Window{850, 1150, 880}, Window{1250, 1450, 0}}) {
        expectAudioWindow(back.left, window);
    }
}

/// A time line of stretches and what the decoded audio holds where.
struct TimeLineCase {
    const char* description;
    size_t frames;
    std::vector<AudioSegment> segments; // paths "low", "high" or a missing file's name
    std::vector<Window> windows;
    const char* problemNaming; // "" when all files play
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its description
// instead of dumping its bytes.
void PrintTo(const TimeLineCase& c, std::ostream* out) {
    *out << c.description;
}

class VideoEncoderTimeLineTest : public VideoEncoderTest,
                                 public ::testing::WithParamInterface<TimeLineCase> {};

TEST_P(VideoEncoderTimeLineTest, AudioFollowsTheStretchesAndEndsWithTheVideo) {
    const TimeLineCase& c = GetParam();
    SCOPED_TRACE(c.description);
    // The parameter is const and its paths are placeholders, so they are filled in on a copy. They
    // cannot be real paths in the table, because the table is built before the suite set-up has
    // chosen the folder of the tones.
    std::vector<AudioSegment> segments = c.segments;
    for (AudioSegment& segment : segments) {
        if (segment.path == "low" || segment.path == "high") {
            segment.path = segment.path == "low" ? low() : high();
            continue;
        }
        segment.path = (folder / segment.path).string();
        // Only this name gets a file, one with text in it. Other unknown names are left without a
        // file, which is the case of the missing one.
        if (segment.path.find("not-audio") != std::string::npos) {
            std::ofstream(segment.path) << "These are words, not sound.\n";
        }
    }
    std::vector<std::string> problems;
    render(settings("timeline.mp4", segments), c.frames, &problems);

    if (std::string(c.problemNaming).empty()) {
        EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
        // Exactly one problem is expected for a file that cannot be played, and it has to name
        // that file.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problemNaming), std::string::npos) << problems[0];
    }
    const VideoReadBack back = VideoReadBack::read((folder / "timeline.mp4").string());
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.frames.size(), c.frames);
    // The number of frames sets the length, whatever the stretches ask for: 12 frames at 30 per
    // second are 0.4 s, or 19200 samples, though the stretches of that case run to 2200 ms.
    const double seconds = double(c.frames) / kFps;
    EXPECT_NEAR(back.durationSeconds, seconds, double(kAacFrame) / kSampleRate);
    ASSERT_TRUE(back.hasAudio);
    EXPECT_NEAR(double(back.left.size()), seconds * kSampleRate, kAacFrame);
    for (const Window& window : c.windows) {
        expectAudioWindow(back.left, window);
    }
}

// The windows follow from the stretches and from the tones being one second long. A stretch of
// 3000 ms with the low tone sounds until 1000 ms and is silent up to the video's end at 1500. One
// that starts at -700 and lasts 1000 ms ends at 300, so the tone is expected until 260 and silence
// from 360. In the case that stops early the two stretches overlap from 200 ms, so only the time
// before that is checked for pitch.
INSTANTIATE_TEST_SUITE_P(
    Stretches, VideoEncoderTimeLineTest,
    ::testing::Values(TimeLineCase{"a missing file is a silent stretch and one problem",
                                   30,
                                   {{"missing.mp3", 0, 500}, {"high", 500, 500}},
                                   {{50, 450, 0}, {550, 950, 880}},
                                   "missing.mp3"},
                      TimeLineCase{"a file shorter than its stretch is followed by silence",
                                   45,
                                   {{"low", 0, 3000}},
                                   {{50, 950, 440}, {1050, 1450, 0}},
                                   ""},
                      TimeLineCase{"a render that stops early cuts the audio at its last frame",
                                   12,
                                   {{"low", 0, 1000}, {"high", 200, 2000}},
                                   {{20, 180, 440}},
                                   ""},
                      TimeLineCase{"a stretch that starts before the video plays from the video's start",
                                   30,
                                   {{"high", -700, 1000}},
                                   {{20, 260, 880}, {360, 950, 0}},
                                   ""},
                      TimeLineCase{"a file that is not audio is a silent stretch and one problem",
                                   30,
                                   {{"high", 0, 400}, {"not-audio.mp3", 500, 500}},
                                   {{30, 370, 880}, {480, 950, 0}},
                                   "not-audio.mp3"}));

TEST_F(VideoEncoderTest, TheSameFramesAndAudioGiveTheSameFile) {
    for (const char* name : {"first.mp4", "second.mp4"}) {
        // The stretches overlap from 300 to 600 ms and the last runs past the 20 frames (about 667
        // ms), so mixing and cutting have to be repeatable too, as well as all that is written
        // into the headers.
        render(settings(name, {{low(), 100, 500}, {high(), 300, 600}}), 20);
    }
    EXPECT_TRUE(sameBytes(folder / "first.mp4", folder / "second.mp4"));
}

struct ContainerCase {
    const char* name;
    const char* formatName; // as the reader names it
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoEncoderContainerTest : public VideoEncoderTest,
                                  public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(VideoEncoderContainerTest, WritesTheContainerThatTheExtensionNames) {
    render(settings(GetParam().name, {{high(), 0, 300}}), 10);
    const VideoReadBack back = VideoReadBack::read((folder / GetParam().name).string());
    ASSERT_EQ(back.error, "");
    // FFmpeg's reader may give a list of names for one format, such as "matroska,webm", so the
    // name is searched for and not compared.
    EXPECT_NE(back.formatName.find(GetParam().formatName), std::string::npos) << back.formatName;
    expectFramesAsWritten(back, 10);
    EXPECT_TRUE(back.hasAudio);
}

INSTANTIATE_TEST_SUITE_P(Extensions, VideoEncoderContainerTest,
                         ::testing::Values(ContainerCase{"film.mkv", "matroska"},
                                           ContainerCase{"film.mov", "mov"}));

struct RefusalCase {
    const char* path; // in the test's folder
    uint32_t width;
    uint32_t height;
    uint32_t framesPerSecond;
    const char* message; // part of the error
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.path << " " << c.width << "x" << c.height << " @ " << c.framesPerSecond;
}

class VideoEncoderRefusalTest : public VideoEncoderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VideoEncoderRefusalTest, RefusesToOpenWithOneClearMessageAndLeavesNothingBehind) {
    const RefusalCase& c = GetParam();
    // Starts from settings that work. Each row of the table departs from them in one respect, so
    // the message can be traced to that one cause.
    VideoEncoder::Settings s = settings(c.path, {{high(), 0, 500}});
    s.width = c.width;
    s.height = c.height;
    s.framesPerSecond = c.framesPerSecond;
    std::string error;
    EXPECT_FALSE(VideoEncoder::open(s, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The error is meant to be shown as a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Neither the target nor a partial file may be left after a refusal.
    EXPECT_TRUE(filesInFolder().empty());
}

// 4:2:0 video keeps one colour sample for a square of 2x2 pixels, which is why an odd width or
// height is turned down. WebM is a known format, unlike .xyz, but it does not take H.264 or MPEG-4
// video, so it has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Settings, VideoEncoderRefusalTest,
    ::testing::Values(RefusalCase{"no-such-folder/show.mp4", 320, 180, 30, "No such file or directory"},
                      RefusalCase{"odd.mp4", 321, 180, 30, "321x180 has an odd side"},
                      RefusalCase{"odd.mp4", 320, 179, 30, "320x179 has an odd side"},
                      RefusalCase{"empty.mp4", 0, 180, 30, "0x180 is empty"},
                      RefusalCase{"still.mp4", 320, 180, 0, "frames per second"},
                      RefusalCase{"show.xyz", 320, 180, 30, "cannot tell the video format"},
                      RefusalCase{"show", 320, 180, 30, "cannot tell the video format"},
                      RefusalCase{"show.webm", 320, 180, 30, "neither H.264 nor MPEG-4"}));

TEST_F(VideoEncoderTest, AVideoLeftUnfinishedLeavesNoFileBehind) {
    std::string error;
    {
        // The encoder lives only in this inner block and is destroyed without finish, as when a
        // render is broken off. The folder is looked at once inside the block and once after it.
        std::unique_ptr<VideoEncoder> encoder =
            VideoEncoder::open(settings("show.mp4", {{low(), 0, 500}}), error);
        ASSERT_TRUE(encoder) << error;
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(encoder->addFrame(frameOf(i), error)) << error;
        }
        // It is written beside the target under a name that no player takes for the video.
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"show.mp4.partial"});
    }
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(VideoEncoderTest, FinishingWithoutAFrameFailsAndLeavesNoFile) {
    std::string error;
    std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(settings("show.mp4"), error);
    ASSERT_TRUE(encoder) << error;
    EXPECT_FALSE(encoder->finish(error));
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
    // The encoder is destroyed before the folder is checked, so the check covers what remains once
    // its clean-up is over.
    encoder.reset();
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(VideoEncoderTest, AFrameOfAnotherSizeIsRefusedAndTheVideoGoesOn) {
    std::string error;
    std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(settings("show.mkv"), error);
    ASSERT_TRUE(encoder) << error;
    ASSERT_TRUE(encoder->addFrame(frameOf(0), error)) << error;
    // Half the width with the full height: one side that differs is enough for a refusal.
    EXPECT_FALSE(encoder->addFrame(frameOf(1, kWidth / 2, kHeight), error));
    EXPECT_NE(error.find("160x180 does not fit the video's 320x180"), std::string::npos) << error;
    // Starts again at 1, because the refused frame must not use up a place. Had it been written,
    // the count would be 5 instead of 4 and the colours read back would be out of step with their
    // numbers.
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(encoder->addFrame(frameOf(i), error)) << error;
    }
    ASSERT_TRUE(encoder->finish(error)) << error;
    EXPECT_EQ(encoder->framesWritten(), 4u);

    const VideoReadBack back = VideoReadBack::read((folder / "show.mkv").string());
    ASSERT_EQ(back.error, "");
    expectFramesAsWritten(back, 4);
    EXPECT_FALSE(back.hasAudio); // no segments, no audio stream
}

} // namespace
