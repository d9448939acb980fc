// Linux: audio files decoded with FFmpeg's libraries and converted with libswresample.
#include "media/AudioDecoder.h"

#include "protocol/LibraryMessages.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace DararizudHost {

namespace {

// av_strerror writes a generic text even for a code it does not know, so its own result needs no
// check.
std::string avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

} // namespace

// Holds one open file and carries its samples along: decodeSome reads a packet, receive takes the
// frames it yields, convert turns them into interleaved 16-bit samples at the output rate, and
// queueSamples puts these in the queue that read empties. The queue is needed because packets and
// the caller's requests differ in size.
struct AudioDecoder::Native {
    std::string path;
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* queue = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout{};
    // Set at the end of the file and by fail; it stops read from decoding more, while samples
    // already queued can still be taken. Only a seek clears it.
    bool ended = false;
    // After a seek: output samples before this one are dropped; -1 once the position is reached.
    int64_t skipUntilSample = -1;
    bool positionKnown = false; // whether the next converted sample's time is known
    int64_t nextSample = 0;     // its number at 48 kHz from the start of the file

    ~Native() { close(); }

    // Works on a half-opened file too: FFmpeg's functions that take the pointer's address accept
    // null and clear the pointer, whereas the queue is passed by value and cleared by hand.
    void close() {
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        if (queue) {
            av_audio_fifo_free(queue);
            queue = nullptr;
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_channel_layout_uninit(&inLayout);
    }

    // Returns false so that a caller can report and leave in one statement.
    bool fail(const std::string& what, int status, std::string& error) {
        error = path + ": " + what + ": " + avError(status);
        ended = true;
        return false;
    }

    // Decodes one packet's worth into the queue; false at the end or on a fault.
    bool decodeSome(std::string& error) {
        const LibraryMessages::Subject subject(path);
        int status = av_read_frame(input, packet);
        if (status < 0) {
            // A null packet tells the decoder that no more input comes, so it gives up the frames
            // it still holds. They must pass through the resampler before drain empties that in
            // turn; otherwise the last moments of the file would be lost.
            avcodec_send_packet(decoder, nullptr);
            receive(error);
            drain();
            ended = true;
            if (status != AVERROR_EOF) {
                error = path + ": the sound stops early (reading it: " + avError(status) + ")";
            }
            return false;
        }
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet);
            // True means only that reading can go on, not that samples were queued; read calls
            // again until it has enough.
            return true;
        }
        status = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // A damaged packet is left out, as players do.
        if (status < 0 && status != AVERROR_INVALIDDATA && status != AVERROR(EAGAIN)) {
            return fail("decoding it", status, error);
        }
        return receive(error);
    }

    // Takes frames until the decoder wants more input, since one packet can yield several frames
    // or none.
    bool receive(std::string& error) {
        for (;;) {
            const int status = avcodec_receive_frame(decoder, frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return true;
            }
            if (status == AVERROR_INVALIDDATA) {
                continue;
            }
            if (status < 0) {
                return fail("decoding it", status, error);
            }
            // Only the first frame after an open or a seek is placed by its timestamp; from there
            // queueSamples counts. With a time base of 1/44100, a timestamp 22050 past the
            // stream's start gives sample 24000 at 48 kHz.
            if (!positionKnown) {
                const AVStream* stream = input->streams[streamIndex];
                const int64_t pts = frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE) {
                    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
                    nextSample = av_rescale_q(pts - start, stream->time_base, AVRational{1, kSampleRate});
                }
                positionKnown = true;
            }
            const bool converted = convert(error);
            av_frame_unref(frame);
            if (!converted) {
                return false;
            }
        }
    }

    bool convert(std::string& error) {
        // The resampler is built from the first frame rather than the file's header, and again if
        // the format, rate or layout changes midway.
        if (!resampler || frame->format != inFormat || frame->sample_rate != inRate ||
            av_channel_layout_compare(&frame->ch_layout, &inLayout) != 0) {
            if (resampler) {
                // The old resampler's held samples come before this frame, so they are queued
                // before it is freed.
                drain();
                swr_free(&resampler);
            }
            av_channel_layout_uninit(&inLayout);
            int status = av_channel_layout_copy(&inLayout, &frame->ch_layout);
            AVChannelLayout fromLayout{};
            if (status >= 0) {
                // Some files give only a channel count, which cannot be mixed; the usual layout
                // for that count stands in. inLayout keeps the frame's own layout, so the next
                // such frame compares equal and does not cause a rebuild.
                if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                    av_channel_layout_default(&fromLayout, frame->ch_layout.nb_channels);
                } else {
                    status = av_channel_layout_copy(&fromLayout, &frame->ch_layout);
                }
            }
            AVChannelLayout toLayout{};
            av_channel_layout_default(&toLayout, kChannels);
            if (status >= 0) {
                status =
                    swr_alloc_set_opts2(&resampler, &toLayout, AV_SAMPLE_FMT_S16, kSampleRate, &fromLayout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            }
            // A mono file sounds on both sides at its own level, as players play it (libswresample
            // spreads a lone centre channel 3 dB down).
            if (status >= 0 && fromLayout.nb_channels == 1) {
                const double bothSides[kChannels] = {1.0, 1.0};
                // The matrix has to be set before swr_init, which otherwise builds its own.
                status = swr_set_matrix(resampler, bothSides, 1);
            }
            if (status >= 0) {
                status = swr_init(resampler);
            }
            av_channel_layout_uninit(&fromLayout);
            av_channel_layout_uninit(&toLayout);
            if (status < 0) {
                return fail("converting its samples", status, error);
            }
            inFormat = frame->format;
            inRate = frame->sample_rate;
        }
        // An upper bound that includes samples held from earlier frames; swr_convert returns the
        // true number.
        const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
        if (capacity <= 0) {
            return true;
        }
        uint8_t* out = nullptr;
        if (av_samples_alloc(&out, nullptr, kChannels, capacity, AV_SAMPLE_FMT_S16, 0) < 0) {
            return fail("converting its samples", AVERROR(ENOMEM), error);
        }
        const int converted = swr_convert(
            resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted > 0) {
            queueSamples(out, converted);
        }
        av_freep(&out);
        if (converted < 0) {
            return fail("converting its samples", converted, error);
        }
        return true;
    }

    // Null input makes swr_convert hand out what it still holds; this repeats until nothing comes.
    void drain() {
        if (!resampler) {
            return;
        }
        for (;;) {
            const int capacity = swr_get_out_samples(resampler, 0);
            uint8_t* out = nullptr;
            if (capacity <= 0 ||
                av_samples_alloc(&out, nullptr, kChannels, capacity, AV_SAMPLE_FMT_S16, 0) < 0) {
                return;
            }
            const int converted = swr_convert(resampler, &out, capacity, nullptr, 0);
            if (converted > 0) {
                queueSamples(out, converted);
            }
            av_freep(&out);
            if (converted <= 0) {
                return;
            }
        }
    }

    // Samples before a sought position are dropped here, so a seek lands on the sample.
    void queueSamples(uint8_t* data, int count) {
        int offset = 0;
        if (skipUntilSample >= 0) {
            // After a seek to 1500 ms the first sample wanted is 72000. If a piece of 1024 starts
            // at 71000, 1000 are dropped, 24 are queued and the skipping ends. A piece that starts
            // past the target is clamped to a skip of 0 and kept whole.
            const int64_t skip = std::clamp<int64_t>(skipUntilSample - nextSample, 0, count);
            offset = int(skip);
            if (nextSample + count >= skipUntilSample) {
                skipUntilSample = -1;
            }
        }
        // Dropped samples count as well, since this tracks the place in the file, not what was
        // queued.
        nextSample += count;
        if (offset < count) {
            void* from = data + size_t(offset) * kChannels * sizeof(int16_t);
            av_audio_fifo_write(queue, &from, count - offset);
        }
    }
};

AudioDecoder::AudioDecoder() : native(std::make_unique<Native>()) {}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const std::string& path, std::string& error) {
    // A fresh Native leaves nothing of the previous file behind, neither its queue nor its
    // position.
    native = std::make_unique<Native>();
    Native& n = *native;
    n.path = path;
    const LibraryMessages::Subject subject(path);
    int status = avformat_open_input(&n.input, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        return n.fail("opening it", status, error);
    }
    status = avformat_find_stream_info(n.input, nullptr);
    if (status < 0) {
        return n.fail("reading its streams", status, error);
    }
    const AVCodec* codec = nullptr;
    status = av_find_best_stream(n.input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (status < 0) {
        return n.fail("finding its audio", status, error);
    }
    n.streamIndex = status;
    for (unsigned i = 0; i < n.input->nb_streams; ++i) {
        if (int(i) != n.streamIndex) {
            // Spares the demuxer the work on video or cover art; decodeSome still checks each
            // packet's stream.
            n.input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    n.decoder = avcodec_alloc_context3(codec);
    // 4096 is only the starting size; av_audio_fifo_write enlarges the queue as needed.
    n.queue = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, kChannels, 4096);
    n.packet = av_packet_alloc();
    n.frame = av_frame_alloc();
    if (!n.decoder || !n.queue || !n.packet || !n.frame) {
        return n.fail("setting up its decoder", AVERROR(ENOMEM), error);
    }
    status = avcodec_parameters_to_context(n.decoder, n.input->streams[n.streamIndex]->codecpar);
    if (status < 0) {
        return n.fail("setting up its decoder", status, error);
    }
    n.decoder->thread_count = 1;
    status = avcodec_open2(n.decoder, codec, nullptr);
    if (status < 0) {
        return n.fail("opening its decoder", status, error);
    }
    return true;
}

bool AudioDecoder::seek(uint32_t positionInMS, std::string& error) {
    Native& n = *native;
    if (!n.input) {
        error = "no file is open";
        return false;
    }
    const LibraryMessages::Subject subject(n.path);
    const int64_t target = int64_t(positionInMS) * 1000; // AV_TIME_BASE is microseconds
    // Lands at or before the target, because surplus samples can be dropped but missing ones
    // cannot be made up. Stream -1 means that the target is in AV_TIME_BASE units.
    int status = av_seek_frame(n.input, -1, target, AVSEEK_FLAG_BACKWARD);
    if (status < 0) {
        status = avformat_seek_file(n.input, -1, INT64_MIN, target, target, 0);
    }
    if (status < 0) {
        return n.fail("seeking in it", status, error);
    }
    // Forgets frames from the old position and lets a decoder that was drained at the end of the
    // file take packets again.
    avcodec_flush_buffers(n.decoder);
    // Discards the old position's held samples unheard; convert builds a new resampler for the
    // next frame.
    swr_free(&n.resampler);
    av_audio_fifo_reset(n.queue);
    n.ended = false;
    n.positionKnown = false;
    n.nextSample = 0;
    // Widened to 64 bits first, as the product would overflow 32 bits within minutes of sound.
    n.skipUntilSample = int64_t(positionInMS) * kSampleRate / 1000;
    return true;
}

// A frame here is one sample for each channel, so the buffer must hold frames * kChannels values.
// Fewer come back only when decoding has ended or failed: with 1000 left, a request for 4800 gives
// 1000 and the next gives 0. An error can thus be set while samples are still returned.
size_t AudioDecoder::read(int16_t* samples, size_t frames, std::string& error) {
    Native& n = *native;
    if (!n.input) {
        return 0;
    }
    while (!n.ended && size_t(av_audio_fifo_size(n.queue)) < frames) {
        if (!n.decodeSome(error)) {
            break;
        }
    }
    const int count = std::min(int(frames), av_audio_fifo_size(n.queue));
    if (count <= 0) {
        return 0;
    }
    void* to = samples;
    const int taken = av_audio_fifo_read(n.queue, &to, count);
    return taken > 0 ? size_t(taken) : 0;
}

} // namespace DararizudHost
