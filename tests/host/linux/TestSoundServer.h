#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DararizudHost {

/// A PulseAudio server of the test's own with one null sink ("dzsink"), in a private runtime folder,
/// and a recording of what is played on it (its monitor, mono 48 kHz) with the time each sample
/// came. PULSE_SERVER points this process at it while it lives. Ended with the object.
/// A null sink left to itself renders two seconds ahead, and its monitor then hears a stream long
/// before the stream's clock says it plays; a quiet stream of low latency, kept playing for the
/// server's life (pacat), holds the sink near real time as a sound card's is.
class TestSoundServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;

    TestSoundServer();
    ~TestSoundServer();
    TestSoundServer(const TestSoundServer&) = delete;
    TestSoundServer& operator=(const TestSoundServer&) = delete;

    /// Whether the server answered; else why not.
    bool isRunning() const { return running; }
    const std::string& problem() const { return why; }

    /// Records the sink's monitor from now on, until stopRecording.
    bool startRecording(std::string& error);
    void stopRecording();

    /// What was recorded, and the steady time at which sample 0 was heard.
    std::vector<int16_t> samples() const;
    Clock::time_point firstSampleTime() const;

private:
    void record(void* connection);

    std::string folder;
    std::string socketPath;
    std::string previousServer;
    bool hadPreviousServer = false;
    pid_t server = -1;
    bool running = false;
    std::string why;

    std::thread recorder;
    std::atomic<bool> stop{false};
    pid_t keeper = -1;
    mutable std::mutex lock;
    std::vector<int16_t> recorded;
    Clock::time_point firstTime{};
    bool timed = false;
};

} // namespace DararizudHost
