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

// Marker segments up to the first frame header (SOF0 to SOF15 without DHT, JPG and DAC), walked the
// way libjpeg walks them, so that both read the same frame header: anything but 0xff before a marker
// is skipped (stray bytes, which the library only warns of), as are fill bytes and 0xff 0x00 pairs; a
// segment whose length is below 2 ends right after its length field.
bool readJpegSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    size_t at = 2;
    for (;;) {
        while (at < count && bytes[at] != 0xff) {
            ++at;
        }
        while (at < count && bytes[at] == 0xff) {
            ++at;
        }
        if (at >= count) {
            return false;
        }
        const uint8_t marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            continue; // data, or markers without a segment
        }
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda) {
            return false; // a second start of image, or end of image or start of scan before any frame
        }
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (at + 7 > count) {
                return false;
            }
            height = readBigEndian16(bytes + at + 3);
            width = readBigEndian16(bytes + at + 5);
            return true;
        }
        if (at + 2 > count) {
            return false;
        }
        at += std::max<uint32_t>(readBigEndian16(bytes + at), 2);
    }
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

// RIFF container, then the first chunk: VP8X (canvas), VP8 (key frame header) or VP8L (lossless header).
bool readWebpSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    if (count < 25 || (count < 30 && std::memcmp(bytes + 12, "VP8L", 4) != 0)) {
        return false;
    }
    const uint8_t* chunk = bytes + 12;
    const uint8_t* data = bytes + 20;
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        width = uint64_t(readLittleEndian32(data + 4) & 0xffffffu) + 1;
        height = uint64_t(readLittleEndian32(data + 6) >> 8) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (data[0] != 0x2f) {
            return false;
        }
        const uint32_t bits = readLittleEndian32(data + 1);
        width = uint64_t(bits & 0x3fffu) + 1;
        height = uint64_t((bits >> 14) & 0x3fffu) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        if (data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a) {
            return false;
        }
        // The two top bits of each side ask for upscaling, which decoders leave to the application.
        width = readLittleEndian16(data + 6) & 0x3fffu;
        height = readLittleEndian16(data + 8) & 0x3fffu;
        return true;
    }
    return false;
}

/// Reads TIFF numbers in the file's own byte order.
struct TiffReader {
    const uint8_t* bytes;
    size_t count;
    bool bigEndian;

    uint64_t read(uint64_t at, int size) const {
        uint64_t value = 0;
        for (int index = 0; index < size; ++index) {
            const uint64_t byte = bytes[at + uint64_t(bigEndian ? index : size - 1 - index)];
            value = (value << 8) | byte;
        }
        return value;
    }

    // An entry's single value of any unsigned or signed integer type; false for other types, other
    // counts, and negative values.
    bool readInteger(uint64_t entry, uint64_t valueAt, bool big, uint64_t& value) const {
        const uint32_t type = uint32_t(read(entry + 2, 2));
        const uint64_t valueCount = read(entry + 4, big ? 8 : 4);
        if (valueCount != 1) {
            return false;
        }
        int size = 0;
        bool signedType = false;
        switch (type) {
        case 1: // BYTE
        case 6: // SBYTE
            size = 1;
            signedType = type == 6;
            break;
        case 3: // SHORT
        case 8: // SSHORT
            size = 2;
            signedType = type == 8;
            break;
        case 4: // LONG
        case 9: // SLONG
            size = 4;
            signedType = type == 9;
            break;
        case 16: // LONG8
        case 17: // SLONG8
            if (!big) {
                return false;
            }
            size = 8;
            signedType = type == 17;
            break;
        default:
            return false;
        }
        value = read(valueAt, size);
        return !(signedType && (value >> (8 * size - 1)) != 0);
    }
};

// ImageWidth and ImageLength of the first image directory, classic or BigTIFF.
bool readTiffSize(const uint8_t* bytes, size_t count, uint64_t& width, uint64_t& height) {
    const TiffReader reader{bytes, count, bytes[0] == 'M'};
    const bool big = reader.read(2, 2) == 43;
    const uint64_t headerSize = big ? 16 : 8;
    if (count < headerSize || (big && (reader.read(4, 2) != 8 || reader.read(6, 2) != 0))) {
        return false;
    }
    const uint64_t directory = big ? reader.read(8, 8) : reader.read(4, 4);
    const uint64_t countSize = big ? 8 : 2;
    const uint64_t entrySize = big ? 20 : 12;
    if (directory > count || count - directory < countSize) {
        return false;
    }
    const uint64_t entries = reader.read(directory, int(countSize));
    bool haveWidth = false;
    bool haveHeight = false;
    for (uint64_t index = 0; index < entries; ++index) {
        const uint64_t entry = directory + countSize + index * entrySize;
        if (entry > count || count - entry < entrySize) {
            break;
        }
        const uint32_t tag = uint32_t(reader.read(entry, 2));
        const uint64_t valueAt = entry + (big ? 12 : 8);
        if (tag == 256 && !haveWidth) {
            haveWidth = reader.readInteger(entry, valueAt, big, width);
        } else if (tag == 257 && !haveHeight) {
            haveHeight = reader.readInteger(entry, valueAt, big, height);
        }
    }
    return haveWidth && haveHeight;
}

// Bytes a value of the TIFF type takes; 0 for unknown types.
uint64_t tiffTypeSize(uint32_t type) {
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

// Whether the strips or tiles that an offsets entry and its byte counts entry name lie within the data.
bool tiffChunksWithin(const TiffReader& reader, bool big, uint64_t offsets, uint64_t counts) {
    const uint64_t valueField = big ? 8 : 4;
    const auto values = [&](uint64_t entry, uint64_t& at, uint64_t& number, uint64_t& size) {
        size = tiffTypeSize(uint32_t(reader.read(entry + 2, 2)));
        number = reader.read(entry + 4, int(valueField));
        if (size != 2 && size != 4 && size != 8) {
            return false;
        }
        at = number * size <= valueField ? entry + 4 + valueField
                                         : reader.read(entry + 4 + valueField, int(valueField));
        return true;
    };
    uint64_t offsetsAt = 0;
    uint64_t offsetCount = 0;
    uint64_t offsetSize = 0;
    uint64_t countsAt = 0;
    uint64_t countCount = 0;
    uint64_t countSize = 0;
    if (!values(offsets, offsetsAt, offsetCount, offsetSize) ||
        !values(counts, countsAt, countCount, countSize) || offsetCount != countCount) {
        return false;
    }
    for (uint64_t index = 0; index < offsetCount; ++index) {
        const uint64_t start = reader.read(offsetsAt + index * offsetSize, int(offsetSize));
        const uint64_t length = reader.read(countsAt + index * countSize, int(countSize));
        if (start > reader.count || length > reader.count - start) {
            return false;
        }
    }
    return true;
}

// The directory's largest entry (more pixels, then more bits per pixel, then the first) among those
// whose image lies whole within the data, else among all (a file cut in its largest image still shows
// a smaller one before the cut), sized by the PNG or bitmap it holds: a bitmap counts its colour rows
// and its transparency mask as one height.
bool readIcoSize(const uint8_t* bytes, size_t count, VisualImageDecoder::Header& header) {
    const uint32_t entries = readLittleEndian16(bytes + 4);
    bool bestWhole = false;
    uint64_t bestPixels = 0;
    uint32_t bestBits = 0;
    for (uint32_t index = 0; index < entries && 6 + 16 * (uint64_t(index) + 1) <= count; ++index) {
        const uint8_t* entry = bytes + 6 + 16 * size_t(index);
        const uint64_t entryWidth = entry[0] != 0 ? entry[0] : 256;
        const uint64_t entryHeight = entry[1] != 0 ? entry[1] : 256;
        const uint32_t bits = readLittleEndian16(entry + 6);
        const uint64_t offset = readLittleEndian32(entry + 12);
        const uint64_t size = readLittleEndian32(entry + 8);
        const bool whole = size > 0 && offset < count && size <= count - offset;
        const bool larger = entryWidth * entryHeight > bestPixels ||
                            (entryWidth * entryHeight == bestPixels && bits > bestBits);
        if ((whole && !bestWhole) || (whole == bestWhole && larger)) {
            bestWhole = whole;
            bestPixels = entryWidth * entryHeight;
            bestBits = bits;
            header.width = entryWidth;
            header.height = entryHeight;
            header.iconImageOffset = offset < count ? size_t(offset) : 0;
            header.iconImageCount = offset < count ? size_t(std::min<uint64_t>(size, count - offset)) : 0;
        }
    }
    if (bestPixels == 0) {
        return false;
    }
    const uint8_t* image = bytes + header.iconImageOffset;
    const size_t imageCount = header.iconImageCount;
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (imageCount >= 8 && std::memcmp(image, pngSignature, 8) == 0) {
        uint64_t pngWidth = 0;
        uint64_t pngHeight = 0;
        if (readPngSize(image, imageCount, pngWidth, pngHeight)) {
            header.width = pngWidth;
            header.height = pngHeight;
        }
    } else if (imageCount >= 12 && readLittleEndian32(image) == 12) {
        header.width = readLittleEndian16(image + 4);
        header.height = readLittleEndian16(image + 6) / 2;
    } else if (imageCount >= 12 && readLittleEndian32(image) >= 40) {
        const int64_t signedWidth = int32_t(readLittleEndian32(image + 4));
        const int64_t signedHeight = int32_t(readLittleEndian32(image + 8));
        header.width = uint64_t(signedWidth < 0 ? -signedWidth : signedWidth);
        header.height = uint64_t(signedHeight < 0 ? -signedHeight : signedHeight) / 2;
    }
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
    } else if (count >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
        header.format = Format::kWebp;
        sized = readWebpSize(bytes, count, header.width, header.height);
    } else if (count >= 4 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0 ||
                              std::memcmp(bytes, "II+\0", 4) == 0 || std::memcmp(bytes, "MM\0+", 4) == 0)) {
        header.format = Format::kTiff;
        sized = readTiffSize(bytes, count, header.width, header.height);
    } else if (count >= 6 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0 &&
               readLittleEndian16(bytes + 4) != 0) {
        header.format = Format::kIco;
        sized = readIcoSize(bytes, count, header);
    }
    if (!sized) {
        header.width = 0;
        header.height = 0;
        header.iconImageOffset = 0;
        header.iconImageCount = 0;
    }
    return header;
}

bool VisualImageDecoder::isWholeTiff(const uint8_t* bytes, size_t count) {
    if (bytes == nullptr || readHeader(bytes, count).format != Format::kTiff) {
        return false;
    }
    const TiffReader reader{bytes, count, bytes[0] == 'M'};
    const bool big = reader.read(2, 2) == 43;
    if (count < (big ? 16u : 8u)) {
        return false;
    }
    const uint64_t countSize = big ? 8 : 2;
    const uint64_t entrySize = big ? 20 : 12;
    const uint64_t valueField = big ? 8 : 4;
    uint64_t directory = big ? reader.read(8, 8) : reader.read(4, 4);
    for (int directories = 0; directory != 0; ++directories) {
        if (directories == 1024 || directory > count || count - directory < countSize) {
            return false;
        }
        const uint64_t entries = reader.read(directory, int(countSize));
        // The entries and the offset of the next directory.
        if (entries > (count - directory - countSize) / entrySize ||
            count - directory - countSize - entries * entrySize < valueField) {
            return false;
        }
        uint64_t stripOffsets = 0;
        uint64_t stripCounts = 0;
        uint64_t tileOffsets = 0;
        uint64_t tileCounts = 0;
        for (uint64_t index = 0; index < entries; ++index) {
            const uint64_t entry = directory + countSize + index * entrySize;
            const uint64_t size = tiffTypeSize(uint32_t(reader.read(entry + 2, 2)));
            const uint64_t number = reader.read(entry + 4, int(valueField));
            // A value that does not fit in the entry lies elsewhere, and must lie within.
            if (size != 0 && (number > count / size || number * size > valueField)) {
                const uint64_t at = reader.read(entry + 4 + valueField, int(valueField));
                if (number > count / size || at > count || number * size > count - at) {
                    return false;
                }
            }
            switch (reader.read(entry, 2)) {
            case 273:
                stripOffsets = entry;
                break;
            case 279:
                stripCounts = entry;
                break;
            case 324:
                tileOffsets = entry;
                break;
            case 325:
                tileCounts = entry;
                break;
            default:
                break;
            }
        }
        const bool strips = stripOffsets != 0 && stripCounts != 0;
        const bool tiles = tileOffsets != 0 && tileCounts != 0;
        if ((!strips && !tiles) || (strips && !tiffChunksWithin(reader, big, stripOffsets, stripCounts)) ||
            (tiles && !tiffChunksWithin(reader, big, tileOffsets, tileCounts))) {
            return false;
        }
        // A chain that loops ends at the bound, as not whole.
        const uint64_t following = reader.read(directory + countSize + entries * entrySize, int(valueField));
        directory = following;
    }
    return true;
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
    case Format::kWebp:
        return "WebP";
    case Format::kTiff:
        return "TIFF";
    case Format::kIco:
        return "ICO";
    case Format::kUnknown:
        break;
    }
    return "image";
}

} // namespace Vavavo
