#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vavavo {

/// Decodes an image file held in memory into 32-bit words 0xAARRGGBB, colour premultiplied by alpha,
/// rows from the bottom row of the image upwards (premultiplied channels are c × a ÷ 255 rounded to
/// the nearest integer, as GDI+ gives them). A size claimed beyond the limits is refused from the
/// header, before any decoder runs. Every failure writes one "Err:" log line.
/// Windows: GDI+ (started through VisualImageCodecs), whatever its codecs read.
/// Linux: PNG, JPEG, GIF (first frame), BMP (uncompressed and RLE), WebP (an animation's first frame), TIFF
/// (first image; grey with alpha and floating-point samples read here) and ICO (largest whole entry). Data
/// that ends early or breaks off in its pixels still gives the rows decoded before the break (rows never
/// reached stay transparent black; JPEG fills them itself), with one "Warn:" line, as does a JPEG with stray
/// bytes between its segments; data that ends before any row is a failure.
class VisualImageDecoder {
public:
    enum class Result { kDecoded, kUndecodable, kNoStream };

    /// kNoStream only when the platform could not even set up the memory stream (Windows: global
    /// memory block / IStream failure); kUndecodable for data no decoder reads, truncated beyond use,
    /// or an image larger than kMaxPixelCount / kMaxSide (refused before allocating pixels).
    /// On any result but kDecoded, pixels is empty and width = height = 0.
    /// largestSide, when not 0, lets a decoder that can decode at a reduced scale (JPEG) pick the
    /// smallest scale whose longer side is still at least largestSide, so a cover far larger than
    /// anything shown costs a fraction of its full decode; other formats decode at full size. The
    /// size limits apply to the size the file claims, except that a JPEG beyond them is decoded, when
    /// largestSide is not 0, at the largest reduced scale within them if the one asked for is not
    /// (Linux; GDI+ decodes at full size only, so Windows refuses it).
    static Result decode(const uint8_t* bytes, size_t count, std::vector<uint32_t>& pixels, uint32_t& width,
                         uint32_t& height, uint32_t largestSide = 0);

    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixelCount = 64ull * 1024 * 1024;

    /// Whether an image of this size may be decoded: both sides from 1 to kMaxSide, and no more than
    /// kMaxPixelCount pixels.
    static bool isAcceptedSize(uint64_t width, uint64_t height) {
        return width > 0 && height > 0 && !isTooLarge(width, height);
    }
    static bool isTooLarge(uint64_t width, uint64_t height) {
        return width > kMaxSide || height > kMaxSide || width * height > kMaxPixelCount;
    }

    enum class Format { kUnknown, kPng, kJpeg, kGif, kBmp, kWebp, kTiff, kIco };

    /// What the first bytes of a file tell without decoding: the format by its magic bytes and the
    /// pixel size its header claims (0 x 0 when the header cannot be read). GIF: the larger of the
    /// logical screen and the first frame, side by side. BMP: the height without its sign. JPEG: the
    /// first frame header, found the way libjpeg finds markers (stray bytes between segments
    /// skipped). WebP: the VP8X canvas, or the VP8 / VP8L frame. TIFF: the first image directory, in
    /// either byte order, classic or BigTIFF. ICO: the largest entry of the directory whose image lies
    /// whole within the data, else the largest (a side of 0 there means 256), sized by the PNG or bitmap it
    /// holds when that lies within the data.
    struct Header {
        Format format = Format::kUnknown;
        uint64_t width = 0;
        uint64_t height = 0;
        /// ICO: where the chosen entry's image lies in the data (its byte count cut to the data).
        size_t iconImageOffset = 0;
        size_t iconImageCount = 0;
    };
    static Header readHeader(const uint8_t* bytes, size_t count);

    /// Whether a TIFF lies whole within the data: every image directory of its chain (up to 1024), the
    /// values its entries point to, and the strips or tiles it names. The cheap check that keeps a cut
    /// TIFF from a platform decoder that does not take one safely (Windows); false for other formats.
    static bool isWholeTiff(const uint8_t* bytes, size_t count);
    static const char* getFormatName(Format format);
};

} // namespace Vavavo
