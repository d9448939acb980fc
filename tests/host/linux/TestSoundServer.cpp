/*
 * Starts a private pulseaudio process and a pacat stream into its null sink, then records the
 * sink's monitor on a thread. The constructor makes the folder, starts the server, probes it and
 * starts pacat, in that order; an early return leaves running false and the reason in why. The
 * destructor takes down whatever came up, the folder last. The recorder thread shares recorded,
 * firstTime and timed with the reading methods under lock, and the atomic stop ends its loop.
 */
#include "TestSoundServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace DararizudHost {

namespace {

constexpr size_t kPieceInFrames = 480; // 10 ms: the recording's times are that fine
// The two seconds that the sink renders ahead, and 100 ms to spare.
constexpr useconds_t kSinkStartInUs = 2100000;

pa_sample_spec monoSpec() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = TestSoundServer::kRate;
    spec.channels = 1;
    return spec;
}

} // namespace

// Blocks until the sink is usable: the pauses between probes can add up to 200 x 50 ms = 10 s, and
// the wait for the sink adds 2.1 s. Failure shows only in isRunning and problem.
TestSoundServer::TestSoundServer() {
    // An array, because mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/dararizud-sound-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        why = "cannot make a runtime folder";
        return;
    }
    folder = pattern;
    socketPath = folder + "/native";
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder;
    const std::string pulseRuntime = "PULSE_RUNTIME_PATH=" + folder + "/pulse";
    const std::string home = "HOME=" + folder;
    // Anonymous access spares clients the cookie, which they would look for in a different home
    // folder.
    const std::string protocol = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath;
    // The server gets these variables and no others, so the user's own PulseAudio settings in the
    // environment do not reach it.
    std::vector<std::string> environment = {runtime, pulseRuntime, home, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        // The pointers lead into the strings, so the list must stay unchanged until the process is
        // spawned.
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // -n skips the default start script, so no modules but the two named here are asked for.
    // Without daemonizing, the spawned pid stays the server's, which waitpid and kill rely on. An
    // idle time of -1 keeps it up without clients.
    std::vector<std::string> arguments = {"pulseaudio",
                                          "-n",
                                          "--daemonize=no",
                                          "--exit-idle-time=-1",
                                          "--disable-shm",
                                          "--log-target=stderr",
                                          "--log-level=error",
                                          protocol,
                                          "--load=module-null-sink sink_name=dzsink"};
    std::vector<char*> argv;
    for (std::string& word : arguments) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&server, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        why = "cannot start pulseaudio (is it installed?)";
        server = -1;
        return;
    }
    const std::string address = "unix:" + socketPath;
    // Bounded: the server is up in well under a second on a quiet machine.
    for (int attempt = 0; attempt < 200 && !running; ++attempt) {
        const pa_sample_spec spec = monoSpec();
        int status = 0;
        // Opening a stream on the monitor, not just a connection, shows that the null sink is
        // there too.
        pa_simple* probe = pa_simple_new(address.c_str(), "dararizud-test", PA_STREAM_RECORD,
                                         "dzsink.monitor", "probe", &spec, nullptr, nullptr, &status);
        if (probe != nullptr) {
            pa_simple_free(probe);
            running = true;
            break;
        }
        int exitStatus = 0;
        // WNOHANG returns at once while the server lives. A match has reaped it, so the pid is
        // forgotten and the destructor will not signal a number that may be in use again.
        if (waitpid(server, &exitStatus, WNOHANG) == server) {
            server = -1;
            why = "pulseaudio ended at start";
            return;
        }
        why = std::string("pulseaudio does not answer: ") + pa_strerror(status);
        usleep(50000);
    }
    if (!running) {
        return;
    }
    // pacat asks for its latency (libpulse's ADJUST_LATENCY), which is what pulls the sink in.
    const std::string serverVariable = "PULSE_SERVER=" + address;
    // This process has no PULSE_SERVER for the private server yet, so pacat is given its own.
    std::vector<std::string> keeperEnvironment = {serverVariable, runtime, home, "PATH=/usr/bin:/bin"};
    std::vector<char*> keeperEnvp;
    for (std::string& entry : keeperEnvironment) {
        keeperEnvp.push_back(entry.data());
    }
    keeperEnvp.push_back(nullptr);
    // /dev/zero never ends, so pacat plays silence until it is signalled.
    std::vector<std::string> keeperArguments = {"pacat",           "--playback",        "--raw",
                                                "--device=dzsink", "--rate=48000",      "--channels=2",
                                                "--format=s16le",  "--latency-msec=20", "/dev/zero"};
    std::vector<char*> keeperArgv;
    for (std::string& word : keeperArguments) {
        keeperArgv.push_back(word.data());
    }
    keeperArgv.push_back(nullptr);
    if (posix_spawnp(&keeper, "pacat", nullptr, nullptr, keeperArgv.data(), keeperEnvp.data()) != 0) {
        keeper = -1;
        running = false;
        why = "cannot start pacat (pulseaudio-utils)";
        return;
    }
    // The sink mixed its first two seconds ahead before pacat came, and cannot take them back: they
    // play out first. Whatever starts before then is heard late by as much.
    usleep(kSinkStartInUs);
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        hadPreviousServer = true;
        previousServer = previous;
    }
    setenv("PULSE_SERVER", address.c_str(), 1);
}

TestSoundServer::~TestSoundServer() {
    // The recorder reads from the server, so it is joined while the server still runs.
    stopRecording();
    if (keeper > 0) {
        kill(keeper, SIGTERM);
        int status = 0;
        waitpid(keeper, &status, 0);
    }
    // running is true here only if the constructor got as far as changing PULSE_SERVER.
    if (running) {
        if (hadPreviousServer) {
            setenv("PULSE_SERVER", previousServer.c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
    }
    if (server > 0) {
        kill(server, SIGTERM);
        int status = 0;
        waitpid(server, &status, 0);
    }
    if (!folder.empty()) {
        // With an error code, a failed removal is reported instead of thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// The connection is opened on the calling thread so that failure can be returned; the recorder
// then owns and frees it. Call stopRecording before starting again: assigning to a thread that is
// still joinable ends the program.
bool TestSoundServer::startRecording(std::string& error) {
    const pa_sample_spec spec = monoSpec();
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    // 480 samples of 2 bytes ask for pieces of 960 bytes. Larger pieces would arrive later and
    // make the times coarser.
    attributes.fragsize = uint32_t(kPieceInFrames * sizeof(int16_t));
    int status = 0;
    const std::string address = "unix:" + socketPath;
    pa_simple* connection = pa_simple_new(address.c_str(), "dararizud-test", PA_STREAM_RECORD,
                                          "dzsink.monitor", "record", &spec, nullptr, &attributes, &status);
    if (connection == nullptr) {
        error = pa_strerror(status);
        return false;
    }
    stop = false;
    recorder = std::thread([this, connection] { record(connection); });
    return true;
}

// The recorder sees stop only between reads, so the join may wait for the current piece. Without a
// recording this does nothing more than set the flag.
void TestSoundServer::stopRecording() {
    stop = true;
    if (recorder.joinable()) {
        recorder.join();
    }
}

void TestSoundServer::record(void* handle) {
    auto* connection = static_cast<pa_simple*>(handle);
    std::vector<int16_t> piece(kPieceInFrames);
    while (!stop) {
        int status = 0;
        if (pa_simple_read(connection, piece.data(), piece.size() * sizeof(int16_t), &status) < 0) {
            break;
        }
        // The latency is how long ago the end of this piece was heard, so it is taken off the
        // present time.
        const pa_usec_t latency = pa_simple_get_latency(connection, &status);
        const Clock::time_point now = Clock::now() - std::chrono::microseconds(latency);
        const std::lock_guard<std::mutex> guard(lock);
        recorded.insert(recorded.end(), piece.begin(), piece.end());
        // The first sample of all was heard the recording's length before the end of this piece.
        const auto length = std::chrono::microseconds(int64_t(recorded.size()) * 1000000 / kRate);
        // After 4800 samples the length is 100 ms; a piece that ended at 350 ms puts sample 0 at
        // 250 ms.
        const Clock::time_point estimate = now - length;
        // The earliest estimate is the one least delayed by scheduling.
        if (!timed || estimate < firstTime) {
            firstTime = estimate;
            timed = true;
        }
    }
    pa_simple_free(connection);
}

// Returns a copy, so it can be called while the recorder is still appending.
std::vector<int16_t> TestSoundServer::samples() const {
    const std::lock_guard<std::mutex> guard(lock);
    return recorded;
}

// Holds the clock's zero until a first piece has come, and can still move earlier while recording
// goes on.
TestSoundServer::Clock::time_point TestSoundServer::firstSampleTime() const {
    const std::lock_guard<std::mutex> guard(lock);
    return firstTime;
}

} // namespace DararizudHost
