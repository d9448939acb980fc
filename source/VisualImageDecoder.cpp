#include "VisualImageDecoder.h"

#include <algorithm>
#include <cstring>

// The platform parts (decode) sit in win/ and linux/; this part reads headers only, so that a size
// beyond the limits is refused before any decoding library allocates for it.

namespace Vavavo {

namespace {

uint32_t readBigEndian16(const uint8_t* at) {
    return (uint32_t(at[0]) << 8) | uint32_t(at[1]);
}

uint32_t readBigEndian32(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

uint32_t readLittleEndian16(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8);
}

uint32_t readLittleEndian32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// Width and height from the IHDR chunk, which must come first.
bool readPngSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    if (count < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = readBigEndian32(bytes + 16);
    height = readBigEndian32(bytes + 20);
    return true;
}

// Marker segments up to the first frame header (SOF0 to SOF15 without DHT, JPG and DAC).
bool readJpegSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    size_t at = 2;
    while (at + 4 <= count) {
        if (bytes[at] != 0xff) {
            return false;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xff) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            at += 2; // markers without a segment
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) {
            return false; // end of image or start of scan before any frame header
        }
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (at + 9 > count) {
                return false;
            }
            height = readBigEndian16(bytes + at + 5);
            width = readBigEndian16(bytes + at + 7);
            return true;
        }
        at += 2 + readBigEndian16(bytes + at + 2);
    }
    return false;
}

// The logical screen, and the first image descriptor behind the colour table and any extensions.
bool readGifSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    if (count < 13) {
        return false;
    }
    width = readLittleEndian16(bytes + 6);
    height = readLittleEndian16(bytes + 8);
    size_t at = 13;
    if ((bytes[10] & 0x80) != 0) {
        at += 3 * (size_t(2) << (bytes[10] & 0x07));
    }
    while (at < count) {
        if (bytes[at] == 0x2c) {
            if (at + 9 <= count) {
                width = std::max<uint64_t>(width, readLittleEndian16(bytes + at + 5));
                height = std::max<uint64_t>(height, readLittleEndian16(bytes + at + 7));
            }
            break;
        }
        if (bytes[at] != 0x21 || at + 2 >= count) {
            break;
        }
        // An extension: introducer, label, then sub-blocks up to an empty one.
        at += 2;
        while (at < count && bytes[at] != 0) {
            at += 1 + size_t(bytes[at]);
        }
        ++at;
    }
    return true;
}

bool readBmpSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    if (count < 26) {
        return false;
    }
    const uint32_t headerSize = readLittleEndian32(bytes + 14);
    if (headerSize == 12) {
        width = readLittleEndian16(bytes + 18);
        height = readLittleEndian16(bytes + 20);
        return true;
    }
    const int64_t signedWidth = int32_t(readLittleEndian32(bytes + 18));
    const int64_t signedHeight = int32_t(readLittleEndian32(bytes + 22));
    width = uint64_t(signedWidth < 0 ? -signedWidth : signedWidth);
    height = uint64_t(signedHeight < 0 ? -signedHeight : signedHeight);
    return true;
}

} // namespace

VisualImageDecoder::Header VisualImageDecoder::readHeader(const uint8_t* bytes, size_t count) {
    Header header;
    if (bytes == nullptr) {
        return header;
    }
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bool sized = false;
    if (count >= 8 && std::memcmp(bytes, pngSignature, 8) == 0) {
        header.format = Format::kPng;
        sized = readPngSize(bytes, count, header.width, header.height);
    } else if (count >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        header.format = Format::kJpeg;
        sized = readJpegSize(bytes, count, header.width, header.height);
    } else if (count >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
        header.format = Format::kGif;
        sized = readGifSize(bytes, count, header.width, header.height);
    } else if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        header.format = Format::kBmp;
        sized = readBmpSize(bytes, count, header.width, header.height);
    }
    if (!sized) {
        header.width = 0;
        header.height = 0;
    }
    return header;
}

const char* VisualImageDecoder::getFormatName(Format format) {
    switch (format) {
    case Format::kPng:
        return "PNG";
    case Format::kJpeg:
        return "JPEG";
    case Format::kGif:
        return "GIF";
    case Format::kBmp:
        return "BMP";
    case Format::kUnknown:
        break;
    }
    return "image";
}

} // namespace Vavavo
