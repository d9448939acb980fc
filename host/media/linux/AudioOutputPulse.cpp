// Linux: sound through libpulse's asynchronous API, which speaks to PulseAudio and to PipeWire's
// PulseAudio server alike. The stream's timing (read index less the sink's latency) is the clock
// the visualizer follows.
#include "media/AudioOutput.h"

#include "media/AudioDecoder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace DararizudHost {

namespace {

constexpr size_t kBytesPerFrame = AudioDecoder::kChannels * sizeof(int16_t);
constexpr uint64_t kBytesPerSecond = uint64_t(AudioDecoder::kSampleRate) * kBytesPerFrame;
// Enough queued to ride out a busy moment, little enough that a seek is heard at once.
constexpr pa_usec_t kTargetLatencyInUs = 300000;
constexpr size_t kLargestPieceInFrames = 4800;
constexpr int kVolumeStepPercent = 5;
// A timing reading is moved on by the time since it was taken, up to this much.
constexpr pa_usec_t kLongestExtrapolationInUs = 1000000;
// Older readings ask for a new one.
constexpr pa_usec_t kFreshTimingInUs = 50000;
// A server that takes the connection and then never answers would hold the show for libpulse's own
// timeout, half a minute; one that works answers well within this.
constexpr pa_usec_t kConnectTimeoutInUs = 5000000;

} // namespace

/// Plays through one playback stream; a worker thread decodes and writes while the server asks for
/// data. Every shared field is guarded by the threaded main loop's lock.
class AudioOutputPulse : public AudioOutput {
public:
    AudioOutputPulse() = default;
    ~AudioOutputPulse() override;

    bool connect(const std::string& applicationName, std::string& reason);

    bool play(const std::string& path, uint32_t positionInMS, std::string& error) override;
    void seek(uint32_t positionInMS) override;
    void setPaused(bool paused) override;
    void stop() override;
    bool position(uint32_t& positionInMS) override;
    void changeVolume(int steps) override;
    void toggleMute() override;
    int volumePercent() const override { return volume; }
    bool isMuted() const override { return muted; }

private:
    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop* loopIn) : loop(loopIn) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop;
    };

    static void signalLoop(void* self) {
        pa_threaded_mainloop_signal(static_cast<AudioOutputPulse*>(self)->loop, 0);
    }
    static void contextChanged(pa_context*, void* self) { signalLoop(self); }
    static void streamChanged(pa_stream*, void* self) { signalLoop(self); }
    static void streamWritable(pa_stream*, size_t, void* self) { signalLoop(self); }
    static void operationDone(pa_stream*, int, void* self) { signalLoop(self); }
    static void contextOperationDone(pa_context*, int, void* self) { signalLoop(self); }
    static void connectTimedOut(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        static_cast<AudioOutputPulse*>(self)->timedOut = true;
        signalLoop(self);
    }

    void finish(pa_operation* operation); // waits with the lock held
    void run();
    void restartStream();
    void startIfPending();
    void applyVolume();
    std::string contextError() const { return pa_strerror(pa_context_errno(context)); }

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::thread worker;
    bool quit = false;
    bool timedOut = false; // the server did not answer the connection in time

    // What the host asked for, taken up by the worker.
    uint64_t requested = 0; // counts requests
    uint64_t handled = 0;
    std::string requestedPath; // empty: silence
    bool requestedNewFile = false;
    uint32_t requestedPosition = 0;

    // What sounds: the segment of the file that starts at stream byte segmentStart.
    bool sounding = false;
    uint64_t segmentStart = 0;
    uint32_t segmentPosition = 0;
    bool decoderEnded = false;
    uint64_t writeIndex = 0;
    bool paused = false;
    bool startPending = true; // corked until the segment's first samples are written

    int volume = 100;
    bool muted = false;
};

std::unique_ptr<AudioOutput> AudioOutput::connect(const std::string& applicationName, std::string& reason) {
    auto output = std::make_unique<AudioOutputPulse>();
    if (!output->connect(applicationName, reason)) {
        return nullptr;
    }
    return output;
}

bool AudioOutputPulse::connect(const std::string& applicationName, std::string& reason) {
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr || pa_threaded_mainloop_start(loop) < 0) {
        reason = "cannot start libpulse's main loop";
        return false;
    }
    Lock lock(loop);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), applicationName.c_str());
    if (context == nullptr) {
        reason = "cannot make a libpulse context";
        return false;
    }
    pa_context_set_state_callback(context, &AudioOutputPulse::contextChanged, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        reason = "cannot reach the sound server (" + contextError() + ")";
        return false;
    }
    // One deadline for the connection and the stream, on the monotonic clock; the main loop frees
    // it with itself.
    pa_time_event* timer = pa_context_rttime_new(context, pa_rtclock_now() + kConnectTimeoutInUs,
                                                 &AudioOutputPulse::connectTimedOut, this);
    const std::string noAnswer = "cannot reach the sound server (no answer in " +
                                 std::to_string(kConnectTimeoutInUs / 1000000) + " s)";
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            reason = "cannot reach the sound server (" + contextError() + ")";
            return false;
        }
        if (timedOut) {
            reason = noAnswer;
            return false;
        }
        pa_threaded_mainloop_wait(loop);
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = AudioDecoder::kSampleRate;
    spec.channels = AudioDecoder::kChannels;
    stream = pa_stream_new(context, "Music", &spec, nullptr);
    if (stream == nullptr) {
        reason = "cannot make a playback stream (" + contextError() + ")";
        return false;
    }
    pa_stream_set_state_callback(stream, &AudioOutputPulse::streamChanged, this);
    pa_stream_set_write_callback(stream, &AudioOutputPulse::streamWritable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyInUs, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    // libpulse's own interpolation is kept monotonic: once it has run ahead of a sink that was slow
    // to start it stands still for as long, so the host moves the clock on from each reading itself.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        reason = "cannot play on the sound server (" + contextError() + ")";
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            reason = "cannot play on the sound server (" + contextError() + ")";
            return false;
        }
        if (timedOut) {
            reason = noAnswer;
            return false;
        }
        pa_threaded_mainloop_wait(loop);
    }
    if (timer != nullptr) {
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    }
    worker = std::thread([this] { run(); });
    return true;
}

AudioOutputPulse::~AudioOutputPulse() {
    if (loop == nullptr) {
        return;
    }
    {
        Lock lock(loop);
        quit = true;
        pa_threaded_mainloop_signal(loop, 0);
    }
    if (worker.joinable()) {
        worker.join();
    }
    pa_threaded_mainloop_stop(loop);
    if (stream != nullptr) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_threaded_mainloop_free(loop);
}

void AudioOutputPulse::finish(pa_operation* operation) {
    if (operation == nullptr) {
        return;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           pa_stream_get_state(stream) == PA_STREAM_READY) {
        pa_threaded_mainloop_wait(loop);
    }
    pa_operation_unref(operation);
}

bool AudioOutputPulse::play(const std::string& path, uint32_t positionInMS, std::string& error) {
    // The file is opened here too, so that one that cannot play says so to the caller at once.
    AudioDecoder probe;
    if (!probe.open(path, error)) {
        stop();
        return false;
    }
    Lock lock(loop);
    requestedPath = path;
    requestedNewFile = true;
    requestedPosition = positionInMS;
    ++requested;
    pa_threaded_mainloop_signal(loop, 0);
    return true;
}

void AudioOutputPulse::seek(uint32_t positionInMS) {
    Lock lock(loop);
    if (requestedPath.empty()) {
        return;
    }
    requestedPosition = positionInMS;
    ++requested;
    pa_threaded_mainloop_signal(loop, 0);
}

void AudioOutputPulse::stop() {
    Lock lock(loop);
    requestedPath.clear();
    requestedNewFile = true;
    requestedPosition = 0;
    ++requested;
    pa_threaded_mainloop_signal(loop, 0);
}

void AudioOutputPulse::setPaused(bool pause) {
    Lock lock(loop);
    if (pause == paused) {
        return;
    }
    paused = pause;
    if (!startPending) {
        finish(pa_stream_cork(stream, pause ? 1 : 0, &AudioOutputPulse::operationDone, this));
        // The clock reads the new state at once, not with the next timing update.
        finish(pa_stream_update_timing_info(stream, &AudioOutputPulse::operationDone, this));
    }
}

bool AudioOutputPulse::position(uint32_t& positionInMS) {
    Lock lock(loop);
    // Until the worker has taken up the last request, what sounds is the request's start.
    if (handled != requested) {
        if (requestedPath.empty()) {
            return false;
        }
        positionInMS = requestedPosition;
        return true;
    }
    if (!sounding) {
        return false;
    }
    pa_usec_t time = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (timing == nullptr || pa_stream_get_time(stream, &time) < 0) {
        positionInMS = segmentPosition;
        return true;
    }
    const pa_usec_t age = pa_timeval_age(&timing->timestamp);
    if (timing->playing) {
        time += std::min<pa_usec_t>(age, kLongestExtrapolationInUs);
    }
    // The automatic updates can be most of a second apart; fresher readings keep the clock close.
    if (age > kFreshTimingInUs) {
        pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr);
        if (update != nullptr) {
            pa_operation_unref(update);
        }
    }
    // Interpolation can run ahead of a sink that is slow to start; nothing unwritten was heard.
    const uint64_t played = std::min<uint64_t>(time * kBytesPerSecond / 1000000, writeIndex);
    if (decoderEnded && played >= writeIndex) {
        return false; // all of it has been heard
    }
    const uint64_t into = played > segmentStart ? played - segmentStart : 0;
    positionInMS = segmentPosition + uint32_t(into * 1000 / kBytesPerSecond);
    return true;
}

void AudioOutputPulse::applyVolume() {
    pa_cvolume levels;
    pa_cvolume_set(&levels, AudioDecoder::kChannels, pa_sw_volume_from_linear(volume / 100.0));
    const uint32_t index = pa_stream_get_index(stream);
    finish(pa_context_set_sink_input_volume(context, index, &levels, &AudioOutputPulse::contextOperationDone,
                                            this));
    finish(pa_context_set_sink_input_mute(context, index, muted ? 1 : 0,
                                          &AudioOutputPulse::contextOperationDone, this));
}

void AudioOutputPulse::changeVolume(int steps) {
    Lock lock(loop);
    volume = std::clamp(volume + steps * kVolumeStepPercent, 0, 100);
    applyVolume();
}

void AudioOutputPulse::toggleMute() {
    Lock lock(loop);
    muted = !muted;
    applyVolume();
}

// The stream starts again where the write index stands: what was queued is dropped, and the new
// segment's first byte is the next one heard after what the sink already holds.
// The stream stays corked until the segment's first samples are in: a sink rewinds for a stream that
// starts, but one that waits empty is left behind what the sink has already mixed ahead of time.
void AudioOutputPulse::restartStream() {
    finish(pa_stream_cork(stream, 1, &AudioOutputPulse::operationDone, this));
    startPending = true;
    finish(pa_stream_flush(stream, &AudioOutputPulse::operationDone, this));
    finish(pa_stream_update_timing_info(stream, &AudioOutputPulse::operationDone, this));
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (timing != nullptr && !timing->write_index_corrupt && timing->write_index >= 0) {
        writeIndex = uint64_t(timing->write_index);
    }
}

void AudioOutputPulse::startIfPending() {
    if (startPending) {
        startPending = false;
        if (!paused) {
            finish(pa_stream_cork(stream, 0, &AudioOutputPulse::operationDone, this));
            finish(pa_stream_update_timing_info(stream, &AudioOutputPulse::operationDone, this));
        }
    }
}

void AudioOutputPulse::run() {
    AudioDecoder decoder;
    std::vector<int16_t> samples;
    std::string error;
    Lock lock(loop);
    while (!quit) {
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            // The server went away: the show goes on by its own clock.
            std::fprintf(stderr, "dararizud-host: no sound: the sound server left (%s); playing silently\n",
                         contextError().c_str());
            sounding = false;
            handled = requested;
            while (!quit) {
                handled = requested;
                pa_threaded_mainloop_wait(loop);
            }
            break;
        }
        if (handled != requested) {
            const uint64_t request = requested;
            const std::string path = requestedPath;
            const bool newFile = requestedNewFile;
            const uint32_t target = requestedPosition;
            requestedNewFile = false;
            bool ready = !path.empty();
            {
                pa_threaded_mainloop_unlock(loop);
                if (ready && newFile) {
                    ready = decoder.open(path, error);
                }
                if (ready && (target > 0 || !newFile)) {
                    ready = decoder.seek(target, error);
                }
                if (!ready && !path.empty()) {
                    std::fprintf(stderr, "dararizud-host: %s; it plays silently\n", error.c_str());
                }
                pa_threaded_mainloop_lock(loop);
            }
            restartStream();
            sounding = ready;
            decoderEnded = !ready;
            segmentStart = writeIndex;
            segmentPosition = target;
            handled = request;
            continue;
        }
        const size_t writable = pa_stream_writable_size(stream);
        if (!sounding || decoderEnded || writable < kBytesPerFrame * 64) {
            pa_threaded_mainloop_wait(loop);
            continue;
        }
        const size_t frames = std::min(writable / kBytesPerFrame, kLargestPieceInFrames);
        samples.resize(frames * AudioDecoder::kChannels);
        const uint64_t request = requested;
        pa_threaded_mainloop_unlock(loop);
        const size_t got = decoder.read(samples.data(), frames, error);
        pa_threaded_mainloop_lock(loop);
        if (request != requested) {
            continue; // a seek or another file came meanwhile: these samples are stale
        }
        if (got == 0) {
            if (!error.empty()) {
                std::fprintf(stderr, "dararizud-host: %s\n", error.c_str());
                error.clear();
            }
            decoderEnded = true;
            startIfPending();
            // A file shorter than the prebuffer would otherwise never start.
            finish(pa_stream_trigger(stream, &AudioOutputPulse::operationDone, this));
            continue;
        }
        const size_t bytes = got * kBytesPerFrame;
        if (pa_stream_write(stream, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0) {
            writeIndex += bytes;
            startIfPending();
        }
    }
}

} // namespace DararizudHost
