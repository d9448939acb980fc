// Linux image decoding from memory, chosen by the file's magic bytes: PNG (libpng), JPEG (TurboJPEG,
// CMYK included), GIF (giflib, first frame only) and uncompressed BMP (read here). No colour
// management and no gamma, as GDI+ without embedded colour management; no TIFF, WebP or RLE BMP.
#include "VisualImageDecoder.h"

#include "Tools/VisualErrorHandling.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualImageDecoder";
constexpr const char* kFunctionName = "Vavavo::VisualImageDecoder::decode";

// Pixels are written as B, G, R, A bytes and read back as 0xAARRGGBB words.
static_assert(sizeof(uint32_t) == 4, "one word per pixel");

using Format = VisualImageDecoder::Format;

/// Why a decoder gave up: a size beyond the limits, or a message of the decoding library.
struct Failure {
    bool tooLarge = false;
    uint64_t claimedWidth = 0;
    uint64_t claimedHeight = 0;
    char detail[160] = {0};

    void describe(const char* text) { std::snprintf(detail, sizeof(detail), "%s", text ? text : "?"); }
    bool refuseSize(uint64_t width, uint64_t height) {
        if (VisualImageDecoder::isAcceptedSize(width, height)) {
            return false;
        }
        tooLarge = true;
        claimedWidth = width;
        claimedHeight = height;
        return true;
    }
};

// Zero-filled, so that a buffer is fully initialised whatever a decoder leaves untouched.
bool allocatePixels(std::vector<uint32_t>& pixels, uint64_t width, uint64_t height, Failure& failure) {
    try {
        pixels.assign(static_cast<size_t>(width * height), 0u);
        return true;
    } catch (const std::bad_alloc&) {
        failure.describe("out of memory for the pixels");
        return false;
    }
}

// c * a / 255 rounded to the nearest integer, halves down (c * a never ends in exactly one half).
inline uint32_t premultiplied(uint32_t channel, uint32_t alpha) {
    return (channel * alpha + 127) / 255;
}

inline uint32_t premultipliedWord(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    if (alpha == 255) {
        return 0xff000000u | (red << 16) | (green << 8) | blue;
    }
    return (alpha << 24) | (premultiplied(red, alpha) << 16) | (premultiplied(green, alpha) << 8) |
           premultiplied(blue, alpha);
}

inline uint32_t readLittleEndian16(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8);
}

inline uint32_t readLittleEndian32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// ---------------------------------------------------------------------------------------------- JPEG

struct JpegHandle {
    tjhandle handle = tjInitDecompress();
    ~JpegHandle() {
        if (handle != nullptr) {
            tjDestroy(handle);
        }
    }
    JpegHandle() = default;
    JpegHandle(const JpegHandle&) = delete;
    JpegHandle& operator=(const JpegHandle&) = delete;
};

// The library's smallest scale whose longer side still reaches largestSide (1/1 when none is smaller).
tjscalingfactor chooseJpegScale(int jpegWidth, int jpegHeight, uint32_t largestSide) {
    tjscalingfactor chosen = {1, 1};
    if (largestSide == 0) {
        return chosen;
    }
    int factorCount = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
    const int longer = std::max(jpegWidth, jpegHeight);
    int chosenSide = longer;
    for (int index = 0; factors != nullptr && index < factorCount; ++index) {
        const int side = TJSCALED(longer, factors[index]);
        if (side >= int(largestSide) && side < chosenSide) {
            chosen = factors[index];
            chosenSide = side;
        }
    }
    return chosen;
}

bool decodeJpeg(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
                uint32_t& height, uint32_t largestSide, Failure& failure) {
    JpegHandle decompressor;
    if (decompressor.handle == nullptr) {
        failure.describe("no TurboJPEG decompressor");
        return false;
    }
    int jpegWidth = 0;
    int jpegHeight = 0;
    int subsampling = 0;
    int colourSpace = 0;
    if (tjDecompressHeader3(decompressor.handle, bytes, static_cast<unsigned long>(count), &jpegWidth,
                            &jpegHeight, &subsampling, &colourSpace) != 0) {
        failure.describe(tjGetErrorStr2(decompressor.handle));
        return false;
    }
    if (jpegWidth <= 0 || jpegHeight <= 0) {
        failure.describe("no image size in the header");
        return false;
    }
    if (failure.refuseSize(uint64_t(jpegWidth), uint64_t(jpegHeight))) {
        return false;
    }
    const tjscalingfactor scale = chooseJpegScale(jpegWidth, jpegHeight, largestSide);
    jpegWidth = TJSCALED(jpegWidth, scale);
    jpegHeight = TJSCALED(jpegHeight, scale);
    if (!allocatePixels(pixels, uint64_t(jpegWidth), uint64_t(jpegHeight), failure)) {
        return false;
    }
    // CMYK cannot be converted to RGB by the library: it is read as CMYK and converted below.
    const bool inks = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
    // LIMITSCANS: a progressive file with thousands of tiny scans would take minutes.
    const int flags = TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS;
    unsigned char* target = reinterpret_cast<unsigned char*>(pixels.data());
    if (tjDecompress2(decompressor.handle, bytes, static_cast<unsigned long>(count), target, jpegWidth,
                      jpegWidth * 4, jpegHeight, inks ? TJPF_CMYK : TJPF_BGRA, flags) != 0) {
        // A warning (such as data that ends early) still leaves a whole picture: the library fills
        // the missing part. Anything else is not an image. The library reports an error that follows
        // a warning as a warning too: rows it never reached stay transparent black.
        if (tjGetErrorCode(decompressor.handle) != TJERR_WARNING) {
            failure.describe(tjGetErrorStr2(decompressor.handle));
            return false;
        }
        VisualErrorHandling::writeLogFormat(
            "Warn: JPEG image data of %llu bytes decoded with a defect (%s) in file: %s (line: %d) [%s])",
            static_cast<unsigned long long>(count), tjGetErrorStr2(decompressor.handle), kSourcePath,
            __LINE__, kFunctionName);
    }
    if (inks) {
        // Files with CMYK are written by Adobe software, which stores the inks inverted: the values
        // read are 255 minus the ink, so the colour is the product with the inverted black.
        for (uint32_t& word : pixels) {
            uint8_t ink[4];
            std::memcpy(ink, &word, 4);
            const uint32_t red = premultiplied(ink[0], ink[3]);
            const uint32_t green = premultiplied(ink[1], ink[3]);
            const uint32_t blue = premultiplied(ink[2], ink[3]);
            word = 0xff000000u | (red << 16) | (green << 8) | blue;
        }
    }
    width = uint32_t(jpegWidth);
    height = uint32_t(jpegHeight);
    return true;
}

// ----------------------------------------------------------------------------------------------- PNG

struct PngSource {
    const uint8_t* bytes;
    size_t count;
    size_t offset;
    Failure* failure;
};

void readPngBytes(png_structp png, png_bytep target, size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->count - source->offset) {
        png_error(png, "image data ends early");
    }
    std::memcpy(target, source->bytes + source->offset, length);
    source->offset += length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
    source->failure->describe(message);
    png_longjmp(png, 1);
}

// Warnings (bad ancillary chunks, a wrong CRC on one) do not stop the image.
void pngWarning(png_structp, png_const_charp) {}

// Every transformation to 8-bit R, G, B, A: palette, grey, fewer or more bits, tRNS; no gamma.
void requestRgba(png_structp png, png_infop info) {
    const png_byte colourType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
}

// No object with a destructor lives in this function: png_error leaves it by longjmp.
bool decodePng(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
               uint32_t& height, Failure& failure) {
    PngSource source{bytes, count, 0, &failure};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
    if (png == nullptr) {
        failure.describe("no libpng reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        failure.describe("no libpng information");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_set_user_limits(png, VisualImageDecoder::kMaxSide, VisualImageDecoder::kMaxSide);
    png_read_info(png, info);
    const png_uint_32 pngWidth = png_get_image_width(png, info);
    const png_uint_32 pngHeight = png_get_image_height(png, info);
    if (failure.refuseSize(pngWidth, pngHeight)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    requestRgba(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(pngWidth) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        failure.describe("unexpected row size after conversion");
        return false;
    }
    if (!allocatePixels(pixels, pngWidth, pngHeight, failure)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Rows go straight to their place, bottom row first; interlaced passes refine them there.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < pngHeight; ++row) {
            uint32_t* target = pixels.data() + size_t(pngHeight - 1 - row) * pngWidth;
            png_read_row(png, reinterpret_cast<png_bytep>(target), nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    for (uint32_t& word : pixels) {
        uint8_t rgba[4];
        std::memcpy(rgba, &word, 4);
        word = premultipliedWord(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    width = pngWidth;
    height = pngHeight;
    return true;
}

// ----------------------------------------------------------------------------------------------- GIF

struct GifSource {
    const uint8_t* bytes;
    size_t count;
    size_t offset;
};

int readGifBytes(GifFileType* gif, GifByteType* target, int length) {
    GifSource* source = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) {
        return 0;
    }
    const size_t wanted = std::min(size_t(length), source->count - source->offset);
    std::memcpy(target, source->bytes + source->offset, wanted);
    source->offset += wanted;
    return int(wanted);
}

struct GifFile {
    GifFileType* file = nullptr;
    ~GifFile() {
        if (file != nullptr) {
            int ignored = 0;
            DGifCloseFile(file, &ignored);
        }
    }
    GifFile() = default;
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
};

void describeGifError(Failure& failure, int code) {
    const char* text = GifErrorString(code);
    failure.describe(text != nullptr ? text : "giflib error");
}

// Skips the rest of an extension; reads the transparent index when it is a graphics control block.
bool readGifExtension(GifFileType* gif, int& transparentIndex, Failure& failure) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        describeGifError(failure, gif->Error);
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            transparentIndex = control.TransparentColor;
        }
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            describeGifError(failure, gif->Error);
            return false;
        }
    }
    return true;
}

bool decodeGif(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
               uint32_t& height, Failure& failure) {
    GifSource source{bytes, count, 0};
    GifFile gif;
    int error = 0;
    gif.file = DGifOpen(&source, readGifBytes, &error);
    if (gif.file == nullptr) {
        describeGifError(failure, error);
        return false;
    }
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.file, &record) == GIF_ERROR) {
            describeGifError(failure, gif.file->Error);
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            failure.describe("no image in the file");
            return false;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readGifExtension(gif.file, transparentIndex, failure)) {
                return false;
            }
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            break;
        }
    }
    if (DGifGetImageDesc(gif.file) == GIF_ERROR) {
        describeGifError(failure, gif.file->Error);
        return false;
    }
    const GifImageDesc& frame = gif.file->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) {
        failure.describe("empty first frame");
        return false;
    }
    // The frame on the logical screen; a file without a screen size shows the frame alone.
    uint64_t canvasWidth = uint64_t(gif.file->SWidth);
    uint64_t canvasHeight = uint64_t(gif.file->SHeight);
    int left = frame.Left;
    int top = frame.Top;
    if (gif.file->SWidth <= 0 || gif.file->SHeight <= 0) {
        canvasWidth = uint64_t(frame.Width);
        canvasHeight = uint64_t(frame.Height);
        left = 0;
        top = 0;
    }
    if (failure.refuseSize(canvasWidth, canvasHeight) ||
        failure.refuseSize(uint64_t(frame.Width), uint64_t(frame.Height))) {
        return false;
    }
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif.file->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr) {
        failure.describe("no colour table");
        return false;
    }
    if (!allocatePixels(pixels, canvasWidth, canvasHeight, failure)) {
        return false;
    }
    std::vector<GifPixelType> line;
    try {
        line.resize(size_t(frame.Width));
    } catch (const std::bad_alloc&) {
        failure.describe("out of memory for a line");
        return false;
    }
    // Interlaced frames arrive in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static const int passStart[4] = {0, 4, 2, 1};
    static const int passStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? passStart[pass] : 0;
        const int step = frame.Interlace ? passStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            if (DGifGetLine(gif.file, line.data(), frame.Width) == GIF_ERROR) {
                describeGifError(failure, gif.file->Error);
                return false;
            }
            const uint64_t canvasRow = uint64_t(top) + uint64_t(row);
            if (canvasRow >= canvasHeight) {
                continue;
            }
            uint32_t* target = pixels.data() + (canvasHeight - 1 - canvasRow) * canvasWidth;
            for (int column = 0; column < frame.Width; ++column) {
                const uint64_t canvasColumn = uint64_t(left) + uint64_t(column);
                if (canvasColumn >= canvasWidth) {
                    break;
                }
                const int index = line[size_t(column)];
                if (index == transparentIndex) {
                    continue;
                }
                // An index beyond the colour table shows black, as a missing colour.
                uint32_t word = 0xff000000u;
                if (index < colours->ColorCount) {
                    const GifColorType& colour = colours->Colors[index];
                    word |= (uint32_t(colour.Red) << 16) | (uint32_t(colour.Green) << 8) | colour.Blue;
                }
                target[canvasColumn] = word;
            }
        }
    }
    width = uint32_t(canvasWidth);
    height = uint32_t(canvasHeight);
    return true;
}

// ----------------------------------------------------------------------------------------------- BMP

/// One colour channel of a pixel word: where it sits and how many bits it has.
struct BitField {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;

    /// False unless the mask is one run of set bits.
    bool setMask(uint32_t value) {
        mask = value;
        shift = 0;
        bits = 0;
        if (value == 0) {
            return true;
        }
        while ((value & 1u) == 0) {
            value >>= 1;
            ++shift;
        }
        while ((value & 1u) != 0) {
            value >>= 1;
            ++bits;
        }
        return value == 0;
    }

    uint32_t extract(uint32_t word, uint32_t absent) const {
        if (mask == 0) {
            return absent;
        }
        const uint32_t value = (word & mask) >> shift;
        if (bits >= 8) {
            return value >> (bits - 8);
        }
        const uint32_t largest = (1u << bits) - 1;
        return (value * 255 + largest / 2) / largest;
    }
};

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;

bool decodeBmp(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
               uint32_t& height, Failure& failure) {
    if (count < kBmpFileHeaderSize + 12) {
        failure.describe("file shorter than its headers");
        return false;
    }
    const uint64_t pixelOffset = readLittleEndian32(bytes + 10);
    const uint32_t headerSize = readLittleEndian32(bytes + 14);
    const bool coreHeader = headerSize == 12;
    if (!coreHeader && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        failure.describe("unknown kind of bitmap header");
        return false;
    }
    if (count < uint64_t(kBmpFileHeaderSize) + headerSize) {
        failure.describe("file shorter than its headers");
        return false;
    }
    const uint8_t* header = bytes + kBmpFileHeaderSize;
    int64_t signedWidth = 0;
    int64_t signedHeight = 0;
    uint32_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t coloursUsed = 0;
    if (coreHeader) {
        signedWidth = readLittleEndian16(header + 4);
        signedHeight = readLittleEndian16(header + 6);
        bitCount = readLittleEndian16(header + 10);
    } else {
        signedWidth = int32_t(readLittleEndian32(header + 4));
        signedHeight = int32_t(readLittleEndian32(header + 8));
        bitCount = readLittleEndian16(header + 14);
        compression = readLittleEndian32(header + 16);
        coloursUsed = readLittleEndian32(header + 32);
    }
    // A negative height stores the top row first.
    const bool topDown = signedHeight < 0;
    const uint64_t bmpWidth = signedWidth > 0 ? uint64_t(signedWidth) : 0;
    const uint64_t bmpHeight = uint64_t(signedHeight < 0 ? -signedHeight : signedHeight);
    if (bmpWidth == 0 || bmpHeight == 0) {
        failure.describe("no image size in the header");
        return false;
    }
    if (failure.refuseSize(bmpWidth, bmpHeight)) {
        return false;
    }

    const bool palettised = bitCount == 1 || bitCount == 4 || bitCount == 8;
    const bool withFields = compression == kBiBitFields || compression == kBiAlphaBitFields;
    if (!(palettised && compression == kBiRgb) && !(bitCount == 24 && compression == kBiRgb) &&
        !((bitCount == 16 || bitCount == 32) && (compression == kBiRgb || withFields))) {
        failure.describe("compressed or unsupported bitmap layout");
        return false;
    }
    // Masks sit in the header from version 3 on, otherwise right behind a 40-byte header.
    uint64_t paletteOffset = kBmpFileHeaderSize + uint64_t(headerSize);
    BitField red;
    BitField green;
    BitField blue;
    BitField alpha;
    bool fieldsValid = true;
    if (withFields) {
        const uint32_t maskCount = compression == kBiAlphaBitFields ? 4 : 3;
        const uint8_t* masks = header + 40;
        if (headerSize == 40) {
            if (count < paletteOffset + 4 * maskCount) {
                failure.describe("file shorter than its colour masks");
                return false;
            }
            paletteOffset += 4 * maskCount;
        } else if (headerSize < 40 + 4 * maskCount) {
            failure.describe("alpha mask missing from the header");
            return false;
        }
        fieldsValid = red.setMask(readLittleEndian32(masks)) &&
                      green.setMask(readLittleEndian32(masks + 4)) &&
                      blue.setMask(readLittleEndian32(masks + 8));
        if (maskCount == 4 || headerSize >= 56) {
            fieldsValid = fieldsValid && alpha.setMask(readLittleEndian32(masks + 12));
        }
        const uint64_t allMasks = uint64_t(red.mask) | green.mask | blue.mask | alpha.mask;
        if (bitCount == 16 && allMasks > 0xffffu) {
            fieldsValid = false;
        }
    } else if (bitCount == 16) {
        red.setMask(0x7c00u);
        green.setMask(0x03e0u);
        blue.setMask(0x001fu);
    } else {
        // 32-bit words without masks carry no alpha: the fourth byte is padding.
        red.setMask(0x00ff0000u);
        green.setMask(0x0000ff00u);
        blue.setMask(0x000000ffu);
    }
    if (!fieldsValid) {
        failure.describe("colour masks that are not runs of bits");
        return false;
    }

    // The colour table, as far as it lies before the pixels and inside the file; indices beyond it
    // show black.
    uint32_t palette[256];
    uint32_t paletteSize = 0;
    if (palettised) {
        const uint32_t entrySize = coreHeader ? 3 : 4;
        const uint32_t largest = 1u << bitCount;
        uint64_t wanted = (coloursUsed != 0 && coloursUsed < largest) ? coloursUsed : largest;
        const uint64_t tableEnd = std::min<uint64_t>(pixelOffset, count);
        const uint64_t room = tableEnd > paletteOffset ? (tableEnd - paletteOffset) / entrySize : 0;
        paletteSize = uint32_t(std::min(wanted, room));
        for (uint32_t entry = 0; entry < paletteSize; ++entry) {
            const uint8_t* at = bytes + paletteOffset + uint64_t(entry) * entrySize;
            palette[entry] = 0xff000000u | (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
        }
    }

    // Rows are padded to 4 bytes; the last row's padding may be missing.
    const uint64_t rowBytes = (bmpWidth * bitCount + 7) / 8;
    const uint64_t stride = (bmpWidth * bitCount + 31) / 32 * 4;
    if (pixelOffset > count || (count - pixelOffset) < stride * (bmpHeight - 1) + rowBytes) {
        failure.describe("pixel data ends early");
        return false;
    }
    if (!allocatePixels(pixels, bmpWidth, bmpHeight, failure)) {
        return false;
    }
    for (uint64_t fileRow = 0; fileRow < bmpHeight; ++fileRow) {
        const uint8_t* source = bytes + pixelOffset + fileRow * stride;
        const uint64_t targetRow = topDown ? bmpHeight - 1 - fileRow : fileRow;
        uint32_t* target = pixels.data() + targetRow * bmpWidth;
        for (uint64_t column = 0; column < bmpWidth; ++column) {
            if (palettised) {
                const uint64_t bit = column * bitCount;
                const uint32_t shift = 8 - bitCount - uint32_t(bit % 8);
                const uint32_t index = (source[bit / 8] >> shift) & ((1u << bitCount) - 1);
                target[column] = index < paletteSize ? palette[index] : 0xff000000u;
            } else if (bitCount == 24) {
                const uint8_t* at = source + column * 3;
                target[column] = 0xff000000u | (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
            } else {
                const uint32_t word = bitCount == 16 ? readLittleEndian16(source + column * 2)
                                                     : readLittleEndian32(source + column * 4);
                target[column] = premultipliedWord(red.extract(word, 0), green.extract(word, 0),
                                                   blue.extract(word, 0), alpha.extract(word, 255));
            }
        }
    }
    width = uint32_t(bmpWidth);
    height = uint32_t(bmpHeight);
    return true;
}

} // namespace

VisualImageDecoder::Result VisualImageDecoder::decode(const uint8_t* bytes, size_t count,
                                                      std::vector<uint32_t>& pixels, uint32_t& width,
                                                      uint32_t& height, uint32_t largestSide) {
    pixels.clear();
    width = 0;
    height = 0;
    const unsigned long long byteCount = count;
    const Header header = readHeader(bytes, count);
    Failure failure;
    bool decoded = false;
    if (isTooLarge(header.width, header.height)) {
        failure.refuseSize(header.width, header.height);
    } else {
        switch (header.format) {
        case Format::kPng:
            decoded = decodePng(bytes, count, pixels, width, height, failure);
            break;
        case Format::kJpeg:
            decoded = decodeJpeg(bytes, count, pixels, width, height, largestSide, failure);
            break;
        case Format::kGif:
            decoded = decodeGif(bytes, count, pixels, width, height, failure);
            break;
        case Format::kBmp:
            decoded = decodeBmp(bytes, count, pixels, width, height, failure);
            break;
        case Format::kUnknown:
            break;
        }
    }
    if (decoded) {
        return Result::kDecoded;
    }
    std::vector<uint32_t>().swap(pixels);
    width = 0;
    height = 0;
    if (header.format == Format::kUnknown) {
        VisualErrorHandling::writeLogFormat(
            "Err: image data of %llu bytes is in no format that can be decoded in file: %s (line: %d) [%s])",
            byteCount, kSourcePath, __LINE__, kFunctionName);
    } else if (failure.tooLarge) {
        VisualErrorHandling::writeLogFormat(
            "Err: %s image of %llu x %llu pixels is too large to decode in file: %s (line: %d) [%s])",
            getFormatName(header.format), static_cast<unsigned long long>(failure.claimedWidth),
            static_cast<unsigned long long>(failure.claimedHeight), kSourcePath, __LINE__, kFunctionName);
    } else {
        VisualErrorHandling::writeLogFormat(
            "Err: %s image data of %llu bytes could not be decoded (%s) in file: %s (line: %d) [%s])",
            getFormatName(header.format), byteCount, failure.detail, kSourcePath, __LINE__, kFunctionName);
    }
    return Result::kUndecodable;
}

} // namespace Vavavo
