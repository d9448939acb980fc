// Linux: what FFmpeg's libraries find in audio files. The length comes from the packets themselves,
// not from what a header claims: a damaged file's header may promise hours that are not there.
#include "media/MediaProbe.h"

#include "protocol/CountedStringEncoder.h"
#include "protocol/LibraryMessages.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace DararizudHost {

namespace {

std::string avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

/// Tags in containers without a declared encoding (RIFF INFO, some ID3v1) may be Latin-1: they are
/// read as such rather than let ill-formed UTF-8 through.
std::string wellFormed(const std::string& text) {
    if (CountedStringEncoder::isWellFormedUTF8(text)) {
        return text;
    }
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void takeTag(const AVDictionary* tags, const char* key, std::string& into) {
    if (!into.empty()) {
        return;
    }
    if (const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0)) {
        if (entry->value && !isBlank(entry->value)) {
            into = wellFormed(entry->value);
        }
    }
}

/// "lyrics", "LYRICS", "lyrics-eng" (ID3v2 USLT as FFmpeg names it) or "UNSYNCEDLYRICS".
void takeLyrics(const AVDictionary* tags, std::string& into) {
    const AVDictionaryEntry* entry = nullptr;
    while (into.empty() && (entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        std::string key = entry->key;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if ((key.rfind("lyrics", 0) == 0 || key == "unsyncedlyrics") && entry->value &&
            !isBlank(entry->value)) {
            into = wellFormed(entry->value);
        }
    }
}

void takeTags(const AVDictionary* tags, MediaProbe::Result& result) {
    takeTag(tags, "title", result.title);
    takeTag(tags, "artist", result.artist);
    takeTag(tags, "album", result.album);
    takeLyrics(tags, result.lyrics);
}

/// The attached picture FFmpeg names the front cover, else the first one.
void takeCover(const AVFormatContext* format, MediaProbe::Result& result) {
    const AVPacket* chosen = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0) {
            continue;
        }
        const AVDictionaryEntry* comment = av_dict_get(stream->metadata, "comment", nullptr, 0);
        if (comment && std::string(comment->value) == "Cover (front)") {
            chosen = &stream->attached_pic;
            break;
        }
        if (!chosen) {
            chosen = &stream->attached_pic;
        }
    }
    if (chosen) {
        result.cover.assign(chosen->data, chosen->data + chosen->size);
    }
}

/// Demuxers that make their packets by playing a module or chiptune: reading them through would
/// play the whole song, and their length comes from the same player, so it cannot disagree.
bool synthesises(const AVInputFormat* format) {
    for (const char* name : {"libopenmpt", "libgme", "libmodplug"}) {
        if (std::strcmp(format->name, name) == 0) {
            return true;
        }
    }
    return false;
}

uint32_t toMS(int64_t value, AVRational timeBase) {
    const int64_t ms = av_rescale_q(value, timeBase, AVRational{1, 1000});
    return uint32_t(std::clamp<int64_t>(ms, 0, UINT32_MAX));
}

/// The FFmpeg objects of one look at a file, freed on every way out.
struct Probe {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    Probe() = default;
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    /// Whether the decoder gives samples now; a damaged packet is no failure, the next may decode.
    bool receivesSamples(int& lastError) {
        for (;;) {
            const int status = avcodec_receive_frame(decoder, frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return false;
            }
            if (status < 0) {
                lastError = status;
                continue;
            }
            const bool samples = frame->nb_samples > 0;
            av_frame_unref(frame);
            if (samples) {
                return true;
            }
        }
    }
};

} // namespace

MediaProbe::Result MediaProbe::probe(const std::string& path) {
    const LibraryMessages::Subject subject(path);
    Result result;
    Probe probe;
    if (!probe.packet || !probe.frame) {
        result.whyNoAudio = "reading it: " + avError(AVERROR(ENOMEM));
        return result;
    }
    int status = avformat_open_input(&probe.format, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        result.whyNoAudio = "opening it: " + avError(status);
        return result;
    }
    status = avformat_find_stream_info(probe.format, nullptr);
    if (status < 0) {
        result.whyNoAudio = "reading its streams: " + avError(status);
        return result;
    }
    takeTags(probe.format->metadata, result);
    takeCover(probe.format, result);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(probe.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index == AVERROR_STREAM_NOT_FOUND) {
        result.whyNoAudio = "it has no audio stream";
        return result;
    }
    if (index < 0 || !codec) {
        result.whyNoAudio = index == AVERROR_DECODER_NOT_FOUND || !codec
                                ? std::string("FFmpeg has no decoder for its audio")
                                : "finding its audio: " + avError(index);
        return result;
    }
    AVStream* stream = probe.format->streams[index];
    // Ogg and others keep the tags with the stream.
    takeTags(stream->metadata, result);
    if (probe.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            result.claimedLengthInMS = toMS(stream->duration, stream->time_base);
        } else if (probe.format->duration != AV_NOPTS_VALUE && probe.format->duration > 0) {
            result.claimedLengthInMS = toMS(probe.format->duration, AVRational{1, AV_TIME_BASE});
        }
    }
    for (unsigned i = 0; i < probe.format->nb_streams; ++i) {
        if (int(i) != index) {
            probe.format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    probe.decoder = avcodec_alloc_context3(codec);
    if (!probe.decoder) {
        result.whyNoAudio = "setting up its decoder: " + avError(AVERROR(ENOMEM));
        return result;
    }
    status = avcodec_parameters_to_context(probe.decoder, stream->codecpar);
    if (status >= 0) {
        probe.decoder->thread_count = 1;
        status = avcodec_open2(probe.decoder, codec, nullptr);
    }
    if (status < 0) {
        result.whyNoAudio = "opening its decoder: " + avError(status);
        return result;
    }

    // Every packet of the audio counts for the length; the decoder sees them only until the first
    // samples come out, which is all it takes to know that the file plays.
    int64_t first = INT64_MAX;
    int64_t end = INT64_MIN;
    int64_t summed = 0;
    int lastError = 0;
    bool decoded = false;
    const bool synthesised = synthesises(probe.format->iformat);
    while (!(decoded && synthesised)) {
        status = av_read_frame(probe.format, probe.packet);
        if (status < 0) {
            // A read error ends the audio as the end of the file does; a player stops there too.
            break;
        }
        if (probe.packet->stream_index == index) {
            const int64_t duration = std::max<int64_t>(probe.packet->duration, 0);
            summed += duration;
            if (probe.packet->pts != AV_NOPTS_VALUE) {
                first = std::min(first, probe.packet->pts);
                end = std::max(end, probe.packet->pts + duration);
            }
            if (!decoded) {
                const int sent = avcodec_send_packet(probe.decoder, probe.packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    lastError = sent;
                }
                decoded = probe.receivesSamples(lastError);
            }
        }
        av_packet_unref(probe.packet);
    }
    if (!decoded) {
        // Decoders that hold packets back give their samples when told that no more come.
        avcodec_send_packet(probe.decoder, nullptr);
        decoded = probe.receivesSamples(lastError);
    }
    if (!decoded) {
        result.whyNoAudio = lastError < 0 ? "decoding it: " + avError(lastError)
                                          : std::string("not one packet of its audio decodes");
        return result;
    }
    result.hasAudio = true;
    if (synthesised) {
        result.lengthInMS = result.claimedLengthInMS;
    } else if (end > first) {
        result.lengthInMS = toMS(end - first, stream->time_base);
    } else if (summed > 0) {
        result.lengthInMS = toMS(summed, stream->time_base);
    }
    return result;
}

bool MediaProbe::imageDecodes(const std::vector<uint8_t>& bytes, VisualCode format, std::string& why) {
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (format) {
    case 0x4A504547: // 'JPEG'
        id = AV_CODEC_ID_MJPEG;
        break;
    case 0x504E4766: // 'PNGf'
        id = AV_CODEC_ID_PNG;
        break;
    case 0x424D5066: // 'BMPf'
        id = AV_CODEC_ID_BMP;
        break;
    case 0x47494666: // 'GIFf'
        id = AV_CODEC_ID_GIF;
        break;
    case 0x57454250: // 'WEBP'
        // FFmpeg's decoder reads still pictures only; the plug-in shows an animation's first frame.
        if (bytes.size() > 20 && std::memcmp(bytes.data() + 12, "VP8X", 4) == 0 && (bytes[20] & 0x02) != 0) {
            return true;
        }
        id = AV_CODEC_ID_WEBP;
        break;
    case 0x54494646: // 'TIFF'
        // FFmpeg's reader lacks layouts the plug-in reads (floating-point samples) and calls them
        // invalid data as it calls damage: the signature is all the host goes by.
        return true;
    default:
        why = "not a JPEG, PNG, BMP, GIF, WebP or TIFF image";
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
        // Without the decoder the host cannot tell; the plug-in decodes covers with its own.
        return true;
    }
    Probe probe;
    probe.decoder = avcodec_alloc_context3(codec);
    if (!probe.decoder || !probe.packet || !probe.frame || bytes.size() > size_t(INT_MAX) ||
        av_new_packet(probe.packet, int(bytes.size())) < 0) {
        why = avError(AVERROR(ENOMEM));
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), probe.packet->data);
    probe.decoder->thread_count = 1;
    // Whether it decodes is all that counts here: JPEGs decode at an eighth of their size.
    probe.decoder->lowres = std::min<int>(codec->max_lowres, 3);
    int status = avcodec_open2(probe.decoder, codec, nullptr);
    if (status >= 0) {
        status = avcodec_send_packet(probe.decoder, probe.packet);
    }
    if (status >= 0) {
        avcodec_send_packet(probe.decoder, nullptr);
        status = avcodec_receive_frame(probe.decoder, probe.frame);
    }
    if (status < 0) {
        why = status == AVERROR_EOF ? std::string("no picture in it") : avError(status);
        return false;
    }
    return true;
}

} // namespace DararizudHost
