/*
 * Puts tags and pictures into an existing audio file through TagLib, with the file's extension
 * deciding the tag format. The extension is checked first, then the matching TagLib file class is
 * opened and one writer per tag family (ID3v2, Xiph comment, MP4 items) fills the tag in memory.
 * Nothing reaches the disk until the file object's save, whose result is passed back to the
 * caller. Frames and pictures made with new belong to the TagLib object they are added to, so
 * nothing here deletes them.
 */
#include "TaggedAudio.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <filesystem>

namespace DararizudHost {

namespace {

using Tags = TaggedAudio::Tags;
using Picture = TaggedAudio::Picture;

TagLib::ByteVector byteVector(const std::vector<uint8_t>& bytes) {
    return TagLib::ByteVector(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<unsigned>(bytes.size()));
}

// The encoding has to be named: TagLib takes a plain std::string for Latin-1 otherwise, and
// letters beyond ASCII would come out garbled.
TagLib::String utf8String(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}

// An empty field is skipped rather than set, so a title that the file already carries stays.
void setCommonFields(TagLib::Tag& tag, const Tags& tags) {
    if (!tags.title.empty()) {
        tag.setTitle(utf8String(tags.title));
    }
    if (!tags.artist.empty()) {
        tag.setArtist(utf8String(tags.artist));
    }
    if (!tags.album.empty()) {
        tag.setAlbum(utf8String(tags.album));
    }
}

// The caller must hand the result to an addPicture, which takes ownership; a picture cannot be
// shared between two tags.
TagLib::FLAC::Picture* flacPicture(const Picture& picture) {
    auto* out = new TagLib::FLAC::Picture();
    out->setType(static_cast<TagLib::FLAC::Picture::Type>(picture.type));
    out->setMimeType(picture.mimeType);
    out->setData(byteVector(picture.bytes));
    return out;
}

// FLAC passes false for withPictures because its pictures go into metadata blocks of the file
// itself; Ogg files have no such blocks and carry them in the comment.
void writeXiph(TagLib::Ogg::XiphComment& comment, const Tags& tags, bool withPictures) {
    setCommonFields(comment, tags);
    for (const std::string& lyrics : tags.lyrics) {
        // The false adds a value beside those already there; replacing would leave only the last
        // of several lyrics.
        comment.addField(tags.xiphLyricsField, utf8String(lyrics), false);
    }
    if (withPictures) {
        for (const Picture& picture : tags.pictures) {
            comment.addPicture(flacPicture(picture));
        }
    }
}

void writeID3v2(TagLib::ID3v2::Tag& tag, const Tags& tags) {
    setCommonFields(tag, tags);
    for (const Picture& picture : tags.pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
        frame->setMimeType(picture.mimeType);
        frame->setPicture(byteVector(picture.bytes));
        tag.addFrame(frame);
    }
    // Two lyrics get the descriptions "0" and "1".
    int count = 0;
    for (const std::string& lyrics : tags.lyrics) {
        auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        frame->setLanguage("eng");
        // Several frames of one language need descriptions of their own.
        frame->setDescription(TagLib::String::number(count++));
        frame->setText(utf8String(lyrics));
        tag.addFrame(frame);
    }
    if (!tags.synchronisedLyrics.empty()) {
        using Frame = TagLib::ID3v2::SynchronizedLyricsFrame;
        auto* frame = new Frame(TagLib::String::UTF8);
        frame->setLanguage("eng");
        frame->setType(static_cast<Frame::Type>(tags.synchronisedType));
        // This only labels the unit; the times are stored as given, without conversion.
        frame->setTimestampFormat(tags.synchronisedInMpegFrames ? Frame::AbsoluteMpegFrames
                                                                : Frame::AbsoluteMilliseconds);
        Frame::SynchedTextList entries;
        for (const auto& [time, text] : tags.synchronisedLyrics) {
            entries.append(Frame::SynchedText(time, utf8String(text)));
        }
        frame->setSynchedText(entries);
        tag.addFrame(frame);
    }
}

bool writeMP4(TagLib::MP4::File& file, const Tags& tags) {
    TagLib::MP4::Tag& tag = *file.tag();
    setCommonFields(tag, tags);
    // One item holds all covers, so they are gathered first and set once. The picture's type and
    // MIME type are not used here.
    TagLib::MP4::CoverArtList covers;
    for (const Picture& picture : tags.pictures) {
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::Unknown, byteVector(picture.bytes)));
    }
    if (!covers.isEmpty()) {
        tag.setItem("covr", covers);
    }
    TagLib::StringList lyrics;
    for (const std::string& text : tags.lyrics) {
        lyrics.append(utf8String(text));
    }
    if (!lyrics.isEmpty()) {
        // The octal escape \251 is the byte 0xA9 that begins this item's name; an octal escape
        // takes at most three digits, so the letters after it stay letters.
        tag.setItem("\251lyr", lyrics);
    }
    return file.save();
}

bool saveTags(const std::string& path, const std::string& extension, const Tags& tags) {
    if (extension == ".mp3") {
        TagLib::MPEG::File file(path.c_str());
        // The true creates a missing tag, so there is one to dereference.
        writeID3v2(*file.ID3v2Tag(true), tags);
        return file.save();
    }
    if (extension == ".flac") {
        TagLib::FLAC::File file(path.c_str());
        writeXiph(*file.xiphComment(true), tags, false);
        for (const Picture& picture : tags.pictures) {
            file.addPicture(flacPicture(picture));
        }
        return file.save();
    }
    if (extension == ".ogg") {
        TagLib::Ogg::Vorbis::File file(path.c_str());
        writeXiph(*file.tag(), tags, true);
        return file.save();
    }
    if (extension == ".opus") {
        TagLib::Ogg::Opus::File file(path.c_str());
        writeXiph(*file.tag(), tags, true);
        return file.save();
    }
    // Whatever is left counts as MP4; write lets only .m4a get this far.
    TagLib::MP4::File file(path.c_str());
    return writeMP4(file, tags);
}

} // namespace

bool TaggedAudio::write(const std::string& path, const Tags& tags, std::string& error) {
    // The extension keeps its dot and its case, so "a.MP3" is refused.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension != ".mp3" && extension != ".flac" && extension != ".ogg" && extension != ".opus" &&
        extension != ".m4a") {
        error = "no tag writer for " + path;
        return false;
    }
    if (!saveTags(path, extension, tags)) {
        error = "TagLib could not save the tags of " + path;
        return false;
    }
    return true;
}

} // namespace DararizudHost
