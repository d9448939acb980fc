// Linux image decoding from memory, chosen by the file's magic bytes: PNG (libpng), JPEG (TurboJPEG,
// CMYK included), GIF (giflib, first frame only), WebP (libwebp; an animation's first frame), TIFF (libtiff,
// first image) and, read here, BMP (uncompressed, RLE8 and RLE4) and ICO (largest entry, PNG or bitmap with
// its transparency mask). No colour management and no gamma, as GDI+ without embedded colour management. Data
// that breaks off keeps the rows decoded before the break, with one "Warn:" line.
#include "VisualImageDecoder.h"

#include "Tools/VisualErrorHandling.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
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

/// Why a decoder gave up: a size beyond the limits, or a message of the decoding library; or the
/// defect an image was decoded despite (the first one noted).
struct Failure {
    bool tooLarge = false;
    uint64_t claimedWidth = 0;
    uint64_t claimedHeight = 0;
    char detail[160] = {0};
    bool damaged = false;
    char damage[160] = {0};

    void describe(const char* text) { std::snprintf(detail, sizeof(detail), "%s", text ? text : "?"); }
    void noteDamage(const char* text) {
        if (!damaged) {
            damaged = true;
            std::snprintf(damage, sizeof(damage), "%s", text ? text : "?");
        }
    }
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

// The decoded BGRA bytes of every pixel, straight alpha, premultiplied in place.
void premultiplyBgra(std::vector<uint32_t>& pixels) {
    for (uint32_t& word : pixels) {
        uint8_t bgra[4];
        std::memcpy(bgra, &word, 4);
        word = premultipliedWord(bgra[2], bgra[1], bgra[0], bgra[3]);
    }
}

inline uint32_t readLittleEndian16(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8);
}

inline uint32_t readLittleEndian32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// ---------------------------------------------------------------------------------------------- JPEG

// A subsampling the library never reports: tells whether it got as far as filling it in.
constexpr int kSubsamplingUnread = -2;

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

// The library's smallest scale whose longer side still reaches largestSide (1/1 when none is smaller)
// among the scales whose size is within the limits; when none reaches it, the largest within them. A
// photo beyond the limits at full size (a phone's 12000 x 9000) so comes out reduced instead of
// refused. False when no scale is within the limits, or largestSide is 0 and the full size is not.
bool chooseJpegScale(int jpegWidth, int jpegHeight, uint32_t largestSide, tjscalingfactor& chosen) {
    chosen = {1, 1};
    if (largestSide == 0) {
        return VisualImageDecoder::isAcceptedSize(uint64_t(jpegWidth), uint64_t(jpegHeight));
    }
    int factorCount = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
    const int longer = std::max(jpegWidth, jpegHeight);
    // The smallest side that reaches largestSide, else the largest side short of it; 0 for none.
    int reachingSide = 0;
    int shortSide = 0;
    tjscalingfactor reaching = {1, 1};
    tjscalingfactor shortOfIt = {1, 1};
    for (int index = 0; factors != nullptr && index < factorCount; ++index) {
        const tjscalingfactor factor = factors[index];
        if (factor.num > factor.denom ||
            !VisualImageDecoder::isAcceptedSize(uint64_t(TJSCALED(jpegWidth, factor)),
                                                uint64_t(TJSCALED(jpegHeight, factor)))) {
            continue; // no enlarging, nothing beyond the limits
        }
        const int side = TJSCALED(longer, factor);
        if (side >= int(largestSide) && (reachingSide == 0 || side < reachingSide)) {
            reaching = factor;
            reachingSide = side;
        } else if (side < int(largestSide) && side > shortSide) {
            shortOfIt = factor;
            shortSide = side;
        }
    }
    // A full size below largestSide reaches nothing and stays whole.
    chosen = reachingSide > 0 ? reaching : shortOfIt;
    return reachingSide > 0 || shortSide > 0;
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
    int subsampling = kSubsamplingUnread;
    int colourSpace = -1;
    if (tjDecompressHeader3(decompressor.handle, bytes, static_cast<unsigned long>(count), &jpegWidth,
                            &jpegHeight, &subsampling, &colourSpace) != 0) {
        // Sampling factors the library has no name for (4:1:0, 3:1) fail the header after the size
        // and colour space are read; its full decompression path takes any factors.
        const bool unnamedSampling = subsampling == -1 && colourSpace >= 0 && jpegWidth > 0 && jpegHeight > 0;
        if (!unnamedSampling) {
            // Stray bytes between markers (left by some editors and cameras) are only a warning: the
            // library has read the header all the same. An error after a warning is reported as a
            // warning too, but leaves no size.
            if (tjGetErrorCode(decompressor.handle) != TJERR_WARNING || jpegWidth <= 0 || jpegHeight <= 0) {
                failure.describe(tjGetErrorStr2(decompressor.handle));
                return false;
            }
            failure.noteDamage(tjGetErrorStr2(decompressor.handle));
        }
    }
    if (jpegWidth <= 0 || jpegHeight <= 0) {
        failure.describe("no image size in the header");
        return false;
    }
    tjscalingfactor scale = {1, 1};
    if (!chooseJpegScale(jpegWidth, jpegHeight, largestSide, scale)) {
        failure.refuseSize(uint64_t(jpegWidth), uint64_t(jpegHeight));
        return false;
    }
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
        failure.noteDamage(tjGetErrorStr2(decompressor.handle));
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

/// A PNG read as its data arrives (libpng's progressive reader), so that data that ends early
/// still gives the rows it holds whole. Kept outside the function that calls setjmp, so that
/// png_error's longjmp leaves every field as last written.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Failure* failure = nullptr;
    std::vector<uint32_t>* pixels = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    /// Rows that received pixels; in an interlaced image, rows of any pass.
    uint64_t rowsRead = 0;
    bool refused = false;
    bool complete = false;
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    PngRead* read = static_cast<PngRead*>(png_get_error_ptr(png));
    read->failure->describe(message);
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

// The header has arrived: the size is checked and the pixels allocated before any row.
void startPngImage(png_structp png, png_infop info) {
    PngRead* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    const png_uint_32 pngWidth = png_get_image_width(png, info);
    const png_uint_32 pngHeight = png_get_image_height(png, info);
    read->refused = true;
    if (read->failure->refuseSize(pngWidth, pngHeight)) {
        png_longjmp(png, 1);
    }
    requestRgba(png, info);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(pngWidth) * 4) {
        png_error(png, "unexpected row size after conversion");
    }
    if (!allocatePixels(*read->pixels, pngWidth, pngHeight, *read->failure)) {
        png_longjmp(png, 1);
    }
    read->refused = false;
    read->width = pngWidth;
    read->height = pngHeight;
}

// Rows go straight to their place, bottom row first; interlaced passes refine them there. A pass
// that brings nothing for a row gives no row.
void receivePngRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int) {
    PngRead* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (row == nullptr || rowNumber >= read->height) {
        return;
    }
    uint32_t* target = read->pixels->data() + size_t(read->height - 1 - rowNumber) * read->width;
    png_progressive_combine_row(png, reinterpret_cast<png_bytep>(target), row);
    ++read->rowsRead;
}

void endPngImage(png_structp png, png_infop) {
    static_cast<PngRead*>(png_get_progressive_ptr(png))->complete = true;
}

// Hands libpng all the data; false when it stopped with an error. No object with a destructor
// lives in this function: png_error leaves it by longjmp.
bool pushPngData(PngRead& read, const uint8_t* bytes, size_t count) {
    if (setjmp(png_jmpbuf(read.png))) {
        return false;
    }
    png_set_user_limits(read.png, VisualImageDecoder::kMaxSide, VisualImageDecoder::kMaxSide);
    png_set_progressive_read_fn(read.png, &read, startPngImage, receivePngRow, endPngImage);
    // libpng only reads from the buffer.
    png_process_data(read.png, read.info, const_cast<png_bytep>(bytes), count);
    return true;
}

bool decodePng(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
               uint32_t& height, Failure& failure) {
    PngRead read;
    read.failure = &failure;
    read.pixels = &pixels;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, pngError, pngWarning);
    if (read.png == nullptr) {
        failure.describe("no libpng reader");
        return false;
    }
    read.info = png_create_info_struct(read.png);
    if (read.info == nullptr) {
        png_destroy_read_struct(&read.png, nullptr, nullptr);
        failure.describe("no libpng information");
        return false;
    }
    const bool withoutError = pushPngData(read, bytes, count);
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    if (!withoutError || !read.complete) {
        if (withoutError) {
            failure.describe("image data ends early");
        }
        // Data that breaks off after some rows shows those rows; without any row it is no image.
        if (read.refused || read.rowsRead == 0) {
            return false;
        }
        failure.noteDamage(failure.detail);
    }
    for (uint32_t& word : pixels) {
        uint8_t rgba[4];
        std::memcpy(rgba, &word, 4);
        word = premultipliedWord(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    width = read.width;
    height = read.height;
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
    bool anyRow = false;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? passStart[pass] : 0;
        const int step = frame.Interlace ? passStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            if (DGifGetLine(gif.file, line.data(), frame.Width) == GIF_ERROR) {
                describeGifError(failure, gif.file->Error);
                // Data that breaks off after some rows shows those rows; without any, no image.
                // giflib reads whole data blocks (up to 255 bytes): the rows of a block cut short
                // are lost with it.
                if (!anyRow) {
                    return false;
                }
                failure.noteDamage(failure.detail);
                width = uint32_t(canvasWidth);
                height = uint32_t(canvasHeight);
                return true;
            }
            anyRow = true;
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
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;

/// Where a device-independent bitmap lies: behind a BMP file header, or alone as an icon's image.
struct DibSource {
    const uint8_t* bytes;
    size_t count;
    /// Offset of the bitmap header in bytes.
    uint64_t headerAt;
    /// A BMP file's offset of the pixels, from its file header; an icon's pixels follow its colour
    /// table.
    uint64_t pixelOffset;
    /// An icon: the height counts the colour rows and the transparency mask behind them, and
    /// 32-bit pixels carry alpha.
    bool icon;
};

/// Run-length encoded rows (RLE8 or RLE4), bottom row first, into palette colours. Pixels the runs
/// skip (by a jump, or a line or the bitmap ended early) stay transparent black. False when the data
/// ends before it sets any pixel; data that ends before the end-of-bitmap mark is noted as damage.
bool decodeRle(const uint8_t* data, size_t count, uint32_t bitCount, uint64_t rleWidth, uint64_t rleHeight,
               bool topDown, const uint32_t* palette, uint32_t paletteSize, std::vector<uint32_t>& pixels,
               Failure& failure) {
    uint64_t column = 0;
    uint64_t fileRow = 0;
    bool anyPixel = false;
    const auto put = [&](uint32_t index) {
        if (column < rleWidth && fileRow < rleHeight) {
            const uint64_t targetRow = topDown ? rleHeight - 1 - fileRow : fileRow;
            pixels[size_t(targetRow * rleWidth + column)] =
                index < paletteSize ? palette[index] : 0xff000000u;
            anyPixel = true;
        }
        ++column;
    };
    // In RLE4 a byte holds two pixels, the high nibble first.
    const auto indexOf = [bitCount](uint32_t value, uint32_t position) {
        return bitCount == 8 ? value : (position % 2 == 0 ? value >> 4 : value & 0x0fu);
    };
    size_t at = 0;
    bool ended = false;
    while (!ended && fileRow < rleHeight && at + 2 <= count) {
        const uint32_t first = data[at];
        const uint32_t second = data[at + 1];
        at += 2;
        if (first > 0) {
            // A run: one value (two alternating ones in RLE4), no further than the row's end.
            const uint32_t length =
                uint32_t(std::min<uint64_t>(first, column < rleWidth ? rleWidth - column : 0));
            for (uint32_t position = 0; position < length; ++position) {
                put(indexOf(second, position));
            }
            column += first - length;
        } else if (second == 0) {
            column = 0;
            ++fileRow;
        } else if (second == 1) {
            ended = true;
        } else if (second == 2) {
            if (at + 2 > count) {
                break;
            }
            column += data[at];
            fileRow += data[at + 1];
            at += 2;
        } else {
            // Literal pixels, padded to a 16-bit boundary.
            const size_t literalBytes = bitCount == 8 ? second : (second + 1) / 2;
            const size_t available = std::min(literalBytes, count - at);
            const uint32_t literalPixels =
                bitCount == 8 ? uint32_t(available) : std::min<uint32_t>(second, uint32_t(available * 2));
            for (uint32_t position = 0; position < literalPixels; ++position) {
                put(indexOf(data[at + (bitCount == 8 ? position : position / 2)], position));
            }
            if (available < literalBytes) {
                at = count;
                break;
            }
            at += literalBytes + (literalBytes % 2);
        }
    }
    if (!anyPixel && !ended) {
        failure.describe("run-length data ends before any pixel");
        return false;
    }
    if (!ended && fileRow < rleHeight) {
        failure.noteDamage("run-length data ends early");
    }
    return true;
}

bool decodeDib(const DibSource& source, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height,
               Failure& failure) {
    const uint8_t* bytes = source.bytes;
    const size_t count = source.count;
    if (count < source.headerAt + 12) {
        failure.describe("file shorter than its headers");
        return false;
    }
    const uint32_t headerSize = readLittleEndian32(bytes + source.headerAt);
    const bool coreHeader = headerSize == 12;
    if (!coreHeader && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        failure.describe("unknown kind of bitmap header");
        return false;
    }
    if (count < source.headerAt + headerSize) {
        failure.describe("file shorter than its headers");
        return false;
    }
    const uint8_t* header = bytes + source.headerAt;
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
    uint64_t bmpHeight = uint64_t(signedHeight < 0 ? -signedHeight : signedHeight);
    if (source.icon) {
        bmpHeight /= 2;
    }
    if (bmpWidth == 0 || bmpHeight == 0) {
        failure.describe("no image size in the header");
        return false;
    }
    if (failure.refuseSize(bmpWidth, bmpHeight)) {
        return false;
    }

    const bool palettised = bitCount == 1 || bitCount == 4 || bitCount == 8;
    const bool withFields = compression == kBiBitFields || compression == kBiAlphaBitFields;
    const bool runLengths = !source.icon && ((compression == kBiRle8 && bitCount == 8) ||
                                             (compression == kBiRle4 && bitCount == 4));
    if (!(palettised && compression == kBiRgb) && !(bitCount == 24 && compression == kBiRgb) &&
        !((bitCount == 16 || bitCount == 32) && (compression == kBiRgb || withFields)) && !runLengths) {
        failure.describe("compressed or unsupported bitmap layout");
        return false;
    }
    // Masks sit in the header from version 3 on, otherwise right behind a 40-byte header.
    uint64_t paletteOffset = source.headerAt + uint64_t(headerSize);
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
        // 32-bit words without masks carry no alpha in a BMP file (the fourth byte is padding); in
        // an icon they do.
        red.setMask(0x00ff0000u);
        green.setMask(0x0000ff00u);
        blue.setMask(0x000000ffu);
        if (source.icon) {
            alpha.setMask(0xff000000u);
        }
    }
    if (!fieldsValid) {
        failure.describe("colour masks that are not runs of bits");
        return false;
    }

    // The colour table, as far as it lies before the pixels and inside the file; indices beyond it
    // show black. An icon's pixels follow its whole table.
    uint32_t palette[256];
    uint32_t paletteSize = 0;
    const uint32_t entrySize = coreHeader ? 3 : 4;
    uint64_t pixelOffset = source.pixelOffset;
    if (palettised) {
        const uint32_t largest = 1u << bitCount;
        const uint64_t wanted = (coloursUsed != 0 && coloursUsed < largest) ? coloursUsed : largest;
        if (source.icon) {
            pixelOffset = paletteOffset + wanted * entrySize;
        }
        const uint64_t tableEnd = std::min<uint64_t>(pixelOffset, count);
        const uint64_t room = tableEnd > paletteOffset ? (tableEnd - paletteOffset) / entrySize : 0;
        paletteSize = uint32_t(std::min(wanted, room));
        for (uint32_t entry = 0; entry < paletteSize; ++entry) {
            const uint8_t* at = bytes + paletteOffset + uint64_t(entry) * entrySize;
            palette[entry] = 0xff000000u | (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
        }
    } else if (source.icon) {
        pixelOffset = paletteOffset;
    }

    if (runLengths) {
        if (pixelOffset >= count) {
            failure.describe("pixel data ends early");
            return false;
        }
        if (!allocatePixels(pixels, bmpWidth, bmpHeight, failure) ||
            !decodeRle(bytes + pixelOffset, size_t(count - pixelOffset), bitCount, bmpWidth, bmpHeight,
                       topDown, palette, paletteSize, pixels, failure)) {
            return false;
        }
        width = uint32_t(bmpWidth);
        height = uint32_t(bmpHeight);
        return true;
    }

    // Rows are padded to 4 bytes; the last row's padding may be missing. Data that ends early keeps
    // the rows it holds whole, bottom rows first unless the bitmap is stored top-down.
    const uint64_t rowBytes = (bmpWidth * bitCount + 7) / 8;
    const uint64_t stride = (bmpWidth * bitCount + 31) / 32 * 4;
    const uint64_t available = pixelOffset < count ? count - pixelOffset : 0;
    const uint64_t rowsPresent =
        available < rowBytes ? 0 : std::min(bmpHeight, (available - rowBytes) / stride + 1);
    if (rowsPresent == 0) {
        failure.describe("pixel data ends early");
        return false;
    }
    if (rowsPresent < bmpHeight) {
        failure.noteDamage("pixel data ends early");
    }
    if (!allocatePixels(pixels, bmpWidth, bmpHeight, failure)) {
        return false;
    }
    // A 32-bit icon whose alpha is 0 everywhere predates alpha: its mask alone makes it transparent.
    bool anyAlpha = false;
    for (uint64_t fileRow = 0; source.icon && bitCount == 32 && !anyAlpha && fileRow < rowsPresent;
         ++fileRow) {
        const uint8_t* row = bytes + pixelOffset + fileRow * stride;
        for (uint64_t column = 0; column < bmpWidth && !anyAlpha; ++column) {
            anyAlpha = alpha.extract(readLittleEndian32(row + column * 4), 255) != 0;
        }
    }
    if (source.icon && bitCount == 32 && !anyAlpha) {
        alpha.setMask(0);
    }
    for (uint64_t fileRow = 0; fileRow < rowsPresent; ++fileRow) {
        const uint8_t* row = bytes + pixelOffset + fileRow * stride;
        const uint64_t targetRow = topDown ? bmpHeight - 1 - fileRow : fileRow;
        uint32_t* target = pixels.data() + targetRow * bmpWidth;
        for (uint64_t column = 0; column < bmpWidth; ++column) {
            if (palettised) {
                const uint64_t bit = column * bitCount;
                const uint32_t shift = 8 - bitCount - uint32_t(bit % 8);
                const uint32_t index = (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
                target[column] = index < paletteSize ? palette[index] : 0xff000000u;
            } else if (bitCount == 24) {
                const uint8_t* at = row + column * 3;
                target[column] = 0xff000000u | (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
            } else {
                const uint32_t word = bitCount == 16 ? readLittleEndian16(row + column * 2)
                                                     : readLittleEndian32(row + column * 4);
                target[column] = premultipliedWord(red.extract(word, 0), green.extract(word, 0),
                                                   blue.extract(word, 0), alpha.extract(word, 255));
            }
        }
    }
    if (source.icon) {
        // The transparency mask (one bit a pixel, set where transparent) follows the colour rows. It
        // decides unless the pixels carry alpha of their own. Mask rows missing from the data leave
        // their pixels opaque.
        const bool useMask = bitCount != 32 || alpha.mask == 0;
        const uint64_t maskStride = (bmpWidth + 31) / 32 * 4;
        const uint64_t maskOffset = pixelOffset + stride * bmpHeight;
        const uint64_t maskBytes = (bmpWidth + 7) / 8;
        for (uint64_t fileRow = 0; useMask && fileRow < rowsPresent; ++fileRow) {
            const uint64_t targetRow = topDown ? bmpHeight - 1 - fileRow : fileRow;
            uint32_t* target = pixels.data() + targetRow * bmpWidth;
            const uint64_t rowAt = maskOffset + fileRow * maskStride;
            const bool maskPresent = rowAt < count && count - rowAt >= maskBytes;
            for (uint64_t column = 0; column < bmpWidth; ++column) {
                const bool transparent =
                    maskPresent && ((bytes[rowAt + column / 8] >> (7 - column % 8)) & 1u) != 0;
                if (transparent) {
                    target[column] = 0;
                }
            }
            if (!maskPresent) {
                failure.noteDamage("transparency mask ends early");
            }
        }
    }
    width = uint32_t(bmpWidth);
    height = uint32_t(bmpHeight);
    return true;
}

bool decodeBmp(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
               uint32_t& height, Failure& failure) {
    if (count < kBmpFileHeaderSize + 12) {
        failure.describe("file shorter than its headers");
        return false;
    }
    const DibSource source{bytes, count, kBmpFileHeaderSize, readLittleEndian32(bytes + 10), false};
    return decodeDib(source, pixels, width, height, failure);
}

// ---------------------------------------------------------------------------------------------- WebP

const char* describeWebpStatus(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "data ends early";
    case VP8_STATUS_USER_ABORT:
        return "aborted";
    case VP8_STATUS_OK:
        break;
    }
    return "libwebp error";
}

struct WebpDecoder {
    WebPIDecoder* decoder = nullptr;
    ~WebpDecoder() {
        if (decoder != nullptr) {
            WebPIDelete(decoder);
        }
    }
    WebpDecoder() = default;
    WebpDecoder(const WebpDecoder&) = delete;
    WebpDecoder& operator=(const WebpDecoder&) = delete;
};

struct WebpDemuxer {
    WebPDemuxer* demuxer = nullptr;
    WebPIterator frame{};
    bool haveFrame = false;
    ~WebpDemuxer() {
        if (haveFrame) {
            WebPDemuxReleaseIterator(&frame);
        }
        if (demuxer != nullptr) {
            WebPDemuxDelete(demuxer);
        }
    }
    WebpDemuxer() = default;
    WebpDemuxer(const WebpDemuxer&) = delete;
    WebpDemuxer& operator=(const WebpDemuxer&) = delete;
};

// An animation shows its first frame, at its place on the canvas, transparent around it.
bool decodeWebpAnimation(const uint8_t* bytes, size_t count, const VisualImageDecoder::Header& header,
                         std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height, Failure& failure) {
    WebpDemuxer demuxer;
    const WebPData data = {bytes, count};
    demuxer.demuxer = WebPDemux(&data);
    if (demuxer.demuxer == nullptr) {
        failure.describe("an animation whose frames cannot be read");
        return false;
    }
    const uint64_t canvasWidth = WebPDemuxGetI(demuxer.demuxer, WEBP_FF_CANVAS_WIDTH);
    const uint64_t canvasHeight = WebPDemuxGetI(demuxer.demuxer, WEBP_FF_CANVAS_HEIGHT);
    if (canvasWidth != header.width || canvasHeight != header.height) {
        failure.describe("a bitstream unlike its container");
        return false;
    }
    demuxer.haveFrame = WebPDemuxGetFrame(demuxer.demuxer, 1, &demuxer.frame) != 0;
    const WebPIterator& frame = demuxer.frame;
    if (!demuxer.haveFrame || frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 ||
        frame.y_offset < 0 || uint64_t(frame.x_offset) + uint64_t(frame.width) > canvasWidth ||
        uint64_t(frame.y_offset) + uint64_t(frame.height) > canvasHeight) {
        failure.describe("an animation without a first frame on its canvas");
        return false;
    }
    std::vector<uint32_t> framePixels;
    if (!allocatePixels(framePixels, uint64_t(frame.width), uint64_t(frame.height), failure) ||
        !allocatePixels(pixels, canvasWidth, canvasHeight, failure)) {
        return false;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        failure.describe("libwebp of another version");
        return false;
    }
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(framePixels.data());
    config.output.u.RGBA.stride = frame.width * 4;
    config.output.u.RGBA.size = framePixels.size() * 4;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    if (status != VP8_STATUS_OK || config.output.width != frame.width ||
        config.output.height != frame.height) {
        failure.describe(status != VP8_STATUS_OK ? describeWebpStatus(status) : "a frame unlike its header");
        return false;
    }
    premultiplyBgra(framePixels);
    for (int row = 0; row < frame.height; ++row) {
        const uint64_t canvasRow = canvasHeight - 1 - (uint64_t(frame.y_offset) + uint64_t(row));
        std::copy_n(framePixels.begin() + std::ptrdiff_t(size_t(row) * size_t(frame.width)), frame.width,
                    pixels.begin() + std::ptrdiff_t(canvasRow * canvasWidth + uint64_t(frame.x_offset)));
    }
    width = uint32_t(canvasWidth);
    height = uint32_t(canvasHeight);
    return true;
}

// Decoded incrementally, so that data that ends early still gives the rows it holds. The library
// writes straight into the pixels, flipped so that the bottom row comes first.
bool decodeWebp(const uint8_t* bytes, size_t count, const VisualImageDecoder::Header& header,
                std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height, Failure& failure) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        failure.describe("libwebp of another version");
        return false;
    }
    const VP8StatusCode features = WebPGetFeatures(bytes, count, &config.input);
    if (features != VP8_STATUS_OK) {
        failure.describe(describeWebpStatus(features));
        return false;
    }
    if (config.input.has_animation) {
        return decodeWebpAnimation(bytes, count, header, pixels, width, height, failure);
    }
    if (config.input.width <= 0 || config.input.height <= 0) {
        failure.describe("no image size in the header");
        return false;
    }
    const uint64_t webpWidth = uint64_t(config.input.width);
    const uint64_t webpHeight = uint64_t(config.input.height);
    // libwebp also reads a bitstream without its chunk header: the size the limits were checked
    // against must be the one decoded.
    if (webpWidth != header.width || webpHeight != header.height) {
        failure.describe("a bitstream unlike its container");
        return false;
    }
    if (failure.refuseSize(webpWidth, webpHeight) ||
        !allocatePixels(pixels, webpWidth, webpHeight, failure)) {
        return false;
    }
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(pixels.data());
    config.output.u.RGBA.stride = int(webpWidth * 4);
    config.output.u.RGBA.size = pixels.size() * 4;
    config.options.flip = 1;
    WebpDecoder decoder;
    decoder.decoder = WebPIDecode(nullptr, 0, &config);
    if (decoder.decoder == nullptr) {
        failure.describe("no libwebp decoder");
        return false;
    }
    const VP8StatusCode status = WebPIUpdate(decoder.decoder, bytes, count);
    if (status == VP8_STATUS_SUSPENDED) {
        // The data ends early: rows 0 to lastRow - 1 from the top are whole.
        int lastRow = 0;
        if (WebPIDecGetRGB(decoder.decoder, &lastRow, nullptr, nullptr, nullptr) == nullptr || lastRow <= 0) {
            failure.describe("data ends before any row");
            return false;
        }
        const uint64_t rowsDecoded = std::min<uint64_t>(uint64_t(lastRow), webpHeight);
        std::fill(pixels.begin(), pixels.begin() + ptrdiff_t((webpHeight - rowsDecoded) * webpWidth), 0u);
        failure.noteDamage("data ends early");
    } else if (status != VP8_STATUS_OK) {
        failure.describe(describeWebpStatus(status));
        return false;
    }
    premultiplyBgra(pixels);
    width = uint32_t(webpWidth);
    height = uint32_t(webpHeight);
    return true;
}

// ---------------------------------------------------------------------------------------------- TIFF

/// The data as a read-only file for libtiff, also mapped, so that strips are read in place.
struct TiffSource {
    const uint8_t* bytes;
    size_t count;
    uint64_t offset;
};

tmsize_t readTiffBytes(thandle_t handle, void* target, tmsize_t length) {
    TiffSource* source = static_cast<TiffSource*>(handle);
    if (length <= 0 || source->offset >= source->count) {
        return 0;
    }
    const size_t wanted = size_t(std::min<uint64_t>(uint64_t(length), source->count - source->offset));
    std::memcpy(target, source->bytes + source->offset, wanted);
    source->offset += wanted;
    return tmsize_t(wanted);
}

tmsize_t writeTiffBytes(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekTiff(thandle_t handle, toff_t offset, int whence) {
    TiffSource* source = static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = source->offset;
    } else if (whence == SEEK_END) {
        base = source->count;
    }
    source->offset = base + offset;
    return source->offset;
}

int closeTiff(thandle_t) {
    return 0;
}

toff_t sizeOfTiff(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->count;
}

int mapTiff(thandle_t handle, void** base, toff_t* size) {
    TiffSource* source = static_cast<TiffSource*>(handle);
    // libtiff reads mapped data only (it copies whatever it must change).
    *base = const_cast<uint8_t*>(source->bytes);
    *size = source->count;
    return 1;
}

void unmapTiff(thandle_t, void*, toff_t) {}

// libtiff's messages go to the failure's detail, never to standard error. The first error names the
// cause; warnings (unknown tags and the like) do not stop the image.
int collectTiffError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
    Failure* failure = static_cast<Failure*>(userData);
    if (failure->detail[0] == 0) {
        char line[sizeof(failure->detail)];
        const int prefix =
            std::snprintf(line, sizeof(line), "%.60s: ", module != nullptr ? module : "libtiff");
        std::vsnprintf(line + prefix, sizeof(line) - size_t(prefix), format, arguments);
        failure->describe(line);
    }
    return 1;
}

int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffFile {
    TIFF* file = nullptr;
    ~TiffFile() {
        if (file != nullptr) {
            TIFFClose(file);
        }
    }
    TiffFile() = default;
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
};

/// The samples of an image that libtiff's RGBA reader gets wrong or refuses: grey with alpha (left
/// unpremultiplied at 8 bits, dropped at 16) and floating-point samples (refused). Read here instead.
struct TiffSamples {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 8;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool separatePlanes = false;
    bool grey = true;
    bool whiteIsZero = false;
    /// Index of the alpha sample among a pixel's samples, -1 for none.
    int alphaSample = -1;
    bool alphaAssociated = false;

    uint32_t colourSamples() const { return grey ? 1u : 3u; }
    uint32_t bytesPerSample() const { return bitsPerSample / 8u; }

    /// One sample from 0 to 1 (floating-point samples are taken as lying in that range, clamped).
    double read(const uint8_t* at) const {
        switch (bitsPerSample) {
        case 8:
            return at[0] / 255.0;
        case 16: {
            uint16_t value = 0;
            std::memcpy(&value, at, 2);
            return value / 65535.0;
        }
        case 32: {
            if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
                float value = 0;
                std::memcpy(&value, at, 4);
                return double(value);
            }
            uint32_t value = 0;
            std::memcpy(&value, at, 4);
            return value / 4294967295.0;
        }
        default: {
            double value = 0;
            std::memcpy(&value, at, 8);
            return value;
        }
        }
    }
};

inline uint32_t toByte(double value) {
    // NaN compares false both ways and ends as 0.
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 1.0 ? 255u : uint32_t(value * 255.0 + 0.5);
}

// Whether the image is one that TiffSamples reads, and how its samples lie.
bool readTiffSampleLayout(TIFF* tiff, uint32_t width, uint32_t height, TiffSamples& layout) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    const bool extras = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 &&
                        extraCount > 0 && extraTypes != nullptr;
    // Without a photometric interpretation, what the colour samples' count makes of it, as libtiff's own
    // reader guesses.
    uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        const int colours = int(layout.samplesPerPixel) - (extras ? int(extraCount) : 0);
        photometric = colours == 3 ? PHOTOMETRIC_RGB : colours == 1 ? PHOTOMETRIC_MINISBLACK : 0xffff;
    }
    if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE &&
        photometric != PHOTOMETRIC_RGB) {
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    layout.width = width;
    layout.height = height;
    layout.separatePlanes = planar == PLANARCONFIG_SEPARATE;
    layout.grey = photometric != PHOTOMETRIC_RGB;
    layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    if (layout.samplesPerPixel < layout.colourSamples()) {
        return false;
    }
    if (extras && layout.samplesPerPixel > layout.colourSamples()) {
        // An unspecified extra sample beside red, green and blue is taken for associated alpha, as
        // libtiff's own reader takes it.
        const uint16_t type = extraTypes[0];
        if (type == EXTRASAMPLE_UNASSALPHA || type == EXTRASAMPLE_ASSOCALPHA ||
            (type == EXTRASAMPLE_UNSPECIFIED && layout.samplesPerPixel > 3)) {
            layout.alphaSample = int(layout.colourSamples());
            layout.alphaAssociated = type != EXTRASAMPLE_UNASSALPHA;
        }
    }
    const uint16_t bits = layout.bitsPerSample;
    const bool floating = layout.sampleFormat == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64);
    const bool greyWithAlpha = layout.sampleFormat == SAMPLEFORMAT_UINT && layout.grey &&
                               layout.alphaSample >= 0 && (bits == 8 || bits == 16);
    return floating || greyWithAlpha;
}

// Reads the image band by band (a strip, or a row of tiles) into pixels, bottom row first. False when
// not one row could be read; a band that cannot be read ends the image with the rows before it.
bool readTiffSamples(TIFF* tiff, const TiffSamples& layout, std::vector<uint32_t>& pixels, Failure& failure) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    uint32_t tileWidth = 0;
    uint32_t bandHeight = 0;
    if (tiled) {
        if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandHeight) != 1 || tileWidth == 0) {
            failure.describe("tiles without a size");
            return false;
        }
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandHeight);
    }
    bandHeight = std::max<uint32_t>(1, std::min(bandHeight, layout.height));
    const uint32_t planes = layout.separatePlanes ? layout.samplesPerPixel : 1u;
    const uint64_t unitSamples = layout.separatePlanes ? 1u : layout.samplesPerPixel;
    const uint64_t rowBytes = uint64_t(layout.width) * unitSamples * layout.bytesPerSample();
    const uint64_t chunkBytes = uint64_t(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
    const uint64_t limit = VisualImageDecoder::kMaxPixelCount * 4;
    if (chunkBytes == 0 || chunkBytes > limit || rowBytes * bandHeight > limit) {
        failure.describe("strips or tiles of a size that cannot be read");
        return false;
    }
    std::vector<std::vector<uint8_t>> bands(planes);
    std::vector<uint8_t> chunk;
    try {
        for (std::vector<uint8_t>& band : bands) {
            band.resize(size_t(rowBytes * bandHeight));
        }
        chunk.resize(size_t(chunkBytes));
    } catch (const std::bad_alloc&) {
        failure.describe("out of memory for a strip");
        return false;
    }
    const uint32_t used = layout.colourSamples() + (layout.alphaSample >= 0 ? 1u : 0u);
    const uint64_t bytesPerSample = layout.bytesPerSample();
    uint32_t rowsRead = 0;
    for (uint32_t top = 0; top < layout.height; top += bandHeight) {
        const uint32_t rows = std::min(bandHeight, layout.height - top);
        // Rows of the band that every plane holds whole.
        uint64_t wholeRows = rows;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            std::vector<uint8_t>& band = bands[plane];
            if (!tiled) {
                const tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, uint16_t(plane)),
                                                          chunk.data(), tmsize_t(chunk.size()));
                const uint64_t gotRows = got > 0 ? uint64_t(got) / rowBytes : 0;
                wholeRows = std::min(wholeRows, gotRows);
                std::memcpy(band.data(), chunk.data(), size_t(std::min(gotRows, uint64_t(rows)) * rowBytes));
                continue;
            }
            const uint64_t tileRowBytes = uint64_t(tileWidth) * unitSamples * bytesPerSample;
            for (uint32_t left = 0; left < layout.width && wholeRows > 0; left += tileWidth) {
                const tmsize_t got =
                    TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, uint16_t(plane)),
                                        chunk.data(), tmsize_t(chunk.size()));
                if (got < 0 || uint64_t(got) < tileRowBytes * rows) {
                    wholeRows = 0;
                    break;
                }
                const uint64_t columns = std::min<uint64_t>(tileWidth, layout.width - left);
                for (uint32_t row = 0; row < rows; ++row) {
                    std::memcpy(band.data() + row * rowBytes + left * unitSamples * bytesPerSample,
                                chunk.data() + row * tileRowBytes,
                                size_t(columns * unitSamples * bytesPerSample));
                }
            }
        }
        for (uint32_t row = 0; row < wholeRows; ++row) {
            uint32_t* target = pixels.data() + size_t(layout.height - 1 - (top + row)) * layout.width;
            for (uint32_t column = 0; column < layout.width; ++column) {
                uint32_t values[4] = {0, 0, 0, 255};
                for (uint32_t sample = 0; sample < used; ++sample) {
                    const uint8_t* at = layout.separatePlanes
                                            ? bands[sample].data() + row * rowBytes + column * bytesPerSample
                                            : bands[0].data() + row * rowBytes +
                                                  (uint64_t(column) * unitSamples + sample) * bytesPerSample;
                    double value = layout.read(at);
                    if (layout.whiteIsZero && sample < layout.colourSamples()) {
                        value = 1.0 - value;
                    }
                    values[sample == uint32_t(layout.alphaSample) ? 3 : sample] = toByte(value);
                }
                if (layout.grey) {
                    values[1] = values[0];
                    values[2] = values[0];
                }
                const uint32_t alpha = values[3];
                if (layout.alphaAssociated) {
                    // Already premultiplied; a colour above its alpha would glow.
                    target[column] = (alpha << 24) | (std::min(values[0], alpha) << 16) |
                                     (std::min(values[1], alpha) << 8) | std::min(values[2], alpha);
                } else {
                    target[column] = premultipliedWord(values[0], values[1], values[2], alpha);
                }
            }
        }
        rowsRead += uint32_t(wholeRows);
        if (wholeRows < rows) {
            if (rowsRead == 0) {
                if (failure.detail[0] == 0) {
                    failure.describe("no row could be read");
                }
                return false;
            }
            failure.noteDamage(failure.detail[0] != 0 ? failure.detail : "a strip could not be read");
            return true;
        }
    }
    return true;
}

// The first image through libtiff's RGBA reader, which converts every photometric kind it knows
// and gives alpha premultiplied, bottom row first as requested. It stops at the first strip or tile
// it cannot read, leaving the rows not reached transparent black.
bool decodeTiff(const uint8_t* bytes, size_t count, const VisualImageDecoder::Header& header,
                std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height, Failure& failure) {
    TiffSource source{bytes, count, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        failure.describe("no libtiff options");
        return false;
    }
    // No single allocation beyond the largest image accepted, at 4 bytes a pixel.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(VisualImageDecoder::kMaxPixelCount * 4));
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectTiffError, &failure);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    TiffFile tiff;
    tiff.file = TIFFClientOpenExt("image data", "r", &source, readTiffBytes, writeTiffBytes, seekTiff,
                                  closeTiff, sizeOfTiff, mapTiff, unmapTiff, options);
    TIFFOpenOptionsFree(options);
    if (tiff.file == nullptr) {
        if (failure.detail[0] == 0) {
            failure.describe("libtiff cannot open the data");
        }
        return false;
    }
    uint32_t tiffWidth = 0;
    uint32_t tiffHeight = 0;
    if (TIFFGetField(tiff.file, TIFFTAG_IMAGEWIDTH, &tiffWidth) != 1 ||
        TIFFGetField(tiff.file, TIFFTAG_IMAGELENGTH, &tiffHeight) != 1 || tiffWidth == 0 || tiffHeight == 0) {
        failure.describe("no image size in the header");
        return false;
    }
    if (failure.refuseSize(tiffWidth, tiffHeight)) {
        return false;
    }
    // The size the limits were checked against must be the one decoded.
    if (tiffWidth != header.width || tiffHeight != header.height) {
        failure.describe("an image size the first directory does not state plainly");
        return false;
    }
    TiffSamples layout;
    if (readTiffSampleLayout(tiff.file, tiffWidth, tiffHeight, layout)) {
        if (!allocatePixels(pixels, tiffWidth, tiffHeight, failure) ||
            !readTiffSamples(tiff.file, layout, pixels, failure)) {
            return false;
        }
        width = tiffWidth;
        height = tiffHeight;
        return true;
    }
    char message[1024] = {0};
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(tiff.file, message) || !TIFFRGBAImageBegin(&image, tiff.file, 1, message)) {
        failure.describe(message[0] != 0 ? message : "image layout libtiff cannot convert");
        return false;
    }
    if (!allocatePixels(pixels, tiffWidth, tiffHeight, failure)) {
        TIFFRGBAImageEnd(&image);
        return false;
    }
    image.req_orientation = ORIENTATION_BOTLEFT;
    const int whole = TIFFRGBAImageGet(&image, pixels.data(), tiffWidth, tiffHeight);
    TIFFRGBAImageEnd(&image);
    if (!whole) {
        // Without a row decoded before the break there is nothing to show.
        if (std::all_of(pixels.begin(), pixels.end(), [](uint32_t word) { return word == 0; })) {
            if (failure.detail[0] == 0) {
                failure.describe("no row could be read");
            }
            return false;
        }
        failure.noteDamage(failure.detail[0] != 0 ? failure.detail : "a strip could not be read");
    }
    // libtiff packs A, B, G, R from the high byte down. It passes associated alpha on as the file has
    // it: a colour above its alpha, which premultiplied blending would make glow, is held to it.
    for (uint32_t& word : pixels) {
        const uint32_t alpha = word >> 24;
        const uint32_t red = std::min(word & 0xffu, alpha);
        const uint32_t green = std::min((word >> 8) & 0xffu, alpha);
        const uint32_t blue = std::min((word >> 16) & 0xffu, alpha);
        word = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }
    width = tiffWidth;
    height = tiffHeight;
    return true;
}

// ----------------------------------------------------------------------------------------------- ICO

// The largest entry the header chose: a PNG, or a bitmap without file header whose height counts
// its transparency mask too.
bool decodeIco(const uint8_t* bytes, const VisualImageDecoder::Header& header, std::vector<uint32_t>& pixels,
               uint32_t& width, uint32_t& height, Failure& failure) {
    if (header.iconImageCount == 0) {
        failure.describe("the largest entry's image lies outside the data");
        return false;
    }
    const uint8_t* image = bytes + header.iconImageOffset;
    const size_t count = header.iconImageCount;
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (count >= 8 && std::memcmp(image, pngSignature, 8) == 0) {
        return decodePng(image, count, pixels, width, height, failure);
    }
    const DibSource source{image, count, 0, 0, true};
    return decodeDib(source, pixels, width, height, failure);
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
    // A JPEG beyond the limits may still be decoded at a reduced scale within them; its decoder decides.
    const bool reducible = header.format == Format::kJpeg && largestSide != 0;
    if (isTooLarge(header.width, header.height) && !reducible) {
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
        case Format::kWebp:
            decoded = decodeWebp(bytes, count, header, pixels, width, height, failure);
            break;
        case Format::kTiff:
            decoded = decodeTiff(bytes, count, header, pixels, width, height, failure);
            break;
        case Format::kIco:
            decoded = decodeIco(bytes, header, pixels, width, height, failure);
            break;
        case Format::kUnknown:
            break;
        }
    }
    if (decoded) {
        if (failure.damaged) {
            VisualErrorHandling::writeLogFormat(
                "Warn: %s image data of %llu bytes decoded with a defect (%s) in file: %s (line: %d) [%s])",
                getFormatName(header.format), byteCount, failure.damage, kSourcePath, __LINE__,
                kFunctionName);
        }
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
