/*
 * Checks VisualImageDecoder against pictures of known content, read from fixture files or
 * assembled byte by byte. Builder functions return the raw bytes of an image, the local decode()
 * runs them through the decoder and gathers status, pixels and size in a Decoded, and the expect
 * helpers compare that with the reference picture or with the state a refusal must leave. Decoded
 * pixels are premultiplied 0xAARRGGBB words stored bottom row first, while referencePixel counts
 * rows from the top, so comparisons flip the row. The image codecs must be running before a
 * decode; the fixture class starts them once per suite.
 */
#include "VisualImageDecoder.h"

#include "LogCapture.h"
#include "VisualImageCodecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Vavavo;
using Result = VisualImageDecoder::Result;

namespace {

using Bytes = std::vector<uint8_t>;

// A missing or unreadable file gives an empty vector and no error of its own. The parameterised
// test asserts that its bytes are not empty, so that a wrong name is not mistaken for an image the
// decoder refused. Binary mode keeps Windows from translating line ends inside the image data.
Bytes readFixture(const std::string& name) {
    std::ifstream stream(std::string(DARARIZUD_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The picture every fixture holds: 6 x 4 pixels in quadrants, top-left red, top-right green,
// bottom-left blue, bottom-right yellow.
constexpr uint32_t kWidth = 6;
constexpr uint32_t kHeight = 4;
// The words read 0xAARRGGBB: kTopLeft is opaque with red 200, green 40 and blue 40. Opaque colours
// are the same before and after premultiplying, so they can be compared with decoded pixels as
// they stand.
constexpr uint32_t kTopLeft = 0xffc82828;
constexpr uint32_t kTopRight = 0xff28c828;
constexpr uint32_t kBottomLeft = 0xff2828c8;
constexpr uint32_t kBottomRight = 0xffdcdc3c;

// Row 0 of the image is its top row.
uint32_t referencePixel(uint32_t column, uint32_t imageRow) {
    // Halving puts the borders behind column 2 and row 1: column 4 of row 1 is top and right,
    // giving kTopRight; column 2 of row 2 is bottom and left, giving kBottomLeft.
    const bool top = imageRow < kHeight / 2;
    const bool left = column < kWidth / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
}

// Compares the four bytes of two pixels, alpha included, and returns the largest gap, so a wrong
// alpha fails a test just as a wrong colour does. The casts to int come before the subtraction
// because unsigned values would wrap. Example: 0xffc82828 against 0xffc52a28 differs by 0, 3, 2
// and 0, so the result is 3.
int channelDistance(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
        largest = difference > largest ? difference : largest;
    }
    return largest;
}

// The starting result, kNoStream, is one that no check here accepts, so a Decoded that did not go
// through decode() cannot pass for a decoded or a refused image.
struct Decoded {
    Result result = Result::kNoStream;
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A largestSide of 0 asks for the picture at its full size; the test of the 12000 x 9000 JPEG
// passes other values to get a reduced one.
Decoded decode(const Bytes& bytes, uint32_t largestSide = 0) {
    Decoded decoded;
    // Left-overs from an earlier image must not survive.
    decoded.pixels.assign(7, 0xdeadbeef);
    // A refusal has to reset both sides to 0. Starting from 99 makes expectRefused notice a
    // decoder that merely returns without touching its outputs.
    decoded.width = 99;
    decoded.height = 99;
    // An empty vector is passed on as a null pointer with length 0, so the "no bytes" case covers
    // the null input as well.
    decoded.result = VisualImageDecoder::decode(bytes.empty() ? nullptr : bytes.data(), bytes.size(),
                                                decoded.pixels, decoded.width, decoded.height, largestSide);
    return decoded;
}

// Overwrites the lowest `size` bytes of the value in place, least significant first, and drops the
// higher ones: 100000 (0x0186a0) in 4 bytes becomes a0 86 01 00. The vector is not grown, so it
// must already reach to at + size.
void writeLittleEndian(Bytes& bytes, size_t at, uint32_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes[at + size_t(index)] = uint8_t(value >> (8 * index));
    }
}

// The counterpart with the most significant byte first: 100000 in 4 bytes becomes 00 01 86 a0. The
// same precondition holds, that the vector already covers the bytes written.
void writeBigEndian(Bytes& bytes, size_t at, uint32_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes[at + size_t(index)] = uint8_t(value >> (8 * (size - 1 - index)));
    }
}

// Takes its own copy, so the caller's bytes stay whole and can be cut again at another length, as
// the test of each TIFF length does. A count beyond the size would append zeros instead of
// cutting.
Bytes cut(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// The CRC-32 that PNG puts behind each chunk, worked out bit by bit with the reflected polynomial,
// starting from all ones and inverted at the end.
uint32_t crc32(const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xffffffffu;
    for (size_t index = 0; index < count; ++index) {
        crc ^= bytes[index];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied for set bits without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Headers of the fixtures rewritten to claim another size; the data behind them stays as it was.
Bytes pngClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.png");
    // Behind the 8-byte signature come the chunk's length at 8 and its type at 12, so the IHDR
    // width lies at 16 and the height at 20, both big-endian.
    writeBigEndian(bytes, 16, width, 4);
    writeBigEndian(bytes, 20, height, 4);
    // The checksum at 29 covers the chunk type and its 13 data bytes, 17 bytes from offset 12. It
    // has to be computed after both sides are written; with a stale one the file could be turned
    // down for its checksum and not for its size.
    writeBigEndian(bytes, 29, crc32(bytes.data() + 12, 17), 4);
    return bytes;
}

Bytes jpegClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.jpg");
    // Marker segments from the start of the file up to the frame header (SOF0).
    size_t at = 2;
    // A segment is a 0xff byte, a marker byte and a two-byte length that counts itself but not the
    // marker, hence the step of 2 plus the length. A length of 16 moves 18 bytes on. The bound
    // keeps the nine bytes from `at` up to the width inside the file.
    while (at + 9 < bytes.size() && bytes[at + 1] != 0xc0) {
        at += 2 + (size_t(bytes[at + 2]) << 8) + bytes[at + 3];
    }
    // In the frame header the sample precision at +4 comes before the sides, and the height before
    // the width.
    writeBigEndian(bytes, at + 5, height, 2);
    writeBigEndian(bytes, at + 7, width, 2);
    return bytes;
}

Bytes bmpClaiming(uint32_t width, int32_t height) {
    Bytes bytes = readFixture("picture.bmp");
    writeLittleEndian(bytes, 18, width, 4);
    // The height is signed, and a negative one means rows stored from the top. The cast keeps the
    // two's complement bits, so -100000 arrives in the file as 0xfffe7960.
    writeLittleEndian(bytes, 22, uint32_t(height), 4);
    return bytes;
}

Bytes gifClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.gif");
    writeLittleEndian(bytes, 6, width, 2);
    writeLittleEndian(bytes, 8, height, 2);
    // The image descriptor follows the screen descriptor and its 4-entry colour table.
    const size_t frame = 13 + 3 * 4;
    // The descriptor starts with its separator byte and the frame's left and top position, five
    // bytes in all. Frame and screen get the same claim, so neither can serve as a smaller size.
    writeLittleEndian(bytes, frame + 5, width, 2);
    writeLittleEndian(bytes, frame + 7, height, 2);
    return bytes;
}

// The reference picture as a BMP of another layout, built here byte by byte.
enum class BmpLayout { kPalette8BottomUp, kBitFields32TopDown, kRgb32TopDown };

Bytes bmpOfReference(BmpLayout layout) {
    const bool palette = layout == BmpLayout::kPalette8BottomUp;
    const bool fields = layout == BmpLayout::kBitFields32TopDown;
    const uint32_t bitCount = palette ? 8 : 32;
    // Rows are rounded up to whole 4-byte units. At 8 bits a row is (48 + 31) / 32 * 4 = 8 bytes,
    // two of them padding; at 32 bits it is 24 with none.
    const uint32_t stride = (kWidth * bitCount + 31) / 32 * 4;
    // What stands between the 40-byte header and the pixels: four palette entries of 4 bytes, or
    // three colour masks of 4 bytes, or nothing. The pixel offset is therefore 70, 66 or 54.
    const uint32_t tableSize = palette ? 4 * 4 : (fields ? 3 * 4 : 0);
    const uint32_t offset = 14 + 40 + tableSize;
    Bytes bytes(offset + stride * kHeight, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    writeLittleEndian(bytes, 2, uint32_t(bytes.size()), 4);
    writeLittleEndian(bytes, 10, offset, 4);
    writeLittleEndian(bytes, 14, 40, 4);
    writeLittleEndian(bytes, 18, kWidth, 4);
    // The palette layout has height 4, rows from the bottom; the others have -4, stored as
    // 0xfffffffc, rows from the top. The file row must be mapped to match when the pixels are
    // written below.
    writeLittleEndian(bytes, 22, palette ? kHeight : uint32_t(-int32_t(kHeight)), 4);
    writeLittleEndian(bytes, 26, 1, 2);
    writeLittleEndian(bytes, 28, bitCount, 2);
    writeLittleEndian(bytes, 30, fields ? 3 : 0, 4);
    const uint32_t colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    if (palette) {
        // The number of colours used. Left at 0 it would mean the full 256 entries of an 8-bit
        // bitmap, more than the 16 bytes reserved for the table.
        writeLittleEndian(bytes, 46, 4, 4);
        for (int index = 0; index < 4; ++index) {
            // Written little-endian, 0xRRGGBB comes out as blue, green, red and a zero byte, the
            // order of a palette entry. The alpha of the constant is masked off because that
            // fourth byte is reserved.
            writeLittleEndian(bytes, 54 + size_t(index) * 4, colours[index] & 0xffffff, 4);
        }
    }
    if (fields) {
        // Blue in the high byte, red in the low one: the masks, not the usual order, decide.
        writeLittleEndian(bytes, 54, 0x000000ffu, 4);
        writeLittleEndian(bytes, 58, 0x0000ff00u, 4);
        writeLittleEndian(bytes, 62, 0x00ff0000u, 4);
    }
    for (uint32_t fileRow = 0; fileRow < kHeight; ++fileRow) {
        const uint32_t imageRow = palette ? kHeight - 1 - fileRow : fileRow;
        for (uint32_t column = 0; column < kWidth; ++column) {
            const uint32_t colour = referencePixel(column, imageRow);
            const size_t at = offset + size_t(fileRow) * stride;
            if (palette) {
                // Palette indices follow the order of the colours array: 0 top left, 1 top right,
                // 2 bottom left, 3 bottom right. They have to agree with the table written above.
                const uint32_t index = (imageRow < kHeight / 2 ? 0 : 2) + (column < kWidth / 2 ? 0 : 1);
                bytes[at + column] = uint8_t(index);
            } else if (fields) {
                const uint32_t red = (colour >> 16) & 0xff;
                const uint32_t blue = colour & 0xff;
                // Swaps red and blue to suit the masks: kTopLeft 0xffc82828 is stored as
                // 0x002828c8. A decoder that ignored the masks would show the red quadrant as
                // blue.
                writeLittleEndian(bytes, at + column * 4, (blue << 16) | (colour & 0xff00) | red, 4);
            } else {
                // The fourth byte of a plain 32-bit pixel is padding, whatever it holds.
                writeLittleEndian(bytes, at + column * 4, (colour & 0xffffff) | 0x11000000u, 4);
            }
        }
    }
    return bytes;
}

// The reference picture as a run-length encoded BMP (RLE8 or RLE4), bottom row first: the bottom
// rows as runs of one index each, the top rows as literal indices.
Bytes rleBmpOfReference(uint32_t bitCount) {
    Bytes data;
    for (uint32_t fileRow = 0; fileRow < kHeight; ++fileRow) {
        const bool top = fileRow >= kHeight / 2;
        // The bottom rows use palette entries 2 and 3, the top rows 0 and 1, as in the colours
        // array further down.
        const uint8_t left = top ? 0 : 2;
        const uint8_t right = top ? 1 : 3;
        // Both nibbles of an RLE4 byte are the same index, or the left and the right one.
        const auto pair = [bitCount](uint8_t first, uint8_t second) {
            // RLE8 carries one index per byte, so the second argument is ignored there. RLE4 packs
            // two pixels into a byte, the first in the high nibble: pair(0, 1) gives 0x01 and
            // pair(3, 3) gives 0x33.
            return bitCount == 8 ? first : uint8_t((first << 4) | second);
        };
        if (!top) {
            // Two runs of three pixels, a count followed by the byte to repeat. In RLE4 a run
            // alternates between the two nibbles, so both must hold the same index for a run of
            // one colour.
            data.insert(data.end(), {3, pair(left, left), 3, pair(right, right)});
        } else if (bitCount == 8) {
            // A count of 0 followed by 3 or more introduces that many literal pixels. Six bytes
            // are already an even number, so RLE8 needs no padding here.
            data.insert(data.end(), {0, 6, left, left, left, right, right, right});
        } else {
            // Six nibbles in three bytes, padded to an even count.
            data.insert(data.end(), {0, 6, pair(left, left), pair(left, right), pair(right, right), 0});
        }
        // End of line; after the last row, end of bitmap.
        data.insert(data.end(), {0, uint8_t(fileRow + 1 < kHeight ? 0 : 1)});
    }
    const uint32_t offset = 14 + 40 + 4 * 4;
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    writeLittleEndian(bytes, 10, offset, 4);
    writeLittleEndian(bytes, 14, 40, 4);
    writeLittleEndian(bytes, 18, kWidth, 4);
    writeLittleEndian(bytes, 22, kHeight, 4);
    writeLittleEndian(bytes, 26, 1, 2);
    writeLittleEndian(bytes, 28, bitCount, 2);
    // The compression field must go with the bit count: 1 is RLE8, 2 is RLE4.
    writeLittleEndian(bytes, 30, bitCount == 8 ? 1 : 2, 4);
    writeLittleEndian(bytes, 34, uint32_t(data.size()), 4);
    writeLittleEndian(bytes, 46, 4, 4);
    const uint32_t colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    for (int index = 0; index < 4; ++index) {
        writeLittleEndian(bytes, 54 + size_t(index) * 4, colours[index] & 0xffffff, 4);
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The file size is written last, once the run data has been appended and the total is known.
    writeLittleEndian(bytes, 2, uint32_t(bytes.size()), 4);
    return bytes;
}

// An uncompressed RGB TIFF of one row per strip, built here in either byte order. Width and height
// are LONG values, so that a test can claim any size.
Bytes tiffOf(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& pixel,
             bool bigEndian) {
    // Chooses the byte order once, so the layout code below is shared by both variants. The colour
    // samples are single bytes and need no order.
    const auto write = [bigEndian](Bytes& bytes, size_t at, uint32_t value, int size) {
        if (bigEndian) {
            writeBigEndian(bytes, at, value, size);
        } else {
            writeLittleEndian(bytes, at, value, size);
        }
    };
    constexpr uint32_t kEntries = 10;
    // The directory starts at 8 and holds a 2-byte count, ten entries of 12 bytes and a 4-byte
    // offset of the next directory, which stays 0 for none. It ends at 134, so the bit depths lie
    // at 134, the strip offsets at 140, and the pixels at 140 + 8 * height.
    const uint32_t directoryEnd = 8 + 2 + kEntries * 12 + 4;
    const uint32_t bitsAt = directoryEnd;
    const uint32_t offsetsAt = bitsAt + 6;
    // Both strip tables stand outside the directory with 4 bytes per row. That fits heights of 2
    // and more, such as the 4 and 16 used here: a single LONG would sit in the entry's value field
    // itself.
    const uint32_t countsAt = offsetsAt + 4 * height;
    const uint32_t pixelsAt = countsAt + 4 * height;
    const uint32_t rowBytes = width * 3;
    Bytes bytes(pixelsAt + size_t(rowBytes) * height, 0);
    bytes[0] = bigEndian ? 'M' : 'I';
    bytes[1] = bytes[0];
    write(bytes, 2, 42, 2);
    write(bytes, 4, 8, 4);
    write(bytes, 8, kEntries, 2);
    // Tag, type (3 SHORT, 4 LONG), count, value or offset; in ascending tag order.
    const uint32_t entries[kEntries][4] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 3, bitsAt},
        {259, 3, 1, 1},     {262, 3, 1, 2},      {273, 4, height, offsetsAt},
        {277, 3, 1, 3},     {278, 3, 1, 1},      {279, 4, height, countsAt},
        {284, 3, 1, 1}};
    for (uint32_t index = 0; index < kEntries; ++index) {
        const size_t at = 10 + size_t(index) * 12;
        write(bytes, at, entries[index][0], 2);
        write(bytes, at + 2, entries[index][1], 2);
        write(bytes, at + 4, entries[index][2], 4);
        // A single SHORT sits in the first two bytes of the value field.
        const bool shortValue = entries[index][1] == 3 && entries[index][2] == 1;
        // The width of the write matters in big-endian order. The value 1 must be stored as 00 01
        // 00 00; written as four bytes it would be 00 00 00 01, and the SHORT read from its first
        // half would be 0.
        write(bytes, at + 8, entries[index][3], shortValue ? 2 : 4);
    }
    for (int sample = 0; sample < 3; ++sample) {
        // Three 8-bit samples per pixel. Three SHORT values take 6 bytes, too many for the 4-byte
        // value field, so the entry for tag 258 points here.
        write(bytes, bitsAt + size_t(sample) * 2, 8, 2);
    }
    for (uint32_t row = 0; row < height; ++row) {
        // With one row per strip, strip n is simply row n, and the rows follow each other without
        // padding. For the reference picture the first strip starts at 172 and each one is 18
        // bytes long.
        write(bytes, offsetsAt + size_t(row) * 4, pixelsAt + row * rowBytes, 4);
        write(bytes, countsAt + size_t(row) * 4, rowBytes, 4);
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t colour = pixel(column, row);
            const size_t at = pixelsAt + size_t(row) * rowBytes + column * 3;
            // Stored as red, green, blue; the top byte of the word is not written, so a pixel
            // function may leave alpha at 0.
            bytes[at] = uint8_t(colour >> 16);
            bytes[at + 1] = uint8_t(colour >> 8);
            bytes[at + 2] = uint8_t(colour);
        }
    }
    return bytes;
}

Bytes tiffOfReference(bool bigEndian) {
    return tiffOf(kWidth, kHeight, referencePixel, bigEndian);
}

// The hand-built reference TIFF claiming another size: width and height are its first two entries.
Bytes tiffClaiming(uint32_t width, uint32_t height, bool bigEndian) {
    Bytes bytes = tiffOfReference(bigEndian);
    if (bigEndian) {
        // The first entry starts at 10 and the second at 22, each with its value 8 bytes in. The
        // strip tables still describe four rows, so the claim stands in these two fields alone.
        writeBigEndian(bytes, 10 + 8, width, 4);
        writeBigEndian(bytes, 22 + 8, height, 4);
    } else {
        writeLittleEndian(bytes, 10 + 8, width, 4);
        writeLittleEndian(bytes, 22 + 8, height, 4);
    }
    return bytes;
}

// 16 x 16 pixels that differ from row to row, one strip each.
Bytes tiffOfGradient() {
    // Red grows with the column and green with the row, up to 15 * 16 = 240, so no two rows are
    // equal. That lets countRowsReached tell a decoded row from a misplaced one. The file is 268 +
    // 16 * 48 = 1036 bytes long.
    return tiffOf(
        16, 16, [](uint32_t column, uint32_t row) { return (column * 16) << 16 | (row * 16) << 8 | 0x80; },
        false);
}

// An icon's image without file header: a bitmap of the reference picture whose height counts the
// colour rows and the transparency mask behind them (set bits are transparent).
enum class IconBitmap { k32BitAlpha, k32BitNoAlphaMasked, k24BitMasked, k8BitPalette };

Bytes iconBitmapOfReference(IconBitmap kind) {
    const bool masked = kind == IconBitmap::k32BitNoAlphaMasked || kind == IconBitmap::k24BitMasked;
    const uint32_t bitCount =
        kind == IconBitmap::k24BitMasked ? 24 : (kind == IconBitmap::k8BitPalette ? 8 : 32);
    const uint32_t paletteSize = bitCount == 8 ? 4 : 0;
    // At 24 bits the 18 bytes of a row are padded to 20, at 32 bits they are 24, at 8 bits 8. The
    // mask has one bit per pixel, padded to 4 bytes a row.
    const uint32_t stride = (kWidth * bitCount + 31) / 32 * 4;
    const uint32_t maskStride = (kWidth + 31) / 32 * 4;
    const uint32_t pixelsAt = 40 + 4 * paletteSize;
    Bytes bytes(pixelsAt + (stride + maskStride) * kHeight, 0);
    writeLittleEndian(bytes, 0, 40, 4);
    writeLittleEndian(bytes, 4, kWidth, 4);
    // The header says 8 for a picture of 4 rows, since colour and mask rows are counted together.
    // A reader has to halve it to get the real height.
    writeLittleEndian(bytes, 8, 2 * kHeight, 4);
    writeLittleEndian(bytes, 12, 1, 2);
    writeLittleEndian(bytes, 14, bitCount, 2);
    // Field offsets are 14 less than in the BMP builders because there is no file header: the
    // colour count at 46 there is at 32 here.
    writeLittleEndian(bytes, 32, paletteSize, 4);
    const uint32_t colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    for (uint32_t index = 0; index < paletteSize; ++index) {
        writeLittleEndian(bytes, 40 + size_t(index) * 4, colours[index] & 0xffffff, 4);
    }
    for (uint32_t fileRow = 0; fileRow < kHeight; ++fileRow) {
        const uint32_t imageRow = kHeight - 1 - fileRow;
        for (uint32_t column = 0; column < kWidth; ++column) {
            const uint32_t colour = referencePixel(column, imageRow);
            const size_t at = pixelsAt + size_t(fileRow) * stride;
            if (bitCount == 8) {
                bytes[at + column] =
                    uint8_t((imageRow < kHeight / 2 ? 0 : 2) + (column < kWidth / 2 ? 0 : 1));
            } else if (bitCount == 24) {
                // The three lowest bytes in little-endian order are blue, green and red, as a
                // 24-bit pixel wants them.
                writeLittleEndian(bytes, at + column * 3, colour, 3);
            } else {
                // Alpha 0 everywhere: an icon from before alpha, which its mask makes transparent.
                writeLittleEndian(bytes, at + column * 4,
                                  kind == IconBitmap::k32BitAlpha ? colour : colour & 0xffffff, 4);
            }
        }
        // The mask clears the top-right quadrant of a masked icon.
        if (masked && imageRow < kHeight / 2) {
            // The highest bit belongs to column 0, so 0x1c, binary 00011100, marks columns 3, 4
            // and 5, the right half. The mask runs bottom-up like the colours, hence the same
            // fileRow, and starts behind the last colour row.
            bytes[pixelsAt + stride * kHeight + size_t(fileRow) * maskStride] = 0x1c;
        }
    }
    return bytes;
}

// The sides here are just what the directory says and may differ from those in the image itself,
// which the header tests make use of. A side of 0 stands for 256, as one byte cannot hold that.
struct IconEntry {
    uint8_t directoryWidth;
    uint8_t directoryHeight;
    uint16_t bitCount;
    Bytes image;
};

Bytes icoOf(const std::vector<IconEntry>& entries) {
    Bytes bytes(6 + 16 * entries.size(), 0);
    writeLittleEndian(bytes, 2, 1, 2);
    writeLittleEndian(bytes, 4, uint32_t(entries.size()), 2);
    for (size_t index = 0; index < entries.size(); ++index) {
        const size_t at = 6 + 16 * index;
        bytes[at] = entries[index].directoryWidth;
        bytes[at + 1] = entries[index].directoryHeight;
        writeLittleEndian(bytes, at + 4, 1, 2);
        writeLittleEndian(bytes, at + 6, entries[index].bitCount, 2);
        writeLittleEndian(bytes, at + 8, uint32_t(entries[index].image.size()), 4);
        // The offset has to be taken before the image is appended, as the current end is where it
        // will start. With one entry that is 22; behind a 48-byte smallIconEntry in a directory of
        // two it is 38 + 48 = 86.
        writeLittleEndian(bytes, at + 12, uint32_t(bytes.size()), 4);
        bytes.insert(bytes.end(), entries[index].image.begin(), entries[index].image.end());
    }
    return bytes;
}

// A 1 x 1 white entry ahead of the picture: the largest entry, not the first, is shown.
IconEntry smallIconEntry() {
    // Header, one 32-bit pixel and one mask row padded to 4 bytes: 48 bytes. The height field is
    // 2, one row of colour and one of mask.
    Bytes image(40 + 4 + 4, 0);
    writeLittleEndian(image, 0, 40, 4);
    writeLittleEndian(image, 4, 1, 4);
    writeLittleEndian(image, 8, 2, 4);
    writeLittleEndian(image, 12, 1, 2);
    writeLittleEndian(image, 14, 32, 2);
    writeLittleEndian(image, 40, 0xffffffffu, 4);
    return {1, 1, 32, image};
}

Bytes icoOfReference(IconBitmap kind) {
    return icoOf({smallIconEntry(), {kWidth, kHeight, 32, iconBitmapOfReference(kind)}});
}

// The lossless WebP fixture inside an extended (VP8X) container that claims the given canvas.
Bytes webpExtendedClaiming(uint32_t width, uint32_t height) {
    const Bytes simple = readFixture("picture.webp");
    Bytes bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0};
    bytes.resize(bytes.size() + 10, 0);
    // The canvas fields are 24 bits wide and hold the side less one, so 100000 is stored as 99999.
    // They lie behind the 12-byte container header, the 8-byte chunk header and 4 bytes of flags.
    writeLittleEndian(bytes, 24, width - 1, 3);
    writeLittleEndian(bytes, 27, height - 1, 3);
    // The first 12 bytes of the fixture are its own container header, which must not appear twice;
    // its chunks follow the new one unchanged.
    bytes.insert(bytes.end(), simple.begin() + 12, simple.end());
    // The container's size leaves out its own first 8 bytes and is known only after the chunks are
    // in place.
    writeLittleEndian(bytes, 4, uint32_t(bytes.size() - 8), 4);
    return bytes;
}

Bytes webpLossyClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture-lossy.webp");
    // The frame starts at 20 with a 3-byte tag and a 3-byte start code, so its sides are at 26 and
    // 28. Each has 14 bits, with a scaling hint in the two bits above; values up to 16383 leave
    // that hint at 0.
    writeLittleEndian(bytes, 26, width, 2);
    writeLittleEndian(bytes, 28, height, 2);
    return bytes;
}

Bytes webpLosslessClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.webp");
    const uint32_t bits = uint32_t(bytes[21]) | uint32_t(bytes[22]) << 8 | uint32_t(bytes[23]) << 16 |
                          uint32_t(bytes[24]) << 24;
    // Behind the signature byte at 20, 32 bits hold the width less one, the height less one (14
    // bits each) and 4 more bits, which the mask keeps. 16384 becomes 0x3fff, the largest value a
    // field can take; a larger side would spill into its neighbour.
    writeLittleEndian(bytes, 21, (bits & 0xf0000000u) | (width - 1) | (height - 1) << 14, 4);
    return bytes;
}

// Offset of the first marker of the given kind (after the start of image), walking the segments.
size_t findJpegMarker(const Bytes& bytes, uint8_t marker) {
    // Returns the offset of the 0xff byte, not of the marker code, so that bytes can be inserted
    // ahead of the whole segment. If the marker is absent, the result lies where fewer than 4
    // bytes are left. The walk expects segments that follow each other directly.
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at + 1] != marker) {
        at += 2 + (size_t(bytes[at + 2]) << 8) + bytes[at + 3];
    }
    return at;
}

// The fixture JPEG with bytes inserted right before its first quantisation table, as some editors
// and cameras leave them between segments.
Bytes jpegWithInserted(const Bytes& inserted) {
    Bytes bytes = readFixture("picture.jpg");
    bytes.insert(bytes.begin() + std::ptrdiff_t(findJpegMarker(bytes, 0xdb)), inserted.begin(),
                 inserted.end());
    return bytes;
}

class VisualImageDecoderTest : public ::testing::Test {
protected:
    // Start and stop are paired once per suite, not per test, so the token must outlive the single
    // test objects; that is why it is static.
    static void SetUpTestSuite() { ASSERT_TRUE(VisualImageCodecs::start(codecsToken)); }
    static void TearDownTestSuite() { VisualImageCodecs::stop(codecsToken); }

    // Takes a tolerance per channel: 0 for lossless formats, more for JPEG. The ASSERT lines guard
    // the indexing behind them, and a failed one leaves just this function, so the calling test
    // carries on with its next case.
    static void expectReferencePicture(const Decoded& decoded, int tolerance) {
        ASSERT_EQ(decoded.result, Result::kDecoded);
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        ASSERT_EQ(decoded.pixels.size(), size_t(kWidth) * kHeight);
        // The first word is the bottom-left pixel.
        EXPECT_LE(channelDistance(decoded.pixels.front(), kBottomLeft), tolerance);
        EXPECT_LE(channelDistance(decoded.pixels.back(), kTopRight), tolerance);
        for (uint32_t row = 0; row < kHeight; ++row) {
            for (uint32_t column = 0; column < kWidth; ++column) {
                // Decoded row 0 is the bottom of the picture and so image row 3; the last decoded
                // row is image row 0.
                const uint32_t expected = referencePixel(column, kHeight - 1 - row);
                const uint32_t actual = decoded.pixels[size_t(row) * kWidth + column];
                EXPECT_LE(channelDistance(actual, expected), tolerance)
                    << std::hex << "0x" << actual << " instead of 0x" << expected << std::dec << " at column "
                    << column << " of row " << row << " from the bottom";
            }
        }
    }

    static void expectRefused(const Decoded& decoded) {
        EXPECT_EQ(decoded.result, Result::kUndecodable);
        EXPECT_TRUE(decoded.pixels.empty());
        // An empty vector is not enough: the memory must have been given back too. As decode()
        // filled the vector with seven words first, a mere clear() would leave a capacity and fail
        // here.
        EXPECT_EQ(decoded.pixels.capacity(), 0u);
        EXPECT_EQ(decoded.width, 0u);
        EXPECT_EQ(decoded.height, 0u);
    }

    static uintptr_t codecsToken;
};

uintptr_t VisualImageDecoderTest::codecsToken = 0;

struct FixtureCase {
    const char* file;
    int tolerance;
    /// Whether the GDI+ of Wine reads the format (it has no WebP codec, and reads no TIFF of
    /// floating-point samples).
    bool readByWine = true;
};

// JPEG at quality 100 without chroma subsampling stays within a few steps per channel.
constexpr int kJpegTolerance = 6;

// As a class of its own it forms a separate suite, so the inherited set-up and tear-down run for
// it as well, with the same static token.
class VisualImageDecoderFixtureTest : public VisualImageDecoderTest,
                                      public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(VisualImageDecoderFixtureTest, DecodesTheReferencePictureBottomRowFirst) {
    const Bytes bytes = readFixture(GetParam().file);
    ASSERT_FALSE(bytes.empty()) << GetParam().file;
#ifdef _WIN32
    if (!GetParam().readByWine) {
        GTEST_SKIP() << "GDI+ of Wine has no codec for " << GetParam().file;
    }
#endif
    expectReferencePicture(decode(bytes), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, VisualImageDecoderFixtureTest,
    ::testing::Values(FixtureCase{"picture.png", 0}, FixtureCase{"picture-interlaced.png", 0},
                      FixtureCase{"picture-palette.png", 0}, FixtureCase{"picture-16bit.png", 0},
                      FixtureCase{"picture.bmp", 0}, FixtureCase{"picture.gif", 0},
                      FixtureCase{"picture-interlaced.gif", 0}, FixtureCase{"picture.jpg", kJpegTolerance},
                      FixtureCase{"picture-progressive.jpg", kJpegTolerance},
                      FixtureCase{"picture-cmyk.jpg", kJpegTolerance}, FixtureCase{"picture.tiff", 0},
                      FixtureCase{"picture-float.tiff", 0, false},
                      FixtureCase{"picture-double.tiff", 0, false}, FixtureCase{"picture.webp", 0, false}),
    [](const ::testing::TestParamInfo<FixtureCase>& parameter) {
        // GoogleTest accepts letters, digits and underscores in such names and wants them unique:
        // picture.png becomes picture_png. Two files that differ just in punctuation would
        // collide. The cast is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char* at = parameter.param.file; *at != 0; ++at) {
            name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
        }
        return name;
    });

TEST_F(VisualImageDecoderTest, BitmapsOfEveryLayoutDecodeToTheReferencePicture) {
    for (BmpLayout layout :
         {BmpLayout::kPalette8BottomUp, BmpLayout::kBitFields32TopDown, BmpLayout::kRgb32TopDown}) {
        SCOPED_TRACE(static_cast<int>(layout));
        // Tolerance 0 also covers alpha: the plain 32-bit layout holds 0x11 in its fourth byte and
        // must still come out as opaque 0xff.
        expectReferencePicture(decode(bmpOfReference(layout)), 0);
    }
}

TEST_F(VisualImageDecoderTest, HalfTransparentRedArrivesPremultiplied) {
    const Decoded decoded = decode(readFixture("alpha-128.png"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.pixels.size(), 4u);
    for (uint32_t pixel : decoded.pixels) {
        // Full red at alpha 128 is multiplied by its alpha, 255 * 128 / 255 = 128, so both the
        // alpha and the red byte are 0x80. Without premultiplying the word would be 0x80ff0000.
        EXPECT_EQ(pixel, 0x80800000u);
    }
}

TEST_F(VisualImageDecoderTest, GifFrameSitsOnItsScreenWithTransparencyAround) {
#ifdef _WIN32
    GTEST_SKIP() << "GDI+ of Wine shows the first frame without its logical screen";
#endif
    const Decoded decoded = decode(readFixture("frame-on-screen.gif"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, 4u);
    ASSERT_EQ(decoded.height, 4u);
    // A 2 x 2 frame at (1, 1) of the screen: red, transparent / blue, green. Rows from the bottom.
    const std::vector<uint32_t> expected = {0, 0,           0,         0, //
                                            0, kBottomLeft, kTopRight, 0, //
                                            0, kTopLeft,    0,         0, //
                                            0, 0,           0,         0};
    // Pixels outside the frame must be fully zero words, not just have alpha 0, as the comparison
    // is exact.
    EXPECT_EQ(decoded.pixels, expected);
}

TEST_F(VisualImageDecoderTest, JpegEndingInItsScanDataStillGivesAWholePicture) {
    Bytes bytes = readFixture("picture.jpg");
    // Takes away the end marker and part of the scan data. The picture must still have its full
    // size, and the loss must be reported as a warning, not an error.
    bytes.resize(bytes.size() - 100);
    LogCapture capture;
    const Decoded decoded = decode(bytes);
#ifdef _WIN32
    // GDI+ on Windows fills in the missing part; the GDI+ of Wine refuses such a file.
    if (decoded.result != Result::kDecoded) {
        expectRefused(decoded);
        return;
    }
#endif
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.pixels.size(), size_t(kWidth) * kHeight);
    if (LogCapture::isAvailable()) {
        const std::vector<std::string> lines = capture.texts();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with start position 0 can match nowhere but at the beginning, which makes it a
        // test for a prefix.
        EXPECT_EQ(lines[0].rfind("Warn: JPEG image data of ", 0), 0u) << lines[0];
    }
}

// The bytes come from a function, so an image is built when its turn comes, inside its own trace,
// and not at all for cases that are skipped.
struct HandBuiltCase {
    const char* name;
    std::function<Bytes()> bytes;
    /// Whether the top-right quadrant is transparent (an icon's mask clears it).
    bool topRightCleared;
    /// Whether the GDI+ of Wine gives the same: it shows an icon's first entry, not the largest.
    bool sameUnderWine = true;
};

TEST_F(VisualImageDecoderTest, RunLengthBitmapsTiffsAndIconsDecodeToTheReferencePicture) {
    // Icons made by icoOfReference carry a white 1 x 1 entry in front, so a decoder that took the
    // first entry would fail on the size. Those of one entry work without that choice and
    // therefore also run on Windows.
    const std::vector<HandBuiltCase> cases = {
        {"BMP RLE8", [] { return rleBmpOfReference(8); }, false},
        {"BMP RLE4", [] { return rleBmpOfReference(4); }, false},
        {"TIFF big-endian", [] { return tiffOfReference(true); }, false},
        {"TIFF little-endian", [] { return tiffOfReference(false); }, false},
        {"ICO 32-bit with alpha", [] { return icoOfReference(IconBitmap::k32BitAlpha); }, false, false},
        {"ICO 32-bit without alpha, masked", [] { return icoOfReference(IconBitmap::k32BitNoAlphaMasked); },
         true, false},
        {"ICO 24-bit, masked", [] { return icoOfReference(IconBitmap::k24BitMasked); }, true, false},
        {"ICO 8-bit palette", [] { return icoOfReference(IconBitmap::k8BitPalette); }, false, false},
        {"ICO holding a PNG",
         [] {
             return icoOf({smallIconEntry(), {kWidth, kHeight, 32, readFixture("picture.png")}});
         },
         false, false},
        {"ICO of one entry, 24-bit, masked",
         [] {
             return icoOf({{kWidth, kHeight, 24, iconBitmapOfReference(IconBitmap::k24BitMasked)}});
         },
         true},
        {"ICO of one entry holding a PNG",
         [] {
             return icoOf({{kWidth, kHeight, 32, readFixture("picture.png")}});
         },
         false},
    };
    for (const HandBuiltCase& built : cases) {
        SCOPED_TRACE(built.name);
#ifdef _WIN32
        if (!built.sameUnderWine) {
            continue;
        }
#endif
        const Decoded decoded = decode(built.bytes());
        if (!built.topRightCleared) {
            expectReferencePicture(decoded, 0);
            continue;
        }
        // These assertions stand in the test body itself, so a failure ends the whole test and the
        // later cases do not run, unlike a failure inside expectReferencePicture.
        ASSERT_EQ(decoded.result, Result::kDecoded);
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        for (uint32_t row = 0; row < kHeight; ++row) {
            for (uint32_t column = 0; column < kWidth; ++column) {
                const uint32_t imageRow = kHeight - 1 - row;
                // The mask is given in image rows, so the decoded row is flipped first. Cleared
                // pixels must be zero in colour as well, since premultiplied colour at alpha 0 is
                // 0.
                const bool cleared = imageRow < kHeight / 2 && column >= kWidth / 2;
                EXPECT_EQ(decoded.pixels[size_t(row) * kWidth + column],
                          cleared ? 0u : referencePixel(column, imageRow))
                    << "column " << column << " of row " << row << " from the bottom";
            }
        }
    }
}

// Lossy WebP halves the colour resolution: the quadrants blur into each other at their borders, and
// only the corners keep their colours.
TEST_F(VisualImageDecoderTest, LossyWebpKeepsTheColoursOfItsCorners) {
#ifdef _WIN32
    GTEST_SKIP() << "GDI+ of Wine has no WebP codec";
#endif
    const Decoded decoded = decode(readFixture("picture-lossy.webp"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    EXPECT_LE(channelDistance(decoded.pixels.front(), kBottomLeft), kJpegTolerance);
    // With rows from the bottom, index kWidth - 1 is the bottom right corner and (kHeight - 1) *
    // kWidth = 18 the top left one.
    EXPECT_LE(channelDistance(decoded.pixels[kWidth - 1], kBottomRight), kJpegTolerance);
    EXPECT_LE(channelDistance(decoded.pixels[size_t(kHeight - 1) * kWidth], kTopLeft), kJpegTolerance);
    EXPECT_LE(channelDistance(decoded.pixels.back(), kTopRight), kJpegTolerance);
}

// Three 4 x 4 frames of changing colour, the first red.
TEST_F(VisualImageDecoderTest, AnimatedWebpShowsItsFirstFrame) {
#ifdef _WIN32
    GTEST_SKIP() << "GDI+ of Wine has no WebP codec";
#endif
    const Decoded decoded = decode(readFixture("animation.webp"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, 4u);
    ASSERT_EQ(decoded.height, 4u);
    for (uint32_t pixel : decoded.pixels) {
        EXPECT_LE(channelDistance(pixel, 0xffff0000u), 2) << std::hex << pixel;
    }
}

struct HeaderCase {
    const char* name;
    std::function<Bytes()> bytes;
    VisualImageDecoder::Format format;
    uint64_t width;
    uint64_t height;
};

TEST_F(VisualImageDecoderTest, HeadersTellFormatAndClaimedSize) {
    using Format = VisualImageDecoder::Format;
    // Several cases claim a size their data does not have, such as 70000 x 3 around a 6 x 4
    // picture. The expected values are the claims, so readHeader must go by the header fields
    // alone, without decoding pixels.
    const std::vector<HeaderCase> cases = {
        {"PNG", [] { return readFixture("picture.png"); }, Format::kPng, 6, 4},
        {"JPEG", [] { return readFixture("picture.jpg"); }, Format::kJpeg, 6, 4},
        {"JPEG with stray bytes before a marker",
         [] {
             // None of the three bytes is 0xff, so the reader has to skip ahead to the 0xff of the
             // quantisation table before it can go on to the frame header.
             return jpegWithInserted({0x00, 0x12, 0x34});
         },
         Format::kJpeg, 6, 4},
        {"JPEG with fill bytes and a 0xff 0x00 pair before a marker",
         [] {
             // 0xff 0x00 is not a marker and must be passed over, while the two 0xff at the end
             // are fill bytes in front of the 0xff 0xdb that follows.
             return jpegWithInserted({0x12, 0xff, 0x00, 0x34, 0xff, 0xff});
         },
         Format::kJpeg, 6, 4},
        // libjpeg goes on right behind the length of a segment claiming fewer than 2 bytes.
        {"JPEG with a segment of length 0",
         [] {
             return jpegWithInserted({0xff, 0xe1, 0x00, 0x00});
         },
         Format::kJpeg, 6, 4},
        {"GIF", [] { return readFixture("picture.gif"); }, Format::kGif, 6, 4},
        {"BMP", [] { return readFixture("picture.bmp"); }, Format::kBmp, 6, 4},
        {"WebP lossless", [] { return readFixture("picture.webp"); }, Format::kWebp, 6, 4},
        {"WebP lossy", [] { return readFixture("picture-lossy.webp"); }, Format::kWebp, 6, 4},
        {"WebP extended", [] { return webpExtendedClaiming(6, 4); }, Format::kWebp, 6, 4},
        {"WebP extended, large", [] { return webpExtendedClaiming(70000, 3); }, Format::kWebp, 70000, 3},
        {"TIFF little-endian", [] { return readFixture("picture.tiff"); }, Format::kTiff, 6, 4},
        {"TIFF big-endian", [] { return tiffClaiming(70000, 2, true); }, Format::kTiff, 70000, 2},
        {"BigTIFF",
         [] {
             // Header, then a directory of two entries: width as LONG8, height as SHORT.
             Bytes bytes = {'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
             // Behind the 16-byte header come an 8-byte entry count, two entries of 20 bytes and
             // an 8-byte offset of the next directory, 72 bytes in all.
             bytes.resize(16 + 8 + 2 * 20 + 8, 0);
             // Counts and values are 8 bytes wide here, but the helper writes at most 4. In
             // big-endian order the low half is the later one, hence the "+ 4"; the upper halves
             // remain zero.
             writeBigEndian(bytes, 16 + 4, 2, 4);
             writeBigEndian(bytes, 24, 256, 2);
             writeBigEndian(bytes, 26, 16, 2);
             writeBigEndian(bytes, 28 + 4, 1, 4);
             writeBigEndian(bytes, 36 + 4, 70000, 4);
             writeBigEndian(bytes, 44, 257, 2);
             writeBigEndian(bytes, 46, 3, 2);
             writeBigEndian(bytes, 48 + 4, 1, 4);
             // A SHORT is aligned to the start of its value field, so the height goes into the
             // first two of its eight bytes.
             writeBigEndian(bytes, 56, 5, 2);
             return bytes;
         },
         Format::kTiff, 70000, 5},
        {"ICO: the bitmap's height counts its mask", [] { return icoOfReference(IconBitmap::k24BitMasked); },
         Format::kIco, 6, 4},
        {"ICO: the size of the PNG it holds",
         [] {
             // The directory says 16 x 16, the PNG inside 6 x 4, and the image's own header wins.
             return icoOf({{16, 16, 32, readFixture("picture.png")}});
         },
         Format::kIco, 6, 4},
        {"ICO: the largest entry, a side of 0 meaning 256",
         [] {
             // Four zero bytes are no readable image header, so the directory has to supply the
             // sizes: 48 x 48, 256 x 256 and 255 x 16. Taking the 0 literally would make the
             // second entry the smallest.
             return icoOf({{48, 48, 32, Bytes(4, 0)}, {0, 0, 32, Bytes(4, 0)}, {255, 16, 32, Bytes(4, 0)}});
         },
         Format::kIco, 256, 256},
        {"Unknown", [] { return readFixture("garbage.bin"); }, Format::kUnknown, 0, 0},
    };
    for (const HeaderCase& header : cases) {
        SCOPED_TRACE(header.name);
        const Bytes bytes = header.bytes();
        const VisualImageDecoder::Header read = VisualImageDecoder::readHeader(bytes.data(), bytes.size());
        EXPECT_EQ(read.format, header.format);
        EXPECT_EQ(read.width, header.width);
        EXPECT_EQ(read.height, header.height);
    }
}

TEST_F(VisualImageDecoderTest, JpegWithStrayBytesBetweenSegmentsDecodesWithOneWarning) {
    struct StrayCase {
        const char* name;
        Bytes inserted;
    };
    const std::vector<StrayCase> cases = {
        {"three stray bytes", {0x00, 0x12, 0x34}},
        {"stray bytes around a 0xff 0x00 pair", {0x12, 0xff, 0x00, 0x34}},
    };
    for (const StrayCase& stray : cases) {
        SCOPED_TRACE(stray.name);
        const Bytes bytes = jpegWithInserted(stray.inserted);
        LogCapture capture;
        const Decoded decoded = decode(bytes);
#ifdef _WIN32
        // What GDI+ makes of such a file is its own affair.
        if (decoded.result != Result::kDecoded) {
            continue;
        }
#endif
        expectReferencePicture(decoded, kJpegTolerance);
        if (LogCapture::isAvailable()) {
            const std::vector<std::string> lines = capture.texts();
            ASSERT_EQ(lines.size(), 1u);
            // The line must name the size of the data with the inserted bytes and quote libjpeg's
            // own message, where 0xdb is the quantisation table the bytes were put in front of.
            // The pixels are unaffected, so the usual JPEG tolerance holds.
            const std::string start = "Warn: JPEG image data of " + std::to_string(bytes.size()) +
                                      " bytes decoded with a defect (Corrupt JPEG data: ";
            EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("extraneous bytes before marker 0xdb)"), std::string::npos) << lines[0];
        }
    }
}

enum class Reached { kTopRows, kBottomRows, kWholePicture };

struct TruncatedCase {
    const char* name;
    std::function<Bytes()> bytes;
    /// Where the data is cut.
    std::function<size_t(const Bytes&)> keep;
    const char* format;
    /// Which rows the part kept holds: the top rows for data stored from the top, the bottom rows
    /// for bitmaps stored from the bottom; JPEG fills the rest of the picture itself.
    Reached reached;
    /// Whether the GDI+ of Wine reads the format (it has no WebP codec, and reads no TIFF of
    /// floating-point samples).
    bool readByWine = true;
};

size_t half(const Bytes& bytes) {
    return bytes.size() / 2;
}

// Halfway through the first frame's image data, behind its colour tables and any extensions.
size_t halfOfGifImageData(const Bytes& bytes) {
    // Bit 7 of the flags says whether a global colour table follows, and the low three bits n give
    // it 2 << n entries of 3 bytes. Flags of 0x81 mean 4 entries, so the next block starts at 13 +
    // 12 = 25.
    size_t at = 13 + ((bytes[10] & 0x80) != 0 ? 3 * (size_t(2) << (bytes[10] & 0x07)) : 0);
    while (at < bytes.size() && bytes[at] == 0x21) {
        // An extension is 0x21, a label byte and a chain of sub-blocks, each led by its length. A
        // length of 0 closes the chain, and the ++at below steps over it.
        at += 2;
        while (at < bytes.size() && bytes[at] != 0) {
            at += 1 + size_t(bytes[at]);
        }
        ++at;
    }
    // The image descriptor is 10 bytes long with its flags in the last one; it may bring a local
    // colour table, measured like the global one. Behind that the image data begins.
    const size_t flags = at + 9;
    at += 10 + ((bytes[flags] & 0x80) != 0 ? 3 * (size_t(2) << (bytes[flags] & 0x07)) : 0);
    return at + (bytes.size() - at) / 2;
}

// Rows equal to the whole file's, from the given end, the others transparent black: how many.
uint32_t countRowsReached(const Decoded& cut, const Decoded& whole, bool fromTop) {
    // Relies on both pictures having equal sizes, which the caller asserts beforehand. With four
    // rows, of which the first two from the given end match and the others are zero, the result is
    // 2.
    uint32_t reached = 0;
    bool gap = false;
    for (uint32_t index = 0; index < whole.height; ++index) {
        const uint32_t row = fromTop ? whole.height - 1 - index : index;
        const auto begin = std::ptrdiff_t(size_t(row) * whole.width);
        const auto end = begin + std::ptrdiff_t(whole.width);
        const bool same =
            std::equal(cut.pixels.begin() + begin, cut.pixels.begin() + end, whole.pixels.begin() + begin);
        const bool empty = std::all_of(cut.pixels.begin() + begin, cut.pixels.begin() + end,
                                       [](uint32_t pixel) { return pixel == 0; });
        // A row must be shown entirely or not at all, so one that is decoded halfway fails here.
        EXPECT_TRUE(same || empty) << "row " << row << " from the bottom is neither decoded nor empty";
        EXPECT_FALSE(same && gap) << "row " << row << " from the bottom decoded behind a row never reached";
        // Once a row is missing, gap stays set. Later rows then no longer count, and a matching
        // one among them is reported, since data read in order cannot skip a row.
        gap = gap || !same;
        reached += same && !gap ? 1 : 0;
    }
    return reached;
}

TEST_F(VisualImageDecoderTest, DataCutInItsPixelsShowsTheRowsItHoldsWithOneWarning) {
    // The cuts fall inside the pixels. Half of the gradient TIFF is 518 bytes, 250 of them pixels:
    // five rows of 48 and part of a sixth. The RLE8 bitmap loses its last row and the end-of-line
    // mark of the row before it.
    const std::vector<TruncatedCase> cases = {
        {"PNG", [] { return readFixture("noise.png"); }, half, "PNG", Reached::kTopRows},
        {"GIF", [] { return readFixture("noise.gif"); }, halfOfGifImageData, "GIF", Reached::kTopRows},
        {"BMP", [] { return readFixture("noise.bmp"); }, half, "BMP", Reached::kBottomRows},
        {"BMP RLE8", [] { return rleBmpOfReference(8); },
         [](const Bytes& bytes) { return bytes.size() - 12; }, "BMP", Reached::kBottomRows},
        {"WebP", [] { return readFixture("noise.webp"); }, half, "WebP", Reached::kTopRows, false},
        {"TIFF", [] { return tiffOfGradient(); }, half, "TIFF", Reached::kTopRows},
        {"ICO",
         [] {
             // A single entry, as an icon with an intact second entry would show that one instead.
             // Half of its 174 bytes is 87; the pixels start at 62, so 25 bytes remain, one row of
             // 24 and a byte more.
             return icoOf({{kWidth, kHeight, 32, iconBitmapOfReference(IconBitmap::k32BitAlpha)}});
         },
         half, "ICO", Reached::kBottomRows},
        {"JPEG", [] { return readFixture("noise.jpg"); },
         [](const Bytes& bytes) {
             // Halfway through the scan data, behind the segment of the start of scan.
             const size_t scan = findJpegMarker(bytes, 0xda);
             const size_t data = scan + 2 + (size_t(bytes[scan + 2]) << 8) + bytes[scan + 3];
             return data + (bytes.size() - data) / 2;
         },
         "JPEG", Reached::kWholePicture},
    };
    for (const TruncatedCase& truncated : cases) {
        SCOPED_TRACE(truncated.name);
#ifdef _WIN32
        if (!truncated.readByWine) {
            continue;
        }
#endif
        Bytes bytes = truncated.bytes();
        // The uncut file serves as the yardstick. It is decoded before the LogCapture exists, so
        // that the one line counted later belongs to the cut file.
        const Decoded whole = decode(bytes);
        ASSERT_EQ(whole.result, Result::kDecoded);
        bytes.resize(truncated.keep(bytes));
        LogCapture capture;
        const Decoded cut = decode(bytes);
#ifdef _WIN32
        // GDI+ of Wine refuses data that ends early.
        if (cut.result != Result::kDecoded) {
            expectRefused(cut);
            continue;
        }
#endif
        ASSERT_EQ(cut.result, Result::kDecoded);
        ASSERT_EQ(cut.width, whole.width);
        ASSERT_EQ(cut.height, whole.height);
        ASSERT_EQ(cut.pixels.size(), whole.pixels.size());
        if (truncated.reached == Reached::kWholePicture) {
            // The first block, 8 x 8 pixels at the top left, decodes as in the whole file.
            for (uint32_t column = 0; column < 8; ++column) {
                // The top row comes last in the decoded pixels. Its first 8 columns belong to the
                // first block, which lies before the cut; what the rest of the picture holds is
                // not checked.
                const size_t top = size_t(whole.height - 1) * whole.width + column;
                EXPECT_EQ(cut.pixels[top], whole.pixels[top]) << "column " << column;
            }
        } else {
            const uint32_t reached = countRowsReached(cut, whole, truncated.reached == Reached::kTopRows);
            // At least one row must be there and at least one missing; otherwise the cut fell
            // outside the pixels and the case would show nothing.
            EXPECT_GT(reached, 0u);
            EXPECT_LT(reached, whole.height);
        }
        if (LogCapture::isAvailable()) {
            const std::vector<std::string> lines = capture.texts();
            ASSERT_EQ(lines.size(), 1u);
            const std::string start = std::string("Warn: ") + truncated.format + " image data of " +
                                      std::to_string(bytes.size()) + " bytes decoded with a defect (";
            EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
        }
    }
}

struct DamagedCase {
    const char* name;
    std::function<Bytes()> bytes;
    /// The cause the line names, where it matters.
    const char* cause = nullptr;
};

TEST_F(VisualImageDecoderTest, DamagedDataIsRefusedWithOneLogLine) {
    // The cuts are chosen by layout. PNG at 20 ends between width and height. PNG at 69 leaves at
    // most 36 bytes behind the 33 of signature and header chunk, less than a row. The gradient
    // TIFF at 288 keeps 20 of the 48 bytes of its first row. The ICO at 12 ends inside its first
    // directory entry, and those at 42 and 72 inside the bitmap's header and its first row.
    const std::vector<DamagedCase> cases = {
        {"truncated JPEG", [] { return readFixture("truncated.jpg"); }},
        {"garbage", [] { return readFixture("garbage.bin"); }},
        {"no bytes", [] { return Bytes(); }},
        {"BMP ending before its first row",
         [] {
             Bytes bytes = readFixture("picture.bmp");
             bytes.resize(54 + 10);
             return bytes;
         }},
        {"BMP ending where its alpha mask should be",
         [] {
             // A 52-byte header has room for three masks; a fourth belongs behind it.
             Bytes bytes(14 + 52, 0);
             bytes[0] = 'B';
             bytes[1] = 'M';
             // The pixel offset is 66, just the length of the data. The fourth mask that
             // compression 6 calls for would also start at 66, so reading it means reading past
             // the end.
             writeLittleEndian(bytes, 10, uint32_t(bytes.size()), 4);
             writeLittleEndian(bytes, 14, 52, 4);
             writeLittleEndian(bytes, 18, 1, 4);
             writeLittleEndian(bytes, 22, 1, 4);
             writeLittleEndian(bytes, 26, 1, 2);
             writeLittleEndian(bytes, 28, 32, 2);
             writeLittleEndian(bytes, 30, 6, 4);
             return bytes;
         }},
        {"GIF ending before its first row",
         [] {
             Bytes bytes = readFixture("picture.gif");
             bytes.resize(bytes.size() - 12);
             return bytes;
         }},
        {"animated WebP without its frames", [] { return cut(readFixture("animation.webp"), 60); },
         "(an animation whose frames cannot be read)"},
        {"PNG ending in its header", [] { return cut(readFixture("picture.png"), 20); }},
        // A row of the noise picture holds 49 bytes that do not compress.
        {"PNG ending before its first row", [] { return cut(readFixture("noise.png"), 41 + 8 + 20); }},
        {"GIF ending in its header", [] { return cut(readFixture("picture.gif"), 10); }},
        {"BMP ending in its header", [] { return cut(readFixture("picture.bmp"), 30); }},
        {"BMP RLE8 ending before its first pixel",
         [] { return cut(rleBmpOfReference(8), 14 + 40 + 16 + 1); }},
        {"WebP ending in its header", [] { return cut(readFixture("picture.webp"), 22); }},
        {"WebP ending before its first row", [] { return cut(readFixture("noise.webp"), 40); }},
        {"TIFF ending in its first directory", [] { return cut(tiffOfReference(false), 40); }},
        {"TIFF ending before its first row", [] { return cut(tiffOfGradient(), 8 + 126 + 6 + 128 + 20); }},
        {"ICO ending in its directory", [] { return cut(icoOfReference(IconBitmap::k32BitAlpha), 12); }},
        {"ICO ending in its bitmap's header",
         [] {
             return cut(icoOf({{kWidth, kHeight, 32, iconBitmapOfReference(IconBitmap::k32BitAlpha)}}),
                        22 + 20);
         }},
        {"ICO ending before its first row",
         [] {
             return cut(icoOf({{kWidth, kHeight, 32, iconBitmapOfReference(IconBitmap::k32BitAlpha)}}),
                        22 + 40 + 10);
         }},
        {"JPEG ending before its scan",
         [] {
             const Bytes bytes = readFixture("noise.jpg");
             // Six bytes are the marker, the length and the first two bytes of the scan header, so
             // the frame header is there but no scan data.
             return cut(bytes, findJpegMarker(bytes, 0xda) + 6);
         }},
    };
    for (const DamagedCase& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        LogCapture capture;
        expectRefused(decode(damaged.bytes()));
        if (LogCapture::isAvailable()) {
            const std::vector<std::string> lines = capture.texts();
            // Exactly one line per refusal: neither silence nor a report from each stage. The
            // count is asserted first because lines[0] is used below.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Err: ", 0), 0u) << lines[0];
            // The line names its source file and function in a fixed form. The line number after
            // "(line: " is left out of the comparison, so that edits to the decoder do not break
            // the test.
            EXPECT_NE(lines[0].find("in file: ..\\..\\source\\VisualImageDecoder (line: "), std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find("[Vavavo::VisualImageDecoder::decode])"), std::string::npos) << lines[0];
            if (damaged.cause != nullptr) {
                EXPECT_NE(lines[0].find(damaged.cause), std::string::npos) << lines[0];
            }
        }
    }
}

struct OversizedCase {
    const char* name;
    std::function<Bytes()> bytes;
    const char* logged;
};

TEST_F(VisualImageDecoderTest, HeadersClaimingHugeImagesAreRefusedBeforeAllocating) {
    // The cases hit either of two limits. 16385 x 1 has few pixels but a side beyond kMaxSide,
    // while 16384 x 16384 has allowed sides but about 268 million pixels. The logged text shows
    // that the claimed size was read correctly, including a negative BMP height reported as
    // positive.
    const std::vector<OversizedCase> cases = {
        {"PNG 100000 x 100000", [] { return pngClaiming(100000, 100000); }, "100000 x 100000"},
        {"PNG with sides within bounds but too many pixels", [] { return pngClaiming(16384, 16384); },
         "16384 x 16384"},
        {"PNG one pixel too wide", [] { return pngClaiming(VisualImageDecoder::kMaxSide + 1, 1); },
         "16385 x 1"},
        {"BMP 100000 x 100000", [] { return bmpClaiming(100000, 100000); }, "100000 x 100000"},
        {"BMP 100000 x 100000 top-down", [] { return bmpClaiming(100000, -100000); }, "100000 x 100000"},
        // JPEG and GIF store 16-bit sides.
        {"JPEG 60000 x 60000", [] { return jpegClaiming(60000, 60000); }, "60000 x 60000"},
        {"GIF 65535 x 65535", [] { return gifClaiming(65535, 65535); }, "65535 x 65535"},
        // WebP stores 14-bit sides in its simple forms, 24-bit ones in the extended form.
        {"WebP lossy 16383 x 16383", [] { return webpLossyClaiming(16383, 16383); }, "16383 x 16383"},
        {"WebP lossless 16384 x 16384", [] { return webpLosslessClaiming(16384, 16384); }, "16384 x 16384"},
        {"WebP extended 100000 x 100000", [] { return webpExtendedClaiming(100000, 100000); },
         "100000 x 100000"},
        {"TIFF little-endian 100000 x 100000",
         [] {
             // ffmpeg's directory sits behind the pixels: width and height are its second and third
             // entries, LONG values.
             Bytes bytes = readFixture("picture.tiff");
             // Reads the low 16 bits of the directory offset, enough for a file whose directory
             // starts below 65536. Behind the 2-byte entry count, the second and third entries
             // start 12 and 24 bytes further on, with their values at +8.
             const size_t directory = size_t(bytes[4]) | size_t(bytes[5]) << 8;
             writeLittleEndian(bytes, directory + 2 + 12 + 8, 100000, 4);
             writeLittleEndian(bytes, directory + 2 + 24 + 8, 100000, 4);
             return bytes;
         },
         "100000 x 100000"},
        {"TIFF big-endian 100000 x 100000", [] { return tiffClaiming(100000, 100000, true); },
         "100000 x 100000"},
        {"TIFF big-endian 20000 x 1", [] { return tiffClaiming(20000, 1, true); }, "20000 x 1"},
        {"ICO holding a PNG of 100000 x 100000",
         [] {
             return icoOf({{16, 16, 32, pngClaiming(100000, 100000)}});
         },
         "100000 x 100000"},
        {"ICO holding a bitmap of 40000 x 40000",
         [] {
             Bytes image = iconBitmapOfReference(IconBitmap::k32BitAlpha);
             writeLittleEndian(image, 4, 40000, 4);
             // Twice the intended height, as colour and mask rows are counted together; the log
             // must name the halved 40000. The directory's 16 x 16 must not hide the claim.
             writeLittleEndian(image, 8, 80000, 4);
             return icoOf({{16, 16, 32, image}});
         },
         "40000 x 40000"},
    };
    for (const OversizedCase& oversized : cases) {
        SCOPED_TRACE(oversized.name);
        LogCapture capture;
        expectRefused(decode(oversized.bytes()));
        if (LogCapture::isAvailable()) {
            const std::vector<std::string> lines = capture.texts();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(std::string(oversized.logged) + " pixels is too large"),
                      std::string::npos)
                << lines[0];
        }
    }
}

// The colour of the quadrant a pixel lies in, for pictures of any size in the reference's quadrants;
// rows counted from the bottom, as decoded.
uint32_t quadrantAt(const Decoded& decoded, uint32_t column, uint32_t rowFromTop) {
    // The row argument counts from the top and is flipped here: in a picture of height 32, row 8
    // from the top is stored as row 23.
    return decoded.pixels[size_t(decoded.height - 1 - rowFromTop) * decoded.width + column];
}

void expectQuadrants(const Decoded& decoded, uint32_t width, uint32_t height, int tolerance) {
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, width);
    ASSERT_EQ(decoded.height, height);
    // The middle of each quadrant, away from the borders where subsampled colour bleeds across.
    const uint32_t left = width / 4;
    const uint32_t right = width * 3 / 4;
    const uint32_t top = height / 4;
    const uint32_t bottom = height * 3 / 4;
    EXPECT_LE(channelDistance(quadrantAt(decoded, left, top), kTopLeft), tolerance);
    EXPECT_LE(channelDistance(quadrantAt(decoded, right, top), kTopRight), tolerance);
    EXPECT_LE(channelDistance(quadrantAt(decoded, left, bottom), kBottomLeft), tolerance);
    EXPECT_LE(channelDistance(quadrantAt(decoded, right, bottom), kBottomRight), tolerance);
}

// Colour subsampled 4 x 2 and 1 x 4 holds the quadrants within a few steps away from their borders;
// Wine's decoder, which spreads the colour without smoothing, within 16.
constexpr int kSubsampledJpegTolerance = 16;

TEST_F(VisualImageDecoderTest, JpegsOfSamplingFactorsWithoutANameDecode) {
    for (const char* file : {"picture-410.jpg", "picture-sampled-1x4.jpg"}) {
        SCOPED_TRACE(file);
        LogCapture capture;
        expectQuadrants(decode(readFixture(file)), 64, 32, kSubsampledJpegTolerance);
        if (LogCapture::isAvailable()) {
            // Unusual sampling factors are no defect, so nothing at all may be logged, not even a
            // warning.
            EXPECT_EQ(capture.texts(), std::vector<std::string>());
        }
    }
}

// A 12000 x 9000 photo has more pixels than any image decoded whole; asked for a reduced scale, it
// comes out at an eighth, 1500 x 1125, well within the limits.
TEST_F(VisualImageDecoderTest, JpegBeyondThePixelLimitDecodesAtAReducedScale) {
#ifdef _WIN32
    GTEST_SKIP() << "GDI+ decodes JPEG at full size only";
#endif
    const Bytes bytes = readFixture("picture-12000x9000.jpg");
    ASSERT_FALSE(bytes.empty());
    struct ScaleCase {
        uint32_t largestSide;
        uint32_t width;
        uint32_t height;
    };
    // 4000 asks for more than the limits allow: the largest scale within them, 3/8 (4500 x 3375).
    for (const ScaleCase& scale : {ScaleCase{1024, 1500, 1125}, ScaleCase{4000, 4500, 3375}}) {
        // The expected sizes are eighths of 12000 x 9000: 1500 x 1125 is 1/8 and 4500 x 3375 is
        // 3/8. With 2/8 the longer side would be 3000, short of the 4000 asked for. The result may
        // thus be larger than largestSide, and callers must use the returned size.
        SCOPED_TRACE(scale.largestSide);
        LogCapture capture;
        expectQuadrants(decode(bytes, scale.largestSide), scale.width, scale.height, kJpegTolerance);
        if (LogCapture::isAvailable()) {
            EXPECT_EQ(capture.texts(), std::vector<std::string>());
        }
    }
    // At full size it stays refused.
    LogCapture capture;
    // Without a largestSide the full 108 million pixels count, more than the limit, so the same
    // bytes that decoded above are refused.
    expectRefused(decode(bytes));
    if (LogCapture::isAvailable()) {
        const std::vector<std::string> lines = capture.texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("JPEG image of 12000 x 9000 pixels is too large to decode"),
                  std::string::npos)
            << lines[0];
    }
}

// The left half opaque grey 200, the right half grey 200 covering a quarter (alpha 64): premultiplied,
// 50. Within 2: FFmpeg wrote the 16-bit file's opaque half as grey 198 at alpha 254.
TEST_F(VisualImageDecoderTest, GreyTiffWithAlphaKeepsItsAlphaPremultiplied) {
#ifdef _WIN32
    GTEST_SKIP() << "the GDI+ of Wine reads grey TIFF with alpha opaque";
#endif
    for (const char* file : {"grey-alpha.tiff", "grey-alpha-16bit.tiff"}) {
        SCOPED_TRACE(file);
        const Decoded decoded = decode(readFixture(file));
        ASSERT_EQ(decoded.result, Result::kDecoded);
        ASSERT_EQ(decoded.width, 8u);
        ASSERT_EQ(decoded.height, 8u);
        for (uint32_t row = 0; row < 8; ++row) {
            for (uint32_t column = 0; column < 8; ++column) {
                // 200 is 0xc8. Under alpha 64 (0x40) it becomes 200 * 64 / 255, about 50 or 0x32,
                // in each channel. The expected value depends on the column alone, so the order of
                // rows plays no part.
                const uint32_t expected = column < 4 ? 0xffc8c8c8u : 0x40323232u;
                const uint32_t actual = decoded.pixels[size_t(row) * 8 + column];
                EXPECT_LE(channelDistance(actual, expected), 2)
                    << std::hex << "0x" << actual << " at column " << std::dec << column << " of row " << row;
            }
        }
    }
}

// Found by the fuzzer: grey with alpha and colour above it, without a photometric interpretation (which
// libtiff's reader guesses, and then passes the unpremultiplied samples on). Every pixel arrives
// premultiplied, alpha kept.
TEST_F(VisualImageDecoderTest, GreyTiffWithAlphaButNoPhotometricArrivesPremultiplied) {
#ifdef _WIN32
    GTEST_SKIP() << "the GDI+ of Wine reads grey TIFF with alpha opaque";
#endif
    const Decoded decoded = decode(readFixture("grey-alpha-without-photometric.tiff"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.pixels.size(), 64u);
    // If every pixel were opaque, the comparisons with alpha below would hold for any colour. The
    // flag makes sure that at least one pixel puts them to the test.
    bool translucent = false;
    for (uint32_t pixel : decoded.pixels) {
        const uint32_t alpha = pixel >> 24;
        translucent = translucent || alpha < 255;
        // A premultiplied channel cannot exceed its alpha. That rule can be checked without
        // knowing the colours of the picture.
        EXPECT_LE((pixel >> 16) & 0xffu, alpha) << std::hex << pixel;
        EXPECT_LE((pixel >> 8) & 0xffu, alpha) << std::hex << pixel;
        EXPECT_LE(pixel & 0xffu, alpha) << std::hex << pixel;
    }
    EXPECT_TRUE(translucent);
}

// A cut in the largest entry of an icon leaves the smaller entry before it whole: that one shows.
TEST_F(VisualImageDecoderTest, IconCutInItsLargestEntryShowsAWholeSmallerOne) {
#ifdef _WIN32
    GTEST_SKIP() << "the GDI+ of Wine refuses an icon whose directory names data past its end";
#endif
    const Bytes noise = readFixture("noise.png");
    Bytes largeBitmap = iconBitmapOfReference(IconBitmap::k32BitAlpha);
    writeLittleEndian(largeBitmap, 4, 64, 4);
    writeLittleEndian(largeBitmap, 8, 128, 4);
    // Header and 64 x 64 pixels of 4 bytes come to 16424 bytes, with no mask rows added. Bytes
    // beyond the small bitmap are 0x80; were this entry shown after all, the picture would not be
    // 6 x 4.
    largeBitmap.resize(64 * 64 * 4 + 40, 0x80);
    const std::vector<HandBuiltCase> cases = {
        {"a PNG cut after its header",
         [&] {
             const Bytes bytes =
                 icoOf({{kWidth, kHeight, 32, readFixture("picture.png")}, {16, 16, 32, noise}});
             // Keeps 40 bytes of the second image: signature and header chunk take 33, so its 16 x
             // 16 size can be read but not a row of pixels. The first entry lies ahead of it and
             // is untouched.
             return cut(bytes, bytes.size() - noise.size() + 40);
         },
         false},
        {"a bitmap cut in its first row",
         [&] {
             const Bytes bytes =
                 icoOf({{kWidth, kHeight, 24, iconBitmapOfReference(IconBitmap::k24BitMasked)},
                        {64, 64, 32, largeBitmap}});
             // Keeps the 40-byte header and 100 bytes of a first row that needs 256.
             return cut(bytes, bytes.size() - largeBitmap.size() + 40 + 100);
         },
         true},
    };
    for (const HandBuiltCase& built : cases) {
        SCOPED_TRACE(built.name);
        const Decoded decoded = decode(built.bytes());
        if (!built.topRightCleared) {
            expectReferencePicture(decoded, 0);
            continue;
        }
        ASSERT_EQ(decoded.result, Result::kDecoded);
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        // The smaller entry is the masked one: its bottom left pixel is blue, and the last pixel,
        // at the top right, is cleared by the mask.
        EXPECT_EQ(decoded.pixels.front(), kBottomLeft);
        EXPECT_EQ(decoded.pixels.back(), 0u);
    }
}

struct WholeTiffCase {
    const char* name;
    std::function<Bytes()> bytes;
    bool whole;
};

TEST_F(VisualImageDecoderTest, TellsWhetherATiffLiesWholeWithinItsData) {
    const std::vector<WholeTiffCase> cases = {
        {"FFmpeg's LZW TIFF", [] { return readFixture("picture.tiff"); }, true},
        {"GraphicsMagick's floating-point TIFF", [] { return readFixture("picture-double.tiff"); }, true},
        {"grey with alpha", [] { return readFixture("grey-alpha.tiff"); }, true},
        {"big-endian", [] { return tiffOfReference(true); }, true},
        {"little-endian", [] { return tiffOfReference(false); }, true},
        {"cut in its last strip", [] { return cut(tiffOfGradient(), tiffOfGradient().size() - 1); }, false},
        {"cut in its directory", [] { return cut(tiffOfReference(false), 40); }, false},
        {"a strip offset past the end",
         [] {
             // FFmpeg's one strip: the StripOffsets entry (tag 273) holds its offset itself.
             Bytes bytes = readFixture("picture.tiff");
             const size_t directory = size_t(bytes[4]) | size_t(bytes[5]) << 8;
             const size_t entries = size_t(bytes[directory]) | size_t(bytes[directory + 1]) << 8;
             // Entries are 12 bytes long behind the 2-byte count. Tag 273 is 0x0111, stored
             // little-endian as 0x11 and 0x01, which the remainder and the quotient by 256 give.
             for (size_t entry = directory + 2; entry < directory + 2 + 12 * entries; entry += 12) {
                 if (bytes[entry] == 273 % 256 && bytes[entry + 1] == 273 / 256) {
                     EXPECT_EQ(bytes[entry + 4], 1u) << "one strip";
                     // The file is far shorter than this offset, so the directory is intact but
                     // its one strip lies outside the data. The value can be replaced in place
                     // because a single offset is kept in the entry itself.
                     writeLittleEndian(bytes, entry + 8, 0x7fffffff, 4);
                 }
             }
             return bytes;
         },
         false},
        {"a directory that points to itself",
         [] {
             Bytes bytes = tiffOfReference(false);
             const size_t directory = size_t(bytes[4]) | size_t(bytes[5]) << 8;
             const size_t entries = size_t(bytes[directory]) | size_t(bytes[directory + 1]) << 8;
             // The field behind the last entry names the next directory, and 0 ends the chain.
             // Here it is at 130 and points back to 8, so a walk that followed it without a check
             // would not end; the answer must be false.
             writeLittleEndian(bytes, directory + 2 + 12 * entries, uint32_t(directory), 4);
             return bytes;
         },
         false},
        {"a PNG", [] { return readFixture("picture.png"); }, false},
        {"the header alone", [] { return cut(readFixture("picture.tiff"), 8); }, false},
    };
    for (const WholeTiffCase& tiff : cases) {
        SCOPED_TRACE(tiff.name);
        const Bytes bytes = tiff.bytes();
        EXPECT_EQ(VisualImageDecoder::isWholeTiff(bytes.data(), bytes.size()), tiff.whole);
    }
}

// Every length the TIFF fixture can be cut to, and a larger noise TIFF cut to 30 % (its directory,
// behind the pixels, is gone), which Wine's TIFF codec reads past its end: Linux shows the rows before
// the cut or refuses the file, Windows refuses it before GDI+ sees it; nothing crashes.
TEST_F(VisualImageDecoderTest, TiffCutAnywhereIsShownInPartOrRefused) {
    expectRefused(decode(readFixture("truncated-noise.tiff")));
    const Bytes bytes = readFixture("picture.tiff");
    // Starts with no bytes and stops one short of the full length, so each input lacks at least
    // its last byte.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const Decoded decoded = decode(cut(bytes, length));
#ifdef _WIN32
        expectRefused(decoded);
#else
        if (decoded.result != Result::kDecoded) {
            // A decoded result is accepted as it is, since how much can be shown depends on the
            // cut. A refusal must still leave the outputs empty.
            expectRefused(decoded);
        }
#endif
    }
}

TEST_F(VisualImageDecoderTest, TheLargestAcceptedSizesStayWithinBothLimits) {
    // 16384 x 4096 is 67,108,864 pixels, the largest area accepted, and one row more is too many.
    // The other two checks cover a side just over the limit with a tiny area, and a side of 0,
    // which is refused as well.
    EXPECT_TRUE(VisualImageDecoder::isAcceptedSize(VisualImageDecoder::kMaxSide, 4096));
    EXPECT_FALSE(VisualImageDecoder::isAcceptedSize(VisualImageDecoder::kMaxSide, 4097));
    EXPECT_FALSE(VisualImageDecoder::isAcceptedSize(VisualImageDecoder::kMaxSide + 1, 1));
    EXPECT_FALSE(VisualImageDecoder::isAcceptedSize(0, 1));
}

} // namespace
