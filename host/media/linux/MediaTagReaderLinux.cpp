// Linux: tags, length, embedded cover and lyrics of audio files with TagLib: ID3v2 (MPEG, FLAC, WAV,
// AIFF, TrueAudio), FLAC pictures, Xiph comments (Ogg, FLAC) and MP4 items. Other tag kinds (APE,
// ASF) give title, artist and album through TagLib's common interface only, no cover or lyrics.
// FFmpeg (MediaProbe) decides whether the file plays and how long its audio lasts, and gives the
// tags, attached picture and lyrics of the files TagLib cannot read or leaves without them. Lyrics go
// on as they are, time tags and all; synchronised ID3v2 lyrics (SYLT) become LRC text, and a timed text
// wins over an untimed one, whether in the tags or beside the file.
#include "media/MediaTagReader.h"

#include "media/LyricsLimit.h"
#include "media/MediaProbe.h"
#include "media/SideCover.h"
#include "media/SideLyrics.h"
#include "media/TimedLyrics.h"
#include "protocol/LibraryMessages.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/trueaudiofile.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace DararizudHost {

namespace {

/// What the tags hold beyond the common fields: the first cover found, and every text of lyrics in the
/// order of the tags (the first timed one is taken, else the first).
struct Embedded {
    std::vector<uint8_t> cover;
    std::vector<std::string> lyrics;
    std::vector<std::string> problems; // without the file's name
};

/// UTF-8 of a tag's text. TagLib decodes broken text (a lone surrogate, ill-formed UTF-8) as empty,
/// so nothing ill-formed reaches the plug-in or the session bus.
std::string utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string withLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

void takeLyrics(const std::string& text, Embedded& found) {
    std::string lyrics = withLineFeeds(text);
    if (!isBlank(lyrics)) {
        found.lyrics.push_back(std::move(lyrics));
    }
}

void takeLyrics(const TagLib::String& text, Embedded& found) {
    takeLyrics(utf8(text), found);
}

/// The first timed text of lyrics, else the first; null for none.
const std::string* chosenLyrics(const std::vector<std::string>& lyrics) {
    for (const std::string& text : lyrics) {
        if (TimedLyrics::looksTimed(text)) {
            return &text;
        }
    }
    return lyrics.empty() ? nullptr : &lyrics.front();
}

/// Audio samples in each frame of an MPEG file and its sample rate, which turn the frame counts of
/// synchronised lyrics into times; 0 for a file of another kind.
struct MpegFrames {
    uint32_t samplesPerFrame = 0;
    uint32_t sampleRate = 0;
};

MpegFrames mpegFramesOf(const TagLib::MPEG::Properties* properties) {
    MpegFrames frames;
    if (properties == nullptr || properties->sampleRate() <= 0) {
        return frames;
    }
    frames.sampleRate = uint32_t(properties->sampleRate());
    const bool version1 = properties->version() == TagLib::MPEG::Header::Version1;
    frames.samplesPerFrame = properties->layer() == 1               ? 384
                             : properties->layer() == 2 || version1 ? 1152
                                                                    : 576;
    return frames;
}

/// Synchronised lyrics (SYLT) as LRC text: the first frame of lyrics (or of no stated kind) that has
/// words.
void readSynchronisedLyrics(TagLib::ID3v2::Tag* tag, const MpegFrames& mpeg, Embedded& found) {
    using Frame = TagLib::ID3v2::SynchronizedLyricsFrame;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("SYLT")) {
        const auto* synchronised = dynamic_cast<Frame*>(frame);
        if (!synchronised ||
            (synchronised->type() != Frame::Lyrics && synchronised->type() != Frame::Other)) {
            continue;
        }
        const bool inFrames = synchronised->timestampFormat() == Frame::AbsoluteMpegFrames;
        if (inFrames && mpeg.sampleRate == 0) {
            found.problems.push_back("its synchronised lyrics (SYLT) are timed in MPEG frames, which this "
                                     "kind of file does not have; they are left out");
            continue;
        }
        std::vector<TimedLyrics::Syllable> syllables;
        for (const Frame::SynchedText& entry : synchronised->synchedText()) {
            uint64_t ms = entry.time;
            if (inFrames) {
                ms = ms * mpeg.samplesPerFrame * 1000 / mpeg.sampleRate;
            }
            syllables.push_back({uint32_t(std::min<uint64_t>(ms, UINT32_MAX)), utf8(entry.text)});
        }
        const std::string lrc = TimedLyrics::fromSyllables(syllables);
        if (!lrc.empty()) {
            takeLyrics(lrc, found);
            return;
        }
    }
}

void takeCover(const TagLib::ByteVector& data, Embedded& found) {
    if (found.cover.empty() && !data.isEmpty()) {
        found.cover.assign(data.begin(), data.end());
    }
}

void readID3v2(TagLib::ID3v2::Tag* tag, Embedded& found, const MpegFrames& mpeg = MpegFrames()) {
    if (!tag) {
        return;
    }
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture || picture->picture().isEmpty()) {
            continue;
        }
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
            chosen = picture;
            break;
        }
        if (!chosen) {
            chosen = picture;
        }
    }
    if (chosen) {
        takeCover(chosen->picture(), found);
    }
    for (TagLib::ID3v2::Frame* frame : tag->frameList("USLT")) {
        if (const auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            takeLyrics(lyrics->text(), found);
        }
    }
    readSynchronisedLyrics(tag, mpeg, found);
}

void readPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, Embedded& found) {
    const TagLib::FLAC::Picture* chosen = nullptr;
    for (const TagLib::FLAC::Picture* picture : pictures) {
        if (!picture || picture->data().isEmpty()) {
            continue;
        }
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
            chosen = picture;
            break;
        }
        if (!chosen) {
            chosen = picture;
        }
    }
    if (chosen) {
        takeCover(chosen->data(), found);
    }
}

void readXiphComment(TagLib::Ogg::XiphComment* comment, Embedded& found) {
    if (!comment) {
        return;
    }
    // METADATA_BLOCK_PICTURE fields, which TagLib decodes into pictures.
    readPictures(comment->pictureList(), found);
    const TagLib::Ogg::FieldListMap& fields = comment->fieldListMap();
    for (const char* key : {"LYRICS", "UNSYNCEDLYRICS"}) {
        const auto field = fields.find(key);
        if (field != fields.end()) {
            for (const TagLib::String& text : field->second) {
                takeLyrics(text, found);
            }
        }
    }
}

void readMP4(TagLib::MP4::Tag* tag, Embedded& found) {
    if (!tag) {
        return;
    }
    if (tag->contains("covr")) {
        for (const TagLib::MP4::CoverArt& cover : tag->item("covr").toCoverArtList()) {
            takeCover(cover.data(), found);
        }
    }
    const TagLib::String lyricsKey("\xA9lyr", TagLib::String::Latin1);
    if (tag->contains(lyricsKey)) {
        for (const TagLib::String& text : tag->item(lyricsKey).toStringList()) {
            takeLyrics(text, found);
        }
    }
}

/// The cover and lyrics of the file's own kind of tags, then of an ID3v2 tag it carries as well.
Embedded embeddedOf(TagLib::File* file) {
    Embedded found;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        readID3v2(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr, found,
                  mpegFramesOf(mpeg->audioProperties()));
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        readPictures(flac->pictureList(), found);
        readXiphComment(flac->hasXiphComment() ? flac->xiphComment() : nullptr, found);
        readID3v2(flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr, found);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        readMP4(mp4->hasMP4Tag() ? mp4->tag() : nullptr, found);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        readID3v2(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, found);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        readID3v2(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, found);
    } else if (auto* trueAudio = dynamic_cast<TagLib::TrueAudio::File*>(file)) {
        readID3v2(trueAudio->hasID3v2Tag() ? trueAudio->ID3v2Tag() : nullptr, found);
    } else {
        // Every Ogg file (Vorbis, Opus, Speex, FLAC) keeps its tags in a Xiph comment.
        readXiphComment(dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag()), found);
    }
    return found;
}

/// Header and audio may differ by the encoder's priming and padding; past this the header is wrong.
constexpr uint32_t kLengthDisagreementInMS = 1000;

/// "0.4 s", "12.0 s", "3:07" or "27:00:00".
std::string lengthText(uint32_t ms) {
    char text[32];
    const uint32_t seconds = ms / 1000;
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000.0);
    } else if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return text;
}

std::string formatName(VisualCode format) {
    switch (format) {
    case MediaTagReader::kJpegFormat:
        return "JPEG";
    case MediaTagReader::kPngFormat:
        return "PNG";
    case MediaTagReader::kBmpFormat:
        return "BMP";
    case MediaTagReader::kWebpFormat:
        return "WebP";
    case MediaTagReader::kTiffFormat:
        return "TIFF";
    default:
        return "GIF";
    }
}

/// TagLib takes any file with a known extension as that kind (text named .mp3 is a valid MPEG file
/// without frames); only properties that are all zero tell that no audio was found.
bool hasAudio(const TagLib::AudioProperties* properties) {
    return properties && (properties->channels() > 0 || properties->sampleRate() > 0 ||
                          properties->lengthInMilliseconds() > 0);
}

} // namespace

bool MediaTagReader::read(const std::string& path, MediaTrack& track, std::string& error) {
    track = MediaTrack();
    track.path = path;
    if (!isReadableFile(path, error)) {
        return false;
    }
    const LibraryMessages::Subject subject(path);
    // FFmpeg decides whether the file plays and how long: it is what decodes the audio of a render.
    const MediaProbe::Result probe = MediaProbe::probe(path);
    if (!probe.hasAudio) {
        error = path + ": no audio FFmpeg can decode (" + probe.whyNoAudio + "); the file is left out";
        return false;
    }
    TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
    const bool tagLibReads = !file.isNull() && file.file()->isValid() && hasAudio(file.audioProperties());
    uint32_t tagLength = 0;
    Embedded embedded;
    if (tagLibReads) {
        if (const TagLib::Tag* tag = file.tag()) {
            track.title = utf8(tag->title());
            track.artist = utf8(tag->artist());
            track.album = utf8(tag->album());
        }
        tagLength = uint32_t(std::max(0, file.audioProperties()->lengthInMilliseconds()));
        embedded = embeddedOf(file.file());
    }
    // What TagLib does not know (ADTS, AC-3, Matroska, RF64, DSF, tracker modules), FFmpeg may.
    for (auto [from, into] : {std::pair{&probe.title, &track.title}, std::pair{&probe.artist, &track.artist},
                              std::pair{&probe.album, &track.album}}) {
        if (isBlank(*into)) {
            *into = *from;
        }
    }
    if (isBlank(track.title)) {
        track.title = titleFromFileName(path);
    }
    if (embedded.cover.empty()) {
        embedded.cover = probe.cover;
    }
    if (embedded.lyrics.empty()) {
        takeLyrics(probe.lyrics, embedded);
    }
    for (const std::string& problem : embedded.problems) {
        track.problems.push_back(path + ": " + problem);
    }

    // The headers' length (TagLib's reading, else FFmpeg's) while the audio that is there agrees
    // with it; what the audio lasts when they disagree or the headers tell nothing.
    const uint32_t audio = probe.lengthInMS;
    const auto agrees = [audio](uint32_t header) {
        return header > 0 && (header > audio ? header - audio : audio - header) <= kLengthDisagreementInMS;
    };
    if (audio > 0) {
        track.lengthInMS = agrees(tagLength)                 ? tagLength
                           : agrees(probe.claimedLengthInMS) ? probe.claimedLengthInMS
                                                             : audio;
        if (probe.claimedLengthInMS > 0 && !agrees(probe.claimedLengthInMS)) {
            track.problems.push_back(path + ": its header gives a length of " +
                                     lengthText(probe.claimedLengthInMS) + ", but its audio lasts " +
                                     lengthText(audio) + "; it plays " + lengthText(track.lengthInMS));
        }
    } else {
        track.lengthInMS = tagLength > 0 ? tagLength : probe.claimedLengthInMS;
    }

    if (!embedded.cover.empty()) {
        // Either way the bytes go to the plug-in, as a player's would; it shows what it can decode.
        track.coverArtFormat = imageFormatOf(embedded.cover);
        std::string why;
        if (track.coverArtFormat == 0) {
            track.problems.push_back(path +
                                     ": the embedded cover is not a JPEG, PNG, BMP, GIF, WebP or TIFF image");
        } else if (!MediaProbe::imageDecodes(embedded.cover, track.coverArtFormat, why)) {
            track.problems.push_back(path + ": the embedded cover is a damaged " +
                                     formatName(track.coverArtFormat) + " image (" + why + ")");
        }
        track.coverArt = std::move(embedded.cover);
    } else {
        track.coverArtPath = SideCover::readInto(path, track);
    }
    // Lyrics in the tags, unless they are untimed and a side file is timed.
    const std::string* tagLyrics = chosenLyrics(embedded.lyrics);
    if (tagLyrics != nullptr) {
        track.lyrics = *tagLyrics;
        if (LyricsLimit::cap(track.lyrics)) {
            track.problems.push_back(LyricsLimit::cutLine(path + ": the lyrics tag"));
        }
        track.lyricsSource = "tags";
    }
    if (tagLyrics == nullptr || !TimedLyrics::looksTimed(*tagLyrics)) {
        MediaTrack side;
        side.artist = track.artist; // the lyrics files may be named after them
        side.title = track.title;
        SideLyrics::readInto(path, side);
        track.problems.insert(track.problems.end(), side.problems.begin(), side.problems.end());
        if (!side.lyrics.empty() && (tagLyrics == nullptr || TimedLyrics::looksTimed(side.lyrics))) {
            track.lyrics = std::move(side.lyrics);
            track.lyricsSource = std::move(side.lyricsSource);
        }
    }
    return true;
}

} // namespace DararizudHost
