// Linux: video files through FFmpeg's libraries. RGBA frames become 4:2:0 (BT.709) in integers
// (VideoEncoderConversion);
// libx264 (or the native MPEG-4 Part 2 encoder) and the native AAC encoder encode, libavformat muxes.
// The audio files are decoded and resampled (libswresample) a little at a time, as the frames come.
// No hardware encoders, no subtitles, no tags, no chapters.
#include "media/VideoEncoder.h"

#include "media/VideoEncoderConversion.h"
#include "protocol/LibraryMessages.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace DararizudHost {

namespace {

// Audio positions on the video's time line are counted in samples at this rate. openAudio turns
// milliseconds into samples with kSampleRate / 1000 = 48, which is exact only because the rate is
// a multiple of 1000; 44100 would be cut to 44 and the audio would drift.
constexpr int kSampleRate = 48000;
// The mixing and resampling code names a left and a right plane outright, so another count needs
// more than a change here.
constexpr int kChannels = 2;
constexpr int64_t kAudioBitRate = 192000;
constexpr uint32_t kLargestSide = 16384;
// x264's threads: enough for four cores; more cores gain little at the sizes of a render.
constexpr int kEncoderThreads = 4;
// Decoded audio is taken from a file in pieces of at most this many samples when skipping.
constexpr int kSkipPiece = 4096;

// av_strerror fills in a general text even for a code it does not know, so the result can go
// straight into a message.
std::string avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string sizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// One stretch of an audio file on the video's time line. The file is opened when the audio reaches
// the stretch and closed when it has played; in between it is decoded only as far as needed.
struct AudioStretch {
    AudioSegment segment;
    int64_t firstSample = 0; // on the video's time line, at 48 kHz
    // Exclusive: the sample at this position is no longer part of the stretch.
    int64_t endSample = 0;
    // Set before the opening is tried, so a file that fails to open is not tried again for the
    // next block.
    bool opened = false;
    bool done = false;     // played, closed or failed: silence from here on
    bool ended = false;    // the file has given all its samples to the queue
    // Counted after resampling, at 48 kHz from the start of the stretch, so play can compare it
    // directly with an offset on the time line.
    int64_t delivered = 0; // samples of the file played or skipped so far

    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* queue = nullptr; // resampled, not yet played
    int streamIndex = -1;
    // The format, rate and layout the resampler was built for. resample compares them with each
    // decoded frame and builds a new resampler when one differs.
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout{};

    AudioStretch() = default;
    AudioStretch(const AudioStretch&) = delete;
    AudioStretch& operator=(const AudioStretch&) = delete;
    ~AudioStretch() { close(); }

    // May be called repeatedly and on a half-opened stretch: the library's free functions accept
    // null and reset the pointers they are given. The queue's free function takes the pointer by
    // value, so it is cleared by hand. The destructor relies on this after mixStretches or
    // stopStretch has already closed the stretch.
    void close() {
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        if (queue) {
            av_audio_fifo_free(queue);
            queue = nullptr;
        }
        av_channel_layout_uninit(&inLayout);
        done = true;
    }
};

} // namespace

// Holds the whole state of one video. setUp opens the encoders, the partial file and its header;
// then encodeFrame runs once per frame, and finishFile flushes and renames. The video leads: after
// each frame, writeAudioUntil encodes the audio up to that frame's end, pulling samples through
// mixStretches, play, decodeUntil and resample. Both encoders hand their packets to the one muxer
// through writePackets. A failure of the video ends it, while a fault in an audio file only adds
// to the problems.
struct VideoEncoder::Native {
    Settings settings;
    std::string partialPath;
    // Belongs to the library and is not freed here.
    const AVOutputFormat* format = nullptr;
    // Owns both streams, so videoStream and audioStream are freed with it and not on their own.
    AVFormatContext* output = nullptr;
    // True while a partial file of this encoder is on disk; the destructor then removes it.
    bool fileCreated = false;
    bool finished = false;
    std::string failure; // once set, the video cannot go on

    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    // One picture is reused for all frames, as `sound` is for all audio blocks.
    AVFrame* picture = nullptr;

    // Stays null when the settings name no audio; writeAudioUntil and finishFile take that as "no
    // audio track".
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* sound = nullptr;
    int audioFrameSize = 1024;
    // Also the position of the next block on the time line and its time stamp.
    int64_t audioSamplesWritten = 0;
    // Held by pointer because a stretch can be neither copied nor moved, as it owns raw library
    // handles.
    std::vector<std::unique_ptr<AudioStretch>> stretches;

    AVPacket* packet = nullptr;      // encoded, on its way to the file
    AVPacket* inputPacket = nullptr; // read from an audio file
    AVFrame* decoded = nullptr;
    // Scratch space shared by all stretches. Its contents matter only within one call, between the
    // conversion and the write into a stretch's queue.
    std::vector<float> convertedLeft, convertedRight;
    std::vector<float> takenLeft, takenRight;

    // Counts the frames taken so far, which makes it the time stamp of the next one as well.
    uint64_t frames = 0;
    double seconds = 0.0;
    std::vector<std::string> problems;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    // The file must be closed by hand, since freeing the format context does not close it, and it
    // is closed before it is removed. After a successful finishFile, fileCreated is false and the
    // video stays.
    ~Native() {
        stretches.clear();
        av_frame_free(&decoded);
        av_packet_free(&inputPacket);
        av_packet_free(&packet);
        av_frame_free(&sound);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        avcodec_free_context(&video);
        if (output) {
            if (output->pb) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
        }
        if (fileCreated) {
            std::remove(partialPath.c_str());
        }
    }

    // Returns false every time, so that a caller can report and leave in one statement.
    bool fail(const std::string& doing, int status, std::string& error) {
        error = doing + ": " + avError(status);
        return false;
    }

    bool setUp(std::string& error);
    bool openVideo(std::string& error);
    bool openAudio(std::string& error);
    bool encodeFrame(const HostFrame& frame, std::string& error);
    bool finishFile(std::string& error);
    bool writePackets(AVCodecContext* codec, AVStream* stream, std::string& error);
    // The sample at which the given frame starts, rounded down. It is worked out from the frame
    // number each time instead of adding up a length per frame, so rounding does not build up: at
    // 7 frames per second, frame 1 starts at 6857 and frame 7 at exactly 48000.
    int64_t audioSampleAtFrame(uint64_t frame) const {
        return int64_t(frame * kSampleRate / settings.framesPerSecond);
    }
    bool writeAudioUntil(int64_t endSample, bool toTheEnd, std::string& error);
    bool encodeAudioBlock(int count, std::string& error);
    void mixStretches(float* left, float* right, int64_t blockStart, int count);
    bool openStretch(AudioStretch& stretch);
    void play(AudioStretch& stretch, int64_t offset, int count, float* left, float* right);
    void decodeUntil(AudioStretch& stretch, int wanted);
    void decodeSome(AudioStretch& stretch);
    void receiveDecoded(AudioStretch& stretch);
    bool resample(AudioStretch& stretch, const AVFrame* frame);
    void drainResampler(AudioStretch& stretch);
    void stopStretch(AudioStretch& stretch, const std::string& what, int status);
};

// Checks the settings, then opens the encoders, and only then creates the file, so settings that
// an encoder refuses leave nothing on disk. The header comes last because it describes the streams
// that openVideo and openAudio add. After a failure the object is only fit to be destroyed, which
// frees whatever was set up so far.
bool VideoEncoder::Native::setUp(std::string& error) {
    const Settings& s = settings;
    if (s.path.empty()) {
        error = "the video has no file name";
        return false;
    }
    if (s.width == 0 || s.height == 0) {
        error = "the video size " + sizeText(s.width, s.height) + " is empty";
        return false;
    }
    if (s.width % 2 != 0 || s.height % 2 != 0) {
        error = "the video size " + sizeText(s.width, s.height) +
                " has an odd side: 4:2:0 video needs an even width and height";
        return false;
    }
    if (s.width > kLargestSide || s.height > kLargestSide) {
        error = "the video size " + sizeText(s.width, s.height) + " is larger than " +
                std::to_string(kLargestSide) + " on a side";
        return false;
    }
    if (s.framesPerSecond == 0 || s.framesPerSecond > 1000) {
        error = "the video needs 1 to 1000 frames per second, not " + std::to_string(s.framesPerSecond);
        return false;
    }
    // The format comes from the final name, because the ending ".partial" would say nothing about
    // it. It is then passed on explicitly below.
    format = av_guess_format(nullptr, s.path.c_str(), nullptr);
    if (!format) {
        error = "cannot tell the video format from the name " + quoted(s.path) + ": use .mp4, .mkv or .mov";
        return false;
    }
    // The partial file lies in the same directory as the final one, so the rename in finishFile
    // stays within one file system.
    partialPath = s.path + ".partial";

    // The library is chatty on standard error (encoder statistics); its failures reach the host as
    // messages. A level that someone chose on purpose is left alone.
    if (av_log_get_level() == AV_LOG_INFO) {
        // The level holds for the whole process, so it stays in force after this video is closed.
        av_log_set_level(AV_LOG_ERROR);
    }

    int status = avformat_alloc_output_context2(&output, format, nullptr, partialPath.c_str());
    if (status < 0) {
        return fail("cannot set up the video " + quoted(s.path), status, error);
    }
    // No creation times, library versions or random ids: the same frames give the same file.
    output->flags |= AVFMT_FLAG_BITEXACT;
    packet = av_packet_alloc();
    inputPacket = av_packet_alloc();
    decoded = av_frame_alloc();
    if (!packet || !inputPacket || !decoded) {
        return fail("cannot set up the video " + quoted(s.path), AVERROR(ENOMEM), error);
    }
    // An audio list that is not empty gives the video an audio track even if openAudio drops each
    // of its segments; the track is then silent.
    if (!openVideo(error) || (!s.audio.empty() && !openAudio(error))) {
        return false;
    }

    status = avio_open(&output->pb, partialPath.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        return fail("cannot write the video " + quoted(s.path) + " (creating " + quoted(partialPath) + ")",
                    status, error);
    }
    // Set only once the open has succeeded, so that the destructor does not remove a file this
    // encoder could not open.
    fileCreated = true;
    // MP4 and MOV: the index goes to the front, so that players start before the whole file is read.
    if (format->priv_class && av_opt_find(output->priv_data, "movflags", nullptr, 0, 0)) {
        av_opt_set(output->priv_data, "movflags", "+faststart", 0);
    }
    status = avformat_write_header(output, nullptr);
    if (status < 0) {
        return fail("cannot write the start of the video " + quoted(s.path), status, error);
    }
    return true;
}

// Picks the encoder, opens it, and makes the stream and the reusable picture from its settings.
// libx264 comes first; MPEG-4 steps in if libx264 is not built in or the container does not take
// H.264.
bool VideoEncoder::Native::openVideo(std::string& error) {
    const Settings& s = settings;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    // The query gives 1 for yes, 0 for no and a negative code for "not known"; only a clear yes
    // counts.
    if (!codec || avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    if (!codec || avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        error = "cannot write video into " + quoted(s.path) + ": its format (" + format->name +
                ") takes neither H.264 nor MPEG-4 video, or this FFmpeg has neither encoder";
        return false;
    }
    video = avcodec_alloc_context3(codec);
    if (!video) {
        return fail("cannot set up the video encoder", AVERROR(ENOMEM), error);
    }
    // setUp has limited the rate to 1000, so the cast and the product with 5 below cannot
    // overflow.
    const int fps = int(s.framesPerSecond);
    video->width = int(s.width);
    video->height = int(s.height);
    video->sample_aspect_ratio = AVRational{1, 1};
    // One tick is one frame, so a time stamp is simply a frame number: at 25 frames per second, 50
    // stands for 2 seconds.
    video->time_base = AVRational{1, fps};
    video->framerate = AVRational{fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = fps * 5; // a key frame every five seconds at least, for seeking
    // These four lines only label the stream. The pixels are converted by rgbaToYuv420, and the
    // two must agree, or players show wrong colors.
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    // Such containers keep the codec's headers once at the front instead of in the stream. The
    // encoder has to know this before it is opened.
    if (format->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
        // x264 gives the same stream for the same input and the same number of threads, but its
        // frame threads change the stream with their number: a fixed count, whatever the machine,
        // so that a render comes out the same on any of them.
        video->thread_count = kEncoderThreads;
    } else {
        video->flags |= AV_CODEC_FLAG_QSCALE;
        // A fixed quantizer of 3, given in the library's lambda units, so the quality is held and
        // the bit rate follows the content.
        video->global_quality = FF_QP2LAMBDA * 3;
        video->thread_count = 1; // slices per thread would change the stream with the machine
    }
    // The call leaves the options it did not use in the dictionary, so the dictionary is freed
    // whether or not the opening worked.
    const int status = avcodec_open2(video, codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        return fail(std::string("the encoder ") + codec->name + " refuses " + sizeText(s.width, s.height) +
                        " at " + std::to_string(fps) + " frames per second",
                    status, error);
    }
    videoStream = avformat_new_stream(output, nullptr);
    if (!videoStream) {
        return fail("cannot add the video stream", AVERROR(ENOMEM), error);
    }
    // Copied only after the encoder is open, because opening it produces the codec headers that
    // the container stores.
    int result = avcodec_parameters_from_context(videoStream->codecpar, video);
    if (result < 0) {
        return fail("cannot add the video stream", result, error);
    }
    // Only a wish: writing the header may replace the stream's time base, which is why
    // writePackets rescales each packet.
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;

    picture = av_frame_alloc();
    if (!picture) {
        return fail("cannot set up the video frames", AVERROR(ENOMEM), error);
    }
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = video->width;
    picture->height = video->height;
    // The buffer's size follows from the format, width and height, so these are set first. Zero
    // lets the library choose the alignment.
    result = av_frame_get_buffer(picture, 0);
    if (result < 0) {
        return fail("cannot set up the video frames", result, error);
    }
    return true;
}

// Sets up the AAC encoder, its stream and one reusable block, then turns the segments into
// stretches. No audio file is opened here, so a missing one shows up only when the video reaches
// it.
bool VideoEncoder::Native::openAudio(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) {
        error = "cannot write the audio: this FFmpeg has no AAC encoder";
        return false;
    }
    if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        error = "cannot write audio into " + quoted(settings.path) + ": its format (" + format->name +
                ") does not take AAC";
        return false;
    }
    audio = avcodec_alloc_context3(codec);
    if (!audio) {
        return fail("cannot set up the audio encoder", AVERROR(ENOMEM), error);
    }
    // Planar floats: data[0] holds the left channel and data[1] the right, as encodeAudioBlock
    // expects.
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = kSampleRate;
    av_channel_layout_default(&audio->ch_layout, kChannels);
    audio->bit_rate = kAudioBitRate;
    audio->time_base = AVRational{1, kSampleRate};
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->flags & AVFMT_GLOBALHEADER) {
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int status = avcodec_open2(audio, codec, nullptr);
    if (status < 0) {
        return fail("cannot open the AAC encoder", status, error);
    }
    // The encoder decides how many samples it takes at a time, and the size is known only after it
    // is open.
    if (audio->frame_size > 0) {
        audioFrameSize = audio->frame_size;
    }
    audioStream = avformat_new_stream(output, nullptr);
    if (!audioStream) {
        return fail("cannot add the audio stream", AVERROR(ENOMEM), error);
    }
    status = avcodec_parameters_from_context(audioStream->codecpar, audio);
    if (status < 0) {
        return fail("cannot add the audio stream", status, error);
    }
    audioStream->time_base = audio->time_base;

    sound = av_frame_alloc();
    if (!sound) {
        return fail("cannot set up the audio frames", AVERROR(ENOMEM), error);
    }
    sound->format = AV_SAMPLE_FMT_FLTP;
    sound->sample_rate = kSampleRate;
    // The buffer is allocated for a full block; encodeAudioBlock may later use less of it, but not
    // more.
    sound->nb_samples = audioFrameSize;
    av_channel_layout_default(&sound->ch_layout, kChannels);
    status = av_frame_get_buffer(sound, 0);
    if (status < 0) {
        return fail("cannot set up the audio frames", status, error);
    }

    for (const AudioSegment& segment : settings.audio) {
        auto stretch = std::make_unique<AudioStretch>();
        stretch->segment = segment;
        // A segment that starts at 1500 ms and lasts 2000 ms covers the samples from 72000 up to,
        // but not including, 168000. A negative start gives a negative first sample, and play
        // skips that part.
        stretch->firstSample = segment.startInMS * (kSampleRate / 1000);
        stretch->endSample = stretch->firstSample + int64_t(segment.durationInMS) * (kSampleRate / 1000);
        // Segments that are empty or end before the video starts can never be heard, so they are
        // dropped and their files are not opened.
        if (stretch->endSample > 0 && segment.durationInMS > 0) {
            stretches.push_back(std::move(stretch));
        }
    }
    return true;
}

// Moves whatever packets the encoder has ready into the file. One input can yield no packet or
// several, because encoders hold frames back. Wanting more input and having reached the end after
// a flush are both normal ways out.
bool VideoEncoder::Native::writePackets(AVCodecContext* codec, AVStream* stream, std::string& error) {
    for (;;) {
        int status = avcodec_receive_packet(codec, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            return fail(std::string("cannot encode the ") + (codec == video ? "video" : "audio"), status,
                        error);
        }
        // The encoder's ticks become the stream's: an audio time stamp of 1024 at 1/48000 becomes
        // 21 in a stream that counts milliseconds.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Interleaving by time keeps audio and video close together in the file.
        status = av_interleaved_write_frame(output, packet);
        // The muxer has taken over the packet's data, even on failure, so `packet` is blank again
        // and needs no unref.
        if (status < 0) {
            return fail("cannot write the video " + quoted(settings.path), status, error);
        }
    }
}

// Relies on addFrame having checked the frame's size and pixel count. Any failure here is final
// for the video, since part of the frame may already be with the encoder or in the file.
bool VideoEncoder::Native::encodeFrame(const HostFrame& frame, std::string& error) {
    // The encoder may still hold the last picture's buffer. This call then gives the picture a new
    // one, so that the conversion does not overwrite a frame that is waiting to be encoded.
    int status = av_frame_make_writable(picture);
    if (status < 0) {
        return fail("cannot convert the frame", status, error);
    }
    VideoEncoderConversion::rgbaToYuv420(frame.pixels.data(), int(frame.width), int(frame.height),
                                         picture->data, picture->linesize);
    picture->pts = int64_t(frames);
    status = avcodec_send_frame(video, picture);
    if (status < 0) {
        return fail("cannot encode the video", status, error);
    }
    if (!writePackets(video, videoStream, error)) {
        return false;
    }
    // Counted before the audio is written, so that the audio's limit is the end of this frame and
    // not its start.
    ++frames;
    // The audio follows the frames in whole encoder frames; the rest waits for the next frame.
    return writeAudioUntil(audioSampleAtFrame(frames), false, error);
}

// The order matters: the last audio, then both encoders flushed, then the trailer, the closing and
// the rename. The final name appears only when the whole file has been written.
bool VideoEncoder::Native::finishFile(std::string& error) {
    // The audio ends with the last frame, however long its files are.
    if (!writeAudioUntil(audioSampleAtFrame(frames), true, error)) {
        return false;
    }
    if (audio) {
        // A null frame tells the encoder that no more input comes. It then gives out what it has
        // held back, and it accepts no further frames.
        int status = avcodec_send_frame(audio, nullptr);
        if (status < 0) {
            return fail("cannot finish the audio", status, error);
        }
        if (!writePackets(audio, audioStream, error)) {
            return false;
        }
    }
    int status = avcodec_send_frame(video, nullptr);
    if (status < 0) {
        return fail("cannot finish the video", status, error);
    }
    if (!writePackets(video, videoStream, error)) {
        return false;
    }
    // Writes the packets still waiting to be interleaved and then the index, so both encoders must
    // be drained by now and the file must still be open.
    status = av_write_trailer(output);
    if (status < 0) {
        return fail("cannot write the end of the video " + quoted(settings.path), status, error);
    }
    // Closing writes out the last buffered bytes, so a full disk may show only here. The pointer
    // is reset as well, which keeps the destructor from closing the file again.
    status = avio_closep(&output->pb);
    if (status < 0) {
        return fail("cannot write the video " + quoted(settings.path), status, error);
    }
    // On Linux this replaces a file that already has the final name in a single step.
    if (std::rename(partialPath.c_str(), settings.path.c_str()) != 0) {
        error = "cannot move " + quoted(partialPath) + " into place as " + quoted(settings.path) + ": " +
                std::strerror(errno);
        return false;
    }
    fileCreated = false;
    return true;
}

// Encodes audio up to endSample. Without toTheEnd only whole blocks go out, since a short block is
// allowed only at the very end. At 30 frames per second and 1024 samples a block, frame 1 ends at
// 1600: one block is written and 576 samples wait. Frame 2 ends at 3200: 3072 are written and 128
// wait. If the video ends there, finishFile has those 128 written as the short last block.
bool VideoEncoder::Native::writeAudioUntil(int64_t endSample, bool toTheEnd, std::string& error) {
    if (!audio) {
        return true;
    }
    while (audioSamplesWritten < endSample) {
        const int count = int(std::min<int64_t>(audioFrameSize, endSample - audioSamplesWritten));
        if (count < audioFrameSize && !toTheEnd) {
            break;
        }
        if (!encodeAudioBlock(count, error)) {
            return false;
        }
    }
    return true;
}

bool VideoEncoder::Native::encodeAudioBlock(int count, std::string& error) {
    // Must come before the plane pointers are taken, because it may replace the buffers.
    int status = av_frame_make_writable(sound);
    if (status < 0) {
        return fail("cannot encode the audio", status, error);
    }
    // Only the last block of a video may be shorter; the encoder takes that.
    sound->nb_samples = count;
    float* left = reinterpret_cast<float*>(sound->data[0]);
    float* right = reinterpret_cast<float*>(sound->data[1]);
    // The stretches are added onto the block, and gaps between them are not touched at all, so it
    // has to start as silence.
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    mixStretches(left, right, audioSamplesWritten, count);
    sound->pts = audioSamplesWritten;
    status = avcodec_send_frame(audio, sound);
    if (status < 0) {
        return fail("cannot encode the audio", status, error);
    }
    // Moved on only after the block has been mixed and stamped with its start position.
    audioSamplesWritten += count;
    return writePackets(audio, audioStream, error);
}

// Adds to the block the part of each stretch that falls into it. For a block at 71680 with 1024
// samples and a stretch starting at 72000, from is 72000 and to is 72704: 704 samples are played
// from offset 0 of the stretch into the block at index 320.
void VideoEncoder::Native::mixStretches(float* left, float* right, int64_t blockStart, int count) {
    const int64_t blockEnd = blockStart + count;
    bool mixed = false;
    for (const std::unique_ptr<AudioStretch>& pointer : stretches) {
        AudioStretch& stretch = *pointer;
        if (stretch.done) {
            continue;
        }
        const int64_t from = std::max(blockStart, stretch.firstSample);
        const int64_t to = std::min(blockEnd, stretch.endSample);
        if (from >= to) {
            continue;
        }
        // A file is opened only when a block first overlaps its stretch. If that fails,
        // stopStretch has marked the stretch as done and the block stays as it was.
        if (stretch.opened || openStretch(stretch)) {
            play(stretch, from - stretch.firstSample, int(to - from), left + (from - blockStart),
                 right + (from - blockStart));
            mixed = true;
        }
        if (to == stretch.endSample) {
            stretch.close(); // played: its file is closed right away
        }
    }
    // The limit is applied after all stretches are added, not after each one: 0.9 + 0.6 - 0.7
    // gives 0.8, while limiting in between would give 0.3.
    if (mixed) {
        // Stretches that overlap add up; keep the sum in range.
        for (int i = 0; i < count; ++i) {
            left[i] = std::clamp(left[i], -1.0f, 1.0f);
            right[i] = std::clamp(right[i], -1.0f, 1.0f);
        }
    }
}

// Ends one stretch without ending the video: the fault goes into the problems and the encoding
// carries on. The stretch's decoder and queue are gone afterwards, so callers must return or check
// `done` before they touch them.
void VideoEncoder::Native::stopStretch(AudioStretch& stretch, const std::string& what, int status) {
    const std::string rest = stretch.delivered > 0 ? "the rest of its stretch" : "its stretch";
    problems.push_back("no audio from " + quoted(stretch.segment.path) + " (" + what + ": " +
                       avError(status) + "): " + rest + " of the video is silent");
    stretch.close();
}

// Opens the file, picks one audio stream and prepares its decoder and queue. The resampler waits
// for the first decoded frame. Each failure goes through stopStretch, which also releases the
// steps that had already worked.
bool VideoEncoder::Native::openStretch(AudioStretch& stretch) {
    const LibraryMessages::Subject subject(stretch.segment.path);
    stretch.opened = true;
    int status = avformat_open_input(&stretch.input, stretch.segment.path.c_str(), nullptr, nullptr);
    if (status < 0) {
        stopStretch(stretch, "opening it", status);
        return false;
    }
    status = avformat_find_stream_info(stretch.input, nullptr);
    if (status < 0) {
        stopStretch(stretch, "reading its streams", status);
        return false;
    }
    const AVCodec* codec = nullptr;
    // On success this returns the index of the stream and also sets the decoder that fits it.
    status = av_find_best_stream(stretch.input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (status < 0) {
        stopStretch(stretch, "finding its audio", status);
        return false;
    }
    stretch.streamIndex = status;
    // Cover art and other streams are not even read.
    for (unsigned i = 0; i < stretch.input->nb_streams; ++i) {
        if (int(i) != stretch.streamIndex) {
            stretch.input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    stretch.decoder = avcodec_alloc_context3(codec);
    if (!stretch.decoder) {
        stopStretch(stretch, "setting up its decoder", AVERROR(ENOMEM));
        return false;
    }
    status =
        avcodec_parameters_to_context(stretch.decoder, stretch.input->streams[stretch.streamIndex]->codecpar);
    if (status < 0) {
        stopStretch(stretch, "setting up its decoder", status);
        return false;
    }
    stretch.decoder->thread_count = 1;
    status = avcodec_open2(stretch.decoder, codec, nullptr);
    if (status < 0) {
        stopStretch(stretch, "opening its decoder", status);
        return false;
    }
    // Only a starting size: the queue grows by itself when more is written.
    stretch.queue = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, kSkipPiece);
    if (!stretch.queue) {
        stopStretch(stretch, "setting up its decoder", AVERROR(ENOMEM));
        return false;
    }
    return true;
}

// Adds up to `count` samples to left and right, starting `offset` samples into the stretch. It may
// add fewer or none, and what is missing stays silent.
void VideoEncoder::Native::play(AudioStretch& stretch, int64_t offset, int count, float* left, float* right) {
    // A stretch that starts before the video starts is skipped up to the video's start.
    while (!stretch.done && stretch.delivered < offset) {
        // Skipping in pieces keeps the queue small. A stretch that starts 2000 ms before the video
        // has an offset of 96000 at the first block: 23 pieces of 4096 and one of 1792.
        const int piece = int(std::min<int64_t>(kSkipPiece, offset - stretch.delivered));
        decodeUntil(stretch, piece);
        // Decoding may have stopped the stretch, and then its queue no longer exists.
        if (stretch.done) {
            return;
        }
        const int skipped = std::min(piece, av_audio_fifo_size(stretch.queue));
        if (skipped == 0) {
            return; // the file ended before the video reached it
        }
        av_audio_fifo_drain(stretch.queue, skipped);
        stretch.delivered += skipped;
    }
    decodeUntil(stretch, count);
    if (stretch.done) {
        return;
    }
    // A file shorter than its stretch leaves silence after its end.
    const int available = std::min(count, av_audio_fifo_size(stretch.queue));
    if (available == 0) {
        return;
    }
    takenLeft.resize(size_t(available));
    takenRight.resize(size_t(available));
    void* planes[kChannels] = {takenLeft.data(), takenRight.data()};
    const int taken = av_audio_fifo_read(stretch.queue, planes, available);
    // Added rather than assigned, because another stretch may already be in the block.
    for (int i = 0; i < taken; ++i) {
        left[i] += takenLeft[size_t(i)];
        right[i] += takenRight[size_t(i)];
    }
    stretch.delivered += std::max(taken, 0);
}

// Returns once the queue holds at least `wanted` samples, the file has ended, or the stretch has
// failed. The queue often holds more, as whole frames are decoded; the rest stays for the next
// block. `done` is tested first because the queue is null after a close.
void VideoEncoder::Native::decodeUntil(AudioStretch& stretch, int wanted) {
    while (!stretch.done && !stretch.ended && av_audio_fifo_size(stretch.queue) < wanted) {
        decodeSome(stretch);
    }
}

// Takes one step: it reads one packet and queues whatever comes out of it, which may be nothing.
// Hence the loop in decodeUntil.
void VideoEncoder::Native::decodeSome(AudioStretch& stretch) {
    const LibraryMessages::Subject subject(stretch.segment.path);
    int status = av_read_frame(stretch.input, inputPacket);
    if (status < 0) {
        if (status != AVERROR_EOF) {
            // Whatever decoded before the fault has been played or is queued; the rest is silent.
            problems.push_back("the audio of " + quoted(stretch.segment.path) + " stops early (reading it: " +
                               avError(status) + "): the rest of its stretch of the video is silent");
        }
        // A null packet makes the decoder give out the frames it still holds. Those pass through
        // the resampler, which is then drained in turn, so the tail of the file is not cut off. A
        // read error takes the same path as a normal end.
        avcodec_send_packet(stretch.decoder, nullptr);
        receiveDecoded(stretch);
        if (!stretch.done) {
            drainResampler(stretch);
            stretch.ended = true;
        }
        return;
    }
    // The discard marks set in openStretch are a request to the demuxer, so the stream is checked
    // here too.
    if (inputPacket->stream_index != stretch.streamIndex) {
        av_packet_unref(inputPacket);
        return;
    }
    status = avcodec_send_packet(stretch.decoder, inputPacket);
    // The decoder keeps its own reference to the data if it needs it, so the shared packet is free
    // for the next read.
    av_packet_unref(inputPacket);
    // A damaged packet is left out, as players do; the decoder goes on with the next.
    if (status < 0 && status != AVERROR_INVALIDDATA && status != AVERROR(EAGAIN)) {
        stopStretch(stretch, "decoding it", status);
        return;
    }
    receiveDecoded(stretch);
}

// A packet can give no frame or several. All of them are taken, so that the decoder has room for
// the next packet.
void VideoEncoder::Native::receiveDecoded(AudioStretch& stretch) {
    for (;;) {
        const int status = avcodec_receive_frame(stretch.decoder, decoded);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return;
        }
        if (status < 0) {
            if (status == AVERROR_INVALIDDATA) {
                continue;
            }
            stopStretch(stretch, "decoding it", status);
            return;
        }
        const bool resampled = resample(stretch, decoded);
        // Released before the result is looked at, so the shared frame is empty on both ways out.
        av_frame_unref(decoded);
        if (!resampled) {
            return;
        }
    }
}

// Converts one frame to 48 kHz stereo floats and queues it. The resampler is built from the frame
// itself, at the first frame and again whenever the format, rate or layout changes. False means
// that the stretch has been stopped.
bool VideoEncoder::Native::resample(AudioStretch& stretch, const AVFrame* frame) {
    if (!stretch.resampler || frame->format != stretch.inFormat || frame->sample_rate != stretch.inRate ||
        av_channel_layout_compare(&frame->ch_layout, &stretch.inLayout) != 0) {
        // A new format in the middle of a file: what the old one holds comes first.
        if (stretch.resampler) {
            // The samples held back by the old resampler are earlier in time, so they must be
            // queued before anything from the new one.
            drainResampler(stretch);
            swr_free(&stretch.resampler);
        }
        av_channel_layout_uninit(&stretch.inLayout);
        // The layout is kept just as the frame carries it, even if unspecified, while the
        // resampler gets the filled-in local copy below. Storing the filled-in one would make each
        // frame with an unspecified layout look like a change and rebuild the resampler every
        // time.
        int status = av_channel_layout_copy(&stretch.inLayout, &frame->ch_layout);
        AVChannelLayout inLayout{};
        if (status >= 0) {
            // Such a layout gives only a number of channels, so the usual layout for that number
            // is used: two become stereo.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
            } else {
                status = av_channel_layout_copy(&inLayout, &frame->ch_layout);
            }
        }
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, kChannels);
        if (status >= 0) {
            status =
                swr_alloc_set_opts2(&stretch.resampler, &outLayout, AV_SAMPLE_FMT_FLTP, kSampleRate,
                                    &inLayout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        }
        if (status >= 0) {
            status = swr_init(stretch.resampler);
        }
        // The resampler has its own copies, so both local layouts are released whether or not the
        // setup worked.
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (status < 0) {
            stopStretch(stretch, "converting its samples", status);
            return false;
        }
        stretch.inFormat = frame->format;
        stretch.inRate = frame->sample_rate;
    }
    // An upper limit that includes samples the resampler still holds. 1024 samples at 44100 Hz
    // make about 1115 at 48 kHz, so the buffers cannot simply take the frame's size.
    const int capacity = swr_get_out_samples(stretch.resampler, frame->nb_samples);
    if (capacity <= 0) {
        return true;
    }
    convertedLeft.resize(size_t(capacity));
    convertedRight.resize(size_t(capacity));
    uint8_t* planes[kChannels] = {reinterpret_cast<uint8_t*>(convertedLeft.data()),
                                  reinterpret_cast<uint8_t*>(convertedRight.data())};
    // extended_data also reaches the planes beyond the eighth, which the frame's plain data array
    // has no room for.
    const int converted = swr_convert(stretch.resampler, planes, capacity,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        stopStretch(stretch, "converting its samples", converted);
        return false;
    }
    // Zero is no error: the resampler has kept the input and gives it out with a later frame or in
    // drainResampler.
    if (converted > 0) {
        av_audio_fifo_write(stretch.queue, reinterpret_cast<void**>(planes), converted);
    }
    return true;
}

// Queues the samples the resampler has held back, at the end of a file or before it is replaced.
// Without a resampler, as when no frame was ever decoded, there is nothing to do.
void VideoEncoder::Native::drainResampler(AudioStretch& stretch) {
    if (!stretch.resampler) {
        return;
    }
    for (;;) {
        const int capacity = swr_get_out_samples(stretch.resampler, 0);
        if (capacity <= 0) {
            return;
        }
        convertedLeft.resize(size_t(capacity));
        convertedRight.resize(size_t(capacity));
        uint8_t* planes[kChannels] = {reinterpret_cast<uint8_t*>(convertedLeft.data()),
                                      reinterpret_cast<uint8_t*>(convertedRight.data())};
        // Null input asks for the held samples only. The loop ends when nothing more comes out.
        const int converted = swr_convert(stretch.resampler, planes, capacity, nullptr, 0);
        if (converted <= 0) {
            return;
        }
        av_audio_fifo_write(stretch.queue, reinterpret_cast<void**>(planes), converted);
    }
}

VideoEncoder::VideoEncoder(std::unique_ptr<Native> nativeEncoder) : native(std::move(nativeEncoder)) {}

// Defined here because Native is complete only in this file, and destroying the owning pointer
// needs the full type.
VideoEncoder::~VideoEncoder() = default;

// Gives back an encoder only when the header has been written and frames can follow. Otherwise it
// returns null with the reason in `error`.
std::unique_ptr<VideoEncoder> VideoEncoder::open(const Settings& settings, std::string& error) {
    const LibraryMessages::Subject subject(settings.path);
    auto native = std::make_unique<Native>();
    native->settings = settings;
    if (!native->setUp(error)) {
        return nullptr; // the partial file goes with native
    }
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(native)));
}

// A frame with the wrong size or too few pixels is turned away before anything is encoded, so the
// video can go on with a proper one. A failure inside encodeFrame is remembered and refuses each
// later call.
bool VideoEncoder::addFrame(const HostFrame& frame, std::string& error) {
    Native& n = *native;
    if (!n.failure.empty()) {
        error = "the video cannot go on: " + n.failure;
        return false;
    }
    if (n.finished) {
        error = "the video " + quoted(n.settings.path) + " is already finished";
        return false;
    }
    if (frame.width != n.settings.width || frame.height != n.settings.height) {
        error = "a frame of " + sizeText(frame.width, frame.height) + " does not fit the video's " +
                sizeText(n.settings.width, n.settings.height);
        return false;
    }
    // Four values per pixel. More than needed is accepted; fewer would make the conversion read
    // past the end.
    if (frame.pixels.size() < size_t(frame.width) * frame.height * 4) {
        error = "the frame holds fewer pixels than its size of " + sizeText(frame.width, frame.height);
        return false;
    }
    const LibraryMessages::Subject subject(n.settings.path);
    const auto start = std::chrono::steady_clock::now();
    const bool added = n.encodeFrame(frame, error);
    // Counted for failed frames as well, and it includes decoding and mixing the audio that goes
    // with the frame.
    n.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!added) {
        n.failure = error;
    }
    return added;
}

// Works only once. A failed attempt cannot be repeated, because the encoders may already be
// flushed; the partial file then goes when the encoder is destroyed.
bool VideoEncoder::finish(std::string& error) {
    Native& n = *native;
    if (!n.failure.empty()) {
        error = "the video cannot be finished: " + n.failure;
        return false;
    }
    if (n.finished) {
        error = "the video " + quoted(n.settings.path) + " is already finished";
        return false;
    }
    if (n.frames == 0) {
        error = "no frame was rendered, so there is no video " + quoted(n.settings.path);
        // Recorded as a failure, so no frame can be added after this call either.
        n.failure = error;
        return false;
    }
    const LibraryMessages::Subject subject(n.settings.path);
    const auto start = std::chrono::steady_clock::now();
    const bool done = n.finishFile(error);
    n.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done) {
        n.finished = true;
    } else {
        n.failure = error;
    }
    return done;
}

// Goes up once a frame's picture has been handed over, so it may include frames the encoder still
// holds, and one whose audio then failed.
uint64_t VideoEncoder::framesWritten() const {
    return native->frames;
}

// The time spent inside addFrame's encoding and finish; opening the video is not included.
double VideoEncoder::encodingSeconds() const {
    return native->seconds;
}

// The list grows as the video reaches its audio files, so it is complete only after finish. The
// reference is valid as long as the encoder lives.
const std::vector<std::string>& VideoEncoder::problems() const {
    return native->problems;
}

} // namespace DararizudHost
