// play's sound on a PulseAudio server of the test's own, recorded from its null sink's monitor:
// the file's pitch, a pause that silences it, and the visualizer's position in step with what is
// heard. Without a server the show plays silently after one line. Runs on a display (Xvfb).
#include "shows/ShowPlayer.h"

#include "FakePluginSession.h"
#include "GeneratedAudio.h"
#include "TestSoundServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace DararizudHost;

namespace {

using Clock = TestSoundServer::Clock;

constexpr int kToneHz = 440;
constexpr double kToneSeconds = 3.0;
constexpr int kBlock = TestSoundServer::kRate / 100; // 10 ms
constexpr double kSoundingRms = 500.0;               // FFmpeg's sine is at 1/8 of full scale: ~2900

struct Reading {
    Clock::time_point at;
    uint32_t position = 0;
};

double goertzelPower(const std::vector<int16_t>& samples, double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / TestSoundServer::kRate);
    double previous = 0.0;
    double before = 0.0;
    for (int16_t sample : samples) {
        const double value = sample + coefficient * previous - before;
        before = previous;
        previous = value;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

// Whether each 10 ms block of the recording sounds.
std::vector<bool> soundingBlocks(const std::vector<int16_t>& samples) {
    std::vector<bool> blocks;
    for (size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
        double sum = 0.0;
        for (size_t i = start; i < start + kBlock; ++i) {
            sum += double(samples[i]) * samples[i];
        }
        blocks.push_back(std::sqrt(sum / kBlock) > kSoundingRms);
    }
    return blocks;
}

uint32_t lastPulsePosition(const FakePluginSession& session) {
    const std::vector<std::string> pulses = session.logLinesStartingWith({"Vpls"});
    if (pulses.empty()) {
        return 0;
    }
    const size_t at = pulses.back().find("position=");
    return static_cast<uint32_t>(std::stoul(pulses.back().substr(at + 9)));
}

ShowPlayer::Settings windowShow(const FakePluginSession& session) {
    ShowPlayer::Settings settings;
    settings.session = session.showSettings();
    settings.window = true;
    settings.width = 64;
    settings.height = 48;
    settings.sound = true;
    return settings;
}

MediaTrack fileTrack(const std::string& path, uint32_t lengthInMS) {
    MediaTrack track;
    track.path = path;
    track.title = "Tone";
    track.lengthInMS = lengthInMS;
    return track;
}

// The visualizer's position less the audio clock at each pulse: within 100 ms for four pulses in
// five, and never 400 ms away (the reading's time is taken after the pulse, and a busy machine may
// hold the host, or the sound server, back in between).
void expectInStep(std::vector<double> offsets) {
    ASSERT_GE(offsets.size(), 20u);
    std::sort(offsets.begin(), offsets.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_LE(std::abs(offsets[offsets.size() * 4 / 5 - 1]), 100.0);
    EXPECT_LE(std::abs(offsets.back()), 400.0);
}

} // namespace

TEST(ShowPlayerSoundTest, SoundsTheFileInStepWithTheVisualizerAndAPauseSilencesIt) {
    TestSoundServer server;
    ASSERT_TRUE(server.isRunning()) << server.problem();
    FakePluginSession session;
    std::string error;
    const std::string tone = session.path("tone.wav");
    ASSERT_TRUE(GeneratedAudio::makeTone(tone, kToneSeconds, kToneHz, error)) << error;
    ASSERT_TRUE(server.startRecording(error)) << error;

    ShowPlan plan;
    plan.tracks = {fileTrack(tone, uint32_t(kToneSeconds * 1000))};
    std::vector<Reading> playing;
    std::vector<uint32_t> whilePaused;
    Clock::time_point pausedAt{};
    int pauses = 0;
    bool paused = false;
    ShowPlayer::Settings settings = windowShow(session);
    // The listener pauses a second into the track and plays on 800 ms later.
    settings.afterPulse = [&](uint64_t, HostCanvas& canvas) {
        const Clock::time_point now = Clock::now();
        const uint32_t position = lastPulsePosition(session);
        std::string keyError;
        if (!paused && pauses == 0 && position >= 1000) {
            paused = canvas.sendKey(' ', keyError);
            pausedAt = now;
            ++pauses;
        } else if (paused && now - pausedAt >= std::chrono::milliseconds(800)) {
            paused = !canvas.sendKey(' ', keyError);
        } else if (paused && now - pausedAt >= std::chrono::milliseconds(100)) {
            whilePaused.push_back(position); // the key has surely arrived by now
        } else if (!paused) {
            playing.push_back({now, position});
        }
    };
    ShowPlayer player(settings);
    ASSERT_TRUE(player.play(plan)) << session.warnings();
    server.stopRecording();
    EXPECT_TRUE(player.hasSound());
    EXPECT_EQ(session.warnings().find("no sound"), std::string::npos) << session.warnings();

    const std::vector<int16_t> samples = server.samples();
    const std::vector<bool> blocks = soundingBlocks(samples);
    std::string pattern; // for messages: # sounds, . is silent, one mark per 10 ms
    size_t soundingCount = 0;
    for (bool sounding : blocks) {
        pattern += sounding ? '#' : '.';
        soundingCount += sounding ? 1 : 0;
    }
    // The pause silences the sound: from 150 ms after the key (its way through the window and the
    // server's latency) to 750 ms, nothing is heard. It was heard before the pause.
    const auto blockAt = [&](Clock::time_point at) {
        return size_t(
            std::max(0.0, std::chrono::duration<double>(at - server.firstSampleTime()).count() * 100.0));
    };
    const size_t pauseFrom = blockAt(pausedAt + std::chrono::milliseconds(150));
    const size_t pauseTo = blockAt(pausedAt + std::chrono::milliseconds(750));
    ASSERT_LT(pauseTo, blocks.size()) << pattern;
    EXPECT_EQ(std::count(blocks.begin() + long(pauseFrom), blocks.begin() + long(pauseTo), true), 0)
        << "the pause did not silence the sound: " << pattern;
    EXPECT_GT(std::count(blocks.begin(), blocks.begin() + long(pauseFrom), true), 50) << pattern;
    // All of the file is heard once (nothing lost or played twice around the pause): within 150 ms,
    // the edges of 10 ms blocks and a server that may start a stream a little late.
    EXPECT_NEAR(double(soundingCount) * 10.0, kToneSeconds * 1000.0, 150.0) << pattern;

    // The pitch: 440 Hz outweighs its neighbours and octaves a hundredfold in what sounded.
    std::vector<int16_t> heard;
    for (size_t block = 0; block < blocks.size(); ++block) {
        if (blocks[block]) {
            heard.insert(heard.end(), samples.begin() + long(block * kBlock),
                         samples.begin() + long((block + 1) * kBlock));
        }
    }
    const double tonePower = goertzelPower(heard, kToneHz);
    for (double other : {220.0, 400.0, 480.0, 660.0, 880.0}) {
        EXPECT_GT(tonePower, 100.0 * goertzelPower(heard, other)) << other << " Hz";
    }

    // The visualizer's position against the audio clock (how much of the file had been heard when
    // the pulse went out), away from the edges of the stretches.
    std::vector<size_t> heardBefore(blocks.size() + 1, 0); // sounding blocks before each block
    for (size_t block = 0; block < blocks.size(); ++block) {
        heardBefore[block + 1] = heardBefore[block] + (blocks[block] ? 1 : 0);
    }
    const Clock::time_point first = server.firstSampleTime();
    std::vector<double> offsets;
    for (const Reading& reading : playing) {
        const double sinceFirst = std::chrono::duration<double>(reading.at - first).count();
        const size_t block = size_t(std::max(0.0, sinceFirst * 100.0));
        if (block >= blocks.size() || block < 20 || !blocks[block] || !blocks[block - 15] ||
            block + 15 >= blocks.size() || !blocks[block + 15]) {
            continue;
        }
        const double audioClock = double(heardBefore[block]) * 10.0;
        offsets.push_back(double(reading.position) - audioClock);
    }
    expectInStep(offsets);
    // While paused the position stands still.
    ASSERT_FALSE(whilePaused.empty());
    EXPECT_EQ(whilePaused.front(), whilePaused.back());
}

// Which of two pitches each 10 ms block holds: 1 for low, 2 for high, 0 for silence.
std::vector<int> pitchBlocks(const std::vector<int16_t>& samples, double low, double high) {
    std::vector<int> blocks;
    const std::vector<bool> sounding = soundingBlocks(samples);
    for (size_t block = 0; block < sounding.size(); ++block) {
        if (!sounding[block]) {
            blocks.push_back(0);
            continue;
        }
        const std::vector<int16_t> piece(samples.begin() + long(block * kBlock),
                                         samples.begin() + long((block + 1) * kBlock));
        blocks.push_back(goertzelPower(piece, low) > goertzelPower(piece, high) ? 1 : 2);
    }
    return blocks;
}

TEST(ShowPlayerSoundTest, ASeekIsHeardAtOnceAndTheVisualizerFollowsIt) {
    TestSoundServer server;
    ASSERT_TRUE(server.isRunning()) << server.problem();
    FakePluginSession session;
    // 440 Hz for two seconds, then 880 Hz for two: where the sound is in the file can be heard.
    const std::string file = session.path("two-tones.wav");
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                "\"aevalsrc='0.125*sin(2*PI*if(lt(t,2),440,880)*t)':s=48000:d=4\" '" +
                                file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string error;
    ASSERT_TRUE(server.startRecording(error)) << error;
    ShowPlan plan;
    plan.tracks = {fileTrack(file, 4000)};
    ShowStep seek;
    seek.atInMS = 500;
    seek.action = ShowStep::Action::Seek;
    seek.value = 2500;
    plan.steps = {seek};
    std::vector<Reading> readings;
    ShowPlayer::Settings settings = windowShow(session);
    settings.afterPulse = [&](uint64_t, HostCanvas&) {
        readings.push_back({Clock::now(), lastPulsePosition(session)});
    };
    ShowPlayer player(settings);
    ASSERT_TRUE(player.play(plan)) << session.warnings();
    server.stopRecording();

    // Half a second of the low tone, then the last second and a half of the high one: nothing of
    // 0.5 s to 2.5 s is heard, within 100 ms.
    const std::vector<int> blocks = pitchBlocks(server.samples(), 440, 880);
    size_t low = 0;
    size_t high = 0;
    size_t firstHigh = blocks.size();
    for (size_t block = 0; block < blocks.size(); ++block) {
        low += blocks[block] == 1 ? 1 : 0;
        if (blocks[block] == 2) {
            ++high;
            firstHigh = std::min(firstHigh, block);
        }
    }
    EXPECT_NEAR(double(low) * 10.0, 500.0, 100.0);
    EXPECT_NEAR(double(high) * 10.0, 1500.0, 100.0);
    ASSERT_LT(firstHigh, blocks.size());
    // After the seek the visualizer is where the sound is: 2500 ms when the high tone starts to be
    // heard, moving on with it; within 100 ms.
    const Clock::time_point highHeard =
        server.firstSampleTime() + std::chrono::milliseconds(int64_t(firstHigh) * 10);
    std::vector<double> offsets;
    for (const Reading& reading : readings) {
        const double since = std::chrono::duration<double, std::milli>(reading.at - highHeard).count();
        if (since < 150.0 || since > 1350.0) {
            continue;
        }
        offsets.push_back(double(reading.position) - (2500.0 + since));
    }
    expectInStep(offsets);
}

TEST(ShowPlayerSoundTest, WithoutASoundServerPlaysSilentlyAfterOneLine) {
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string kept = previous ? previous : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/dararizud-no-server", 1);
    FakePluginSession session;
    std::string error;
    const std::string tone = session.path("tone.wav");
    ASSERT_TRUE(GeneratedAudio::makeTone(tone, 0.5, kToneHz, error)) << error;
    ShowPlan plan;
    plan.tracks = {fileTrack(tone, 500)};
    ShowPlayer player(windowShow(session));
    const bool played = player.play(plan);
    if (previous) {
        setenv("PULSE_SERVER", kept.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    EXPECT_TRUE(played) << session.warnings();
    EXPECT_FALSE(player.hasSound());
    const std::string warnings = session.warnings();
    const size_t at = warnings.find("dararizud-host: no sound: ");
    ASSERT_NE(at, std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("dararizud-host: no sound: ", at + 1), std::string::npos) << warnings;
    const size_t end = warnings.find('\n', at);
    EXPECT_EQ(warnings.substr(end - 18, 18), "; playing silently") << warnings;
    // The show ran its whole length all the same.
    const std::vector<std::string> pulses = session.logLinesStartingWith({"Vpls"});
    ASSERT_FALSE(pulses.empty());
    EXPECT_GE(lastPulsePosition(session), 450u);
}
