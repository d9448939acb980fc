/*
 * Decodes a whole file in one pass into a single VideoReadBack. The file is opened, a decoder is
 * set up for its video stream and, if possible, one for its audio, and each packet goes to the
 * decoder whose stream index it carries. Decoded frames are taken out after each packet and once
 * more at the end of the file. One digest and one entry in frames are added per video frame, so an
 * index means the same picture in both lists.
 */
#include "VideoReadBack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace DararizudHost {

namespace {

std::string avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

// Owns its codec context, so the early returns of read need no cleanup for it.
// avcodec_free_context accepts a null context, which covers a Decoder that was never opened.
struct Decoder {
    AVCodecContext* context = nullptr;
    int stream = -1;
    ~Decoder() { avcodec_free_context(&context); }
};

// False means either that no such stream exists or that its codec would not open. In the second
// case stream is already set, so a caller must go by the result and not by the index.
bool openDecoder(AVFormatContext* input, AVMediaType type, Decoder& decoder) {
    const AVCodec* codec = nullptr;
    decoder.stream = av_find_best_stream(input, type, -1, -1, &codec, 0);
    if (decoder.stream < 0) {
        return false;
    }
    decoder.context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder.context, input->streams[decoder.stream]->codecpar);
    return avcodec_open2(decoder.context, codec, nullptr) >= 0;
}

HostFrame toRgba(const AVFrame* frame) {
    HostFrame out;
    out.width = uint32_t(frame->width);
    out.height = uint32_t(frame->height);
    // The cast comes first so that the product is computed in size_t. A 1920x1080 frame takes
    // 8294400 bytes.
    out.pixels.resize(size_t(frame->width) * frame->height * 4);
    SwsContext* converter =
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width, frame->height,
                       AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // The matrix and range that the stream says it has, as a player reads it.
    const int* matrix =
        sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source range follows the frame (1 is full, 0 is limited) while the RGBA side is full
    // range. The last three values are neutral: brightness 0, and contrast and saturation of 1.0
    // in 16.16 fixed point.
    sws_setColorspaceDetails(converter, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* planes[1] = {out.pixels.data()};
    const int strides[1] = {frame->width * 4};
    sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(converter);
    return out;
}

/// FNV-1a over the rows of every plane, without the padding at the end of the rows.
uint64_t digestOf(const AVFrame* frame) {
    uint64_t hash = 14695981039346656037ull;
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const int planes = format ? av_pix_fmt_count_planes(AVPixelFormat(frame->format)) : 0;
    for (int plane = 0; plane < planes; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        // Subsampled chroma rounds up: with 4:2:0, a height of 5 has 3 chroma rows, and rounding
        // down would leave the last one out of the digest.
        const int rows = chroma ? AV_CEIL_RSHIFT(frame->height, format->log2_chroma_h) : frame->height;
        // The bytes that hold pixels. linesize can be larger because of alignment, so it serves
        // only to step from row to row.
        const int bytes = av_image_get_linesize(AVPixelFormat(frame->format), frame->width, plane);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
            for (int x = 0; x < bytes; ++x) {
                hash = (hash ^ row[x]) * 1099511628211ull;
            }
        }
    }
    return hash;
}

// Empties the decoder until it wants more input or has reached its end; both come back as a
// negative status. Frames left inside could make the decoder refuse the next packet.
void takeFrames(AVCodecContext* context, AVFrame* frame, AVMediaType type,
                const VideoReadBack::FramePicker& pick, VideoReadBack& back) {
    while (avcodec_receive_frame(context, frame) >= 0) {
        if (type == AVMEDIA_TYPE_VIDEO) {
            back.frameDigests.push_back(digestOf(frame));
            // The size before the push is this frame's index, so pick sees 0 for the first frame.
            // An empty pick converts everything.
            back.frames.push_back(!pick || pick(back.frames.size()) ? toRgba(frame) : HostFrame());
        } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
            // In planar float each channel has its own plane, so plane 0 is the first channel
            // alone.
            const float* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
            back.left.insert(back.left.end(), samples, samples + frame->nb_samples);
        } else {
            back.error = "the audio decodes to an unexpected sample format";
        }
        av_frame_unref(frame);
    }
}

} // namespace

VideoReadBack VideoReadBack::read(const std::string& path) {
    return read(path, FramePicker());
}

VideoReadBack VideoReadBack::read(const std::string& path, const FramePicker& pick) {
    VideoReadBack back;
    AVFormatContext* input = nullptr;
    int status = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        back.error = "cannot open " + path + ": " + avError(status);
        return back;
    }
    avformat_find_stream_info(input, nullptr);
    back.formatName = input->iformat->name;
    // The container counts in units of 1/AV_TIME_BASE second: 2500000 becomes 2.5. An unknown
    // length becomes 0.
    back.durationSeconds = input->duration == AV_NOPTS_VALUE ? 0.0 : double(input->duration) / AV_TIME_BASE;
    Decoder video;
    Decoder audio;
    if (!openDecoder(input, AVMEDIA_TYPE_VIDEO, video)) {
        back.error = "no video stream to decode";
        avformat_close_input(&input);
        return back;
    }
    back.width = video.context->width;
    back.height = video.context->height;
    back.hasAudio = openDecoder(input, AVMEDIA_TYPE_AUDIO, audio);
    if (back.hasAudio) {
        back.sampleRate = audio.context->sample_rate;
        back.channels = audio.context->ch_layout.nb_channels;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == video.stream) {
            avcodec_send_packet(video.context, packet);
            takeFrames(video.context, frame, AVMEDIA_TYPE_VIDEO, pick, back);
        } else if (back.hasAudio && packet->stream_index == audio.stream) {
            avcodec_send_packet(audio.context, packet);
            takeFrames(audio.context, frame, AVMEDIA_TYPE_AUDIO, pick, back);
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input is over, which releases the frames it held
    // back for reordering. Without it the last pictures could be missing.
    avcodec_send_packet(video.context, nullptr);
    takeFrames(video.context, frame, AVMEDIA_TYPE_VIDEO, pick, back);
    if (back.hasAudio) {
        avcodec_send_packet(audio.context, nullptr);
        takeFrames(audio.context, frame, AVMEDIA_TYPE_AUDIO, pick, back);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&input);
    return back;
}

// Covers x - 4 to x + 3 and the same in y, so x = 10 reads columns 6 to 13. The coordinates are
// unsigned: an x below 4 would wrap to a huge column. Alpha is left out, and the division rounds
// down, so a sum of 6431 over 64 pixels gives 100.
VideoReadBack::Colour VideoReadBack::meanAround(const HostFrame& frame, uint32_t x, uint32_t y) {
    std::array<int, 3> sum = {0, 0, 0};
    int count = 0;
    for (uint32_t dy = 0; dy < 8; ++dy) {
        for (uint32_t dx = 0; dx < 8; ++dx) {
            const uint8_t* p = frame.pixel(x - 4 + dx, y - 4 + dy);
            for (int c = 0; c < 3; ++c) {
                sum[size_t(c)] += p[c];
            }
            ++count;
        }
    }
    return {uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count)};
}

} // namespace DararizudHost
