/*
 * Builds or alters media files at the byte level. The little-endian helper appends, which suits a
 * file written front to back, while the big-endian one overwrites bytes that must already exist,
 * which suits fixed offsets and patches. Some methods return the bytes and leave the writing to
 * the caller; claimFlacLength and damagedMp3 work on a file at a path and report failures through
 * error. Sizes and offsets are derived from one another, so a change to one field's length has to
 * be carried through the rest.
 */
#include "CraftedMedia.h"

#include "GeneratedAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace DararizudHost {

namespace {

// Writes the most significant byte first: 4096 with a count of 2 becomes 0x10 0x00. The range from
// at to at + count must lie within bytes.
void putBigEndian(CraftedMedia::Bytes& bytes, size_t at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (8 * (count - 1 - i)));
    }
}

size_t find(const CraftedMedia::Bytes& bytes, const std::string& text, size_t from) {
    // Clamping from means that a start beyond the end finds nothing instead of making an invalid
    // iterator.
    const auto at = std::search(bytes.begin() + std::ptrdiff_t(std::min(from, bytes.size())), bytes.end(),
                                text.begin(), text.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

void putLittleEndian(CraftedMedia::Bytes& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

void putText(CraftedMedia::Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

/// An ID3v2.3 tag of Latin-1 text frames.
CraftedMedia::Bytes id3v2(const std::vector<std::pair<std::string, std::string>>& frames) {
    CraftedMedia::Bytes body;
    for (const auto& [id, text] : frames) {
        putText(body, id);
        CraftedMedia::Bytes size(4);
        // The frame size counts the encoding byte too, so "Song" has a size of 5. Unlike the tag's
        // own size it is a plain 32-bit number in version 2.3.
        putBigEndian(size, 0, text.size() + 1, 4);
        body.insert(body.end(), size.begin(), size.end());
        body.insert(body.end(), {0, 0, 0}); // flags, then the text's encoding: Latin-1
        putText(body, text);
    }
    CraftedMedia::Bytes tag = {'I', 'D', '3', 3, 0, 0};
    // Seven bits go into each byte, the top bit staying 0. A body of 200 bytes gives 00 00 01 48
    // in hex, as 1 * 128 + 72; the tag's 10-byte header is not counted.
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(uint8_t((body.size() >> shift) & 0x7F)); // a "synchsafe" size
    }
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

} // namespace

CraftedMedia::Bytes CraftedMedia::dsf(double seconds, const std::string& title, const std::string& artist,
                                      const std::string& album) {
    constexpr uint64_t kRate = 2822400;
    constexpr uint64_t kBlock = 4096; // bytes per channel and block
    const uint64_t samples = uint64_t(std::llround(seconds * kRate));
    // Eight samples fit in a byte, and each channel is filled up to whole blocks. One second is
    // 352800 bytes per channel, so 87 blocks; dataSize is then 12 + 87 * 4096 * 2 = 712716, with
    // the data chunk's own 12-byte header included.
    const uint64_t blocks = (samples / 8 + kBlock - 1) / kBlock;
    const uint64_t dataSize = 12 + blocks * kBlock * 2;
    const Bytes tag = id3v2({{"TIT2", title}, {"TPE1", artist}, {"TALB", album}});
    // The header stores this offset, so it must equal the bytes written before the tag: 28 for the
    // DSD chunk, 52 for the fmt chunk, then the data chunk.
    const uint64_t tagAt = 28 + 52 + dataSize;
    Bytes bytes;
    putText(bytes, "DSD ");
    putLittleEndian(bytes, 28, 8);
    putLittleEndian(bytes, tagAt + tag.size(), 8);
    putLittleEndian(bytes, tagAt, 8);
    putText(bytes, "fmt ");
    putLittleEndian(bytes, 52, 8);
    putLittleEndian(bytes, 1, 4);     // format version
    putLittleEndian(bytes, 0, 4);     // DSD raw
    putLittleEndian(bytes, 2, 4);     // stereo
    putLittleEndian(bytes, 2, 4);     // channels
    putLittleEndian(bytes, kRate, 4); // samples a second
    putLittleEndian(bytes, 1, 4);     // bits per sample: least significant bit first
    // The true count per channel, without the padding of the last block.
    putLittleEndian(bytes, samples, 8);
    putLittleEndian(bytes, kBlock, 4);
    putLittleEndian(bytes, 0, 4);
    putText(bytes, "data");
    putLittleEndian(bytes, dataSize, 8);
    // 0x69 has four bits set and four clear, so the signal averages to zero.
    bytes.resize(bytes.size() + blocks * kBlock * 2, 0x69); // DSD's idle pattern: silence
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    return bytes;
}

CraftedMedia::Bytes CraftedMedia::headerOnlyFlac(double seconds) {
    Bytes bytes = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34}; // the last metadata block, 34 bytes
    // What is not set below stays 0, which in STREAMINFO means unknown for the frame sizes and the
    // MD5 sum.
    bytes.resize(8 + 34, 0);
    putBigEndian(bytes, 8, 4096, 2);  // smallest block
    putBigEndian(bytes, 10, 4096, 2); // largest block
    // 20 bits of sample rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of the sample count.
    const uint64_t samples = uint64_t(std::llround(seconds * 44100));
    // The fields stand for 44100 Hz, 2 channels and 16 bits. The count is not masked, so it must
    // stay below 2^36 (about 1.56 million seconds) or it would run into the bits per sample.
    putBigEndian(bytes, 18, uint64_t(44100) << 44 | uint64_t(1) << 41 | uint64_t(15) << 36 | samples, 8);
    return bytes;
}

bool CraftedMedia::claimFlacLength(const std::string& path, double seconds, std::string& error) {
    // Opening for both reading and writing neither creates nor empties the file, so its frames
    // stay as they are.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t head[26] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "fLaC", 4) != 0 ||
        (head[4] & 0x7F) != 0) {
        error = path + " does not begin with a FLAC STREAMINFO block";
        return false;
    }
    // The sample count is the low 36 bits of the 8 bytes from offset 18.
    const uint64_t samples = uint64_t(std::llround(seconds * 44100)) & ((uint64_t(1) << 36) - 1);
    // The upper half of this byte belongs to the bits per sample and must be kept.
    head[21] = uint8_t((head[21] & 0xF0) | (samples >> 32));
    Bytes tail(4);
    putBigEndian(tail, 0, samples & 0xFFFFFFFF, 4);
    std::copy(tail.begin(), tail.end(), head + 22);
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(head), sizeof head);
    return bool(file);
}

bool CraftedMedia::damagedMp3(const std::string& path, int keptFrames, double claimedSeconds,
                              size_t garbageBytes, std::string& error) {
    if (!GeneratedAudio::makeTone(path, 3.0, 440, "-b:a 128k", error)) {
        return false;
    }
    Bytes bytes;
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    size_t start = 0;
    if (bytes.size() > 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
        // The tag's size is in 7-bit groups and leaves out its 10-byte header. Searching from
        // behind the tag keeps its text from being taken for the marker.
        start = 10 + (size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 | bytes[9]);
    }
    size_t info = find(bytes, "Info", start);
    if (info == std::string::npos) {
        info = find(bytes, "Xing", start);
    }
    // After the four marker bytes come four of flags, whose lowest bit says that a frame count
    // follows at offset 8.
    if (info == std::string::npos || info + 12 > bytes.size() || !(bytes[info + 7] & 1)) {
        error = "ffmpeg wrote no Info header with a frame count into " + path;
        return false;
    }
    // An MP3 frame holds 1152 samples, so a claim of 60 s becomes 2296 frames, rounded down.
    putBigEndian(bytes, info + 8, uint64_t(claimedSeconds * 44100 / 1152), 4);
    // A frame of 128 kbit/s at 44.1 kHz is 417 or 418 bytes.
    bytes.resize(std::min(bytes.size(), start + size_t(keptFrames) * 417));
    // The fixed seed gives the same noise on every run.
    std::mt19937 noise(20261214);
    for (size_t i = 0; i < garbageBytes; ++i) {
        bytes.push_back(uint8_t(noise() & 0xFF));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return true;
}

CraftedMedia::Bytes CraftedMedia::damagedPng(Bytes png, const std::string& chunk) {
    // The search starts behind the 8-byte signature. A type that is not found returns the picture
    // unchanged.
    const size_t type = find(png, chunk, 8);
    if (type == std::string::npos || type < 4) {
        return png;
    }
    const size_t length = size_t(png[type - 4]) << 24 | size_t(png[type - 3]) << 16 |
                          size_t(png[type - 2]) << 8 | png[type - 1];
    const size_t data = type + 4;
    if (chunk == "IHDR") {
        // The width is the first four bytes of IHDR's data.
        std::fill(png.begin() + std::ptrdiff_t(data), png.begin() + std::ptrdiff_t(data + 4), 0);
    } else {
        // Limited to the chunk's length and the file's end, so the CRC and later chunks are not
        // touched. XOR with a nonzero value changes each byte it meets.
        for (size_t i = data; i < std::min(png.size(), data + std::min<size_t>(length, 32)); ++i) {
            png[i] ^= 0x5A;
        }
    }
    return png;
}

CraftedMedia::Bytes CraftedMedia::trackerModule(const std::string& title) {
    // 20 bytes of title, 31 sample headers of 30, two single bytes, 128 of song order and the
    // 4-byte mark make 1084. A pattern is 64 rows of 4 channels with 4 bytes each.
    constexpr size_t kHeader = 1084;
    constexpr size_t kPattern = 64 * 4 * 4;
    constexpr size_t kSampleWords = 32;
    Bytes bytes(kHeader + kPattern + kSampleWords * 2, 0);
    std::copy_n(title.begin(), std::min<size_t>(title.size(), 20), bytes.begin());
    // Sample 1: a looped square wave at full volume.
    const size_t sample = 20;
    std::copy_n("square", 6, bytes.begin() + sample);
    // Lengths and loop points count 16-bit words, so 32 stands for 64 bytes.
    putBigEndian(bytes, sample + 22, kSampleWords, 2);
    bytes[sample + 25] = 64;
    putBigEndian(bytes, sample + 26, 0, 2);
    putBigEndian(bytes, sample + 28, kSampleWords, 2);
    for (size_t s = 1; s < 31; ++s) {
        putBigEndian(bytes, 20 + s * 30 + 28, 1, 2); // empty samples loop nothing
    }
    bytes[950] = 1; // one position in the song, pattern 0
    std::copy_n("M.K.", 4, bytes.begin() + 1080);
    // Row 0, channel 0: sample 1 at period 428 (C-2); row 15, channel 1: pattern break (D00).
    const size_t row0 = kHeader;
    // The sample number is split over two nibbles, the first digit and the fifth (0 and 1);
    // between them 0x1AC is 428.
    putBigEndian(bytes, row0, 0x01AC1000, 4);
    // A row takes 16 bytes and channel 1 begins 4 bytes into it. Moving the break changes the
    // playing time, so kTrackerModuleMS must follow.
    const size_t row15 = kHeader + 15 * 16 + 4;
    putBigEndian(bytes, row15, 0x00000D00, 4);
    for (size_t i = 0; i < kSampleWords * 2; ++i) {
        // Samples are signed 8-bit: 32 bytes at +64, then 32 at -64.
        bytes[kHeader + kPattern + i] = i < kSampleWords ? 0x40 : 0xC0;
    }
    return bytes;
}

} // namespace DararizudHost
