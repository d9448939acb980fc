// The sound output on its own, on a PulseAudio server of the test's own: the stream's volume and
// mute as the recording of the sink hears them, and the position while paused.
#include "media/AudioOutput.h"

#include "GeneratedAudio.h"
#include "TestSoundServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace DararizudHost;

namespace {

using Clock = TestSoundServer::Clock;

// Waits (bounded) until the output says it has played past the position.
bool playedPast(AudioOutput& output, uint32_t positionInMS) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    uint32_t heard = 0;
    while (Clock::now() < deadline) {
        if (output.position(heard) && heard >= positionInMS) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The recording as runs of 10 ms blocks at one level, runs shorter than 200 ms left out: 'F' near
// the loudest, 'H' near half of it, 'S' silent. Times play no part, so a busy machine's late
// readings or short underruns do not change it.
std::string levelRuns(const std::vector<int16_t>& samples) {
    constexpr size_t kBlock = TestSoundServer::kRate / 100;
    std::vector<double> levels;
    for (size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
        double sum = 0.0;
        for (size_t i = start; i < start + kBlock; ++i) {
            sum += double(samples[i]) * samples[i];
        }
        levels.push_back(std::sqrt(sum / kBlock));
    }
    if (levels.empty()) {
        return std::string();
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double loudest = sorted[sorted.size() * 95 / 100];
    std::string runs;
    char current = 0;
    size_t length = 0;
    auto close = [&] {
        if (length >= 20 && current != '?' && (runs.empty() || runs.back() != current)) {
            runs += current;
        }
    };
    for (double level : levels) {
        const double ratio = level / loudest;
        const char mark = level < 20.0                   ? 'S'
                          : ratio > 0.9 && ratio < 1.1   ? 'F'
                          : ratio > 0.45 && ratio < 0.55 ? 'H'
                                                         : '?';
        if (mark != current) {
            close();
            current = mark;
            length = 0;
        }
        ++length;
    }
    close();
    return runs;
}

} // namespace

TEST(AudioOutputPulseTest, VolumeAndMuteChangeTheStreamAndPauseHoldsThePosition) {
    TestSoundServer server;
    ASSERT_TRUE(server.isRunning()) << server.problem();
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("dararizud-audio-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string tone = folder + "/tone.wav";
    std::string error;
    ASSERT_TRUE(GeneratedAudio::makeTone(tone, 6.0, 440, error)) << error;
    ASSERT_TRUE(server.startRecording(error)) << error;

    std::string reason;
    std::unique_ptr<AudioOutput> output = AudioOutput::connect("Dararizud test", reason);
    ASSERT_NE(output, nullptr) << reason;
    EXPECT_EQ(output->volumePercent(), 100);
    ASSERT_TRUE(output->play(tone, 0, error)) << error;

    // Each level lasts 800 ms of the file.
    ASSERT_TRUE(playedPast(*output, 600));
    output->changeVolume(-10); // ten steps of 5 %: half
    EXPECT_EQ(output->volumePercent(), 50);
    ASSERT_TRUE(playedPast(*output, 1400));
    output->toggleMute();
    EXPECT_TRUE(output->isMuted());
    ASSERT_TRUE(playedPast(*output, 2200));
    output->toggleMute();
    output->changeVolume(30); // past the top: stays at 100 %
    EXPECT_EQ(output->volumePercent(), 100);
    ASSERT_TRUE(playedPast(*output, 3000));

    // Paused, the position stands still; played on, it goes on from there.
    output->setPaused(true);
    uint32_t atPause = 0;
    ASSERT_TRUE(output->position(atPause));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the sound server's time, not an animation
    uint32_t later = 0;
    ASSERT_TRUE(output->position(later));
    EXPECT_NEAR(double(later), double(atPause), 20.0);
    output->setPaused(false);
    ASSERT_TRUE(playedPast(*output, later + 200));
    output.reset();
    server.stopRecording();

    // Full, half (the volume scales the samples linearly), muted, full again; the pause is silent too.
    const std::string runs = levelRuns(server.samples());
    EXPECT_NE(runs.find("FHSF"), std::string::npos) << runs;
    std::filesystem::remove_all(folder);
}

TEST(AudioOutputPulseTest, AServerThatTakesTheConnectionAndNeverAnswersIsGivenUpWithItsReason) {
    // A socket that accepts connections (the kernel does, from its backlog) and never says a word.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("dararizud-mute-server-" + std::to_string(::getpid())))
            .string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string previousServer = previous != nullptr ? previous : "";
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

    std::string reason;
    const std::unique_ptr<AudioOutput> output = AudioOutput::connect("Dararizud test", reason);

    if (previous != nullptr) {
        setenv("PULSE_SERVER", previousServer.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    ::close(listener);
    ::unlink(path.c_str());
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(reason, "cannot reach the sound server (no answer in 5 s)");
}
