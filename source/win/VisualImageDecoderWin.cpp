// Windows image decoding: GDI+ reads whatever its installed codecs read (BMP, GIF, JPEG, PNG, TIFF,
// ICO, ...) from a stream on a movable global memory block, without embedded colour management.
// A size claimed beyond the limits, and a TIFF cut short, are refused from the header before GDI+
// sees the data. GDI+ has no WebP codec of its own, and Wine's GDI+ reads neither WebP nor TIFF of
// floating-point samples or JPEG compression. GDI+ must have been started (VisualImageCodecs); this
// file neither starts nor stops it.
#include "VisualImageDecoder.h"

#include "Tools/VisualErrorHandling.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <cstring>
#include <new>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualImageDecoder";
constexpr const char* kFunctionName = "Vavavo::VisualImageDecoder::decode";

void logUndecodable(unsigned long long byteCount, const char* step, int status, int line) {
    VisualErrorHandling::writeLogFormat(
        "Err: image data of %llu bytes could not be decoded (GDI+ %s status %d) in file: %s (line: %d) [%s])",
        byteCount, step, status, kSourcePath, line, kFunctionName);
}

// Flipped, locked and converted: the bitmap's pixels as premultiplied words, bottom row first.
VisualImageDecoder::Result readBitmap(Gdiplus::Bitmap& bitmap, unsigned long long byteCount,
                                      std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
    const Gdiplus::Status loaded = bitmap.GetLastStatus();
    if (loaded != Gdiplus::Ok) {
        logUndecodable(byteCount, "load", static_cast<int>(loaded), __LINE__);
        return VisualImageDecoder::Result::kUndecodable;
    }
    const UINT bitmapWidth = bitmap.GetWidth();
    const UINT bitmapHeight = bitmap.GetHeight();
    // GDI+ reads only the header so far: the size is refused before any pixel is decoded.
    if (!VisualImageDecoder::isAcceptedSize(bitmapWidth, bitmapHeight)) {
        VisualErrorHandling::writeLogFormat(
            "Err: image of %u x %u pixels is too large to decode in file: %s (line: %d) [%s])",
            static_cast<unsigned>(bitmapWidth), static_cast<unsigned>(bitmapHeight), kSourcePath, __LINE__,
            kFunctionName);
        return VisualImageDecoder::Result::kUndecodable;
    }
    // Rotate180FlipX is a vertical flip: the bottom row comes first.
    const Gdiplus::Status flipped = bitmap.RotateFlip(Gdiplus::Rotate180FlipX);
    if (flipped != Gdiplus::Ok) {
        logUndecodable(byteCount, "flip", static_cast<int>(flipped), __LINE__);
        return VisualImageDecoder::Result::kUndecodable;
    }
    try {
        pixels.assign(static_cast<size_t>(bitmapWidth) * bitmapHeight, 0u);
    } catch (const std::bad_alloc&) {
        VisualErrorHandling::writeLogFormat(
            "Err: no memory for an image of %u x %u pixels in file: %s (line: %d) [%s])",
            static_cast<unsigned>(bitmapWidth), static_cast<unsigned>(bitmapHeight), kSourcePath, __LINE__,
            kFunctionName);
        return VisualImageDecoder::Result::kUndecodable;
    }
    Gdiplus::Rect whole(0, 0, static_cast<INT>(bitmapWidth), static_cast<INT>(bitmapHeight));
    Gdiplus::BitmapData locked;
    locked.Width = bitmapWidth;
    locked.Height = bitmapHeight;
    locked.Stride = static_cast<INT>(bitmapWidth * 4);
    locked.PixelFormat = PixelFormat32bppPARGB;
    locked.Scan0 = pixels.data();
    locked.Reserved = 0;
    const Gdiplus::Status read =
        bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppPARGB, &locked);
    if (read != Gdiplus::Ok) {
        logUndecodable(byteCount, "read", static_cast<int>(read), __LINE__);
        return VisualImageDecoder::Result::kUndecodable;
    }
    bitmap.UnlockBits(&locked);
    width = bitmapWidth;
    height = bitmapHeight;
    return VisualImageDecoder::Result::kDecoded;
}

// From the bytes to the pixels; the caller empties pixels when the result is not kDecoded.
VisualImageDecoder::Result decodeThroughGdiPlus(const uint8_t* bytes, size_t count,
                                                std::vector<uint32_t>& pixels, uint32_t& width,
                                                uint32_t& height) {
    const unsigned long long byteCount = count;
    const VisualImageDecoder::Header header = VisualImageDecoder::readHeader(bytes, count);
    if (bytes == nullptr || count == 0) {
        VisualErrorHandling::writeLogFormat(
            "Err: image data of %llu bytes is in no format that can be decoded in file: %s (line: %d) [%s])",
            byteCount, kSourcePath, __LINE__, kFunctionName);
        return VisualImageDecoder::Result::kUndecodable;
    }
    // Some GDI+ versions decode at once and allocate whatever the header claims: the claim is
    // checked first.
    if (VisualImageDecoder::isTooLarge(header.width, header.height)) {
        VisualErrorHandling::writeLogFormat(
            "Err: %s image of %llu x %llu pixels is too large to decode in file: %s (line: %d) [%s])",
            VisualImageDecoder::getFormatName(header.format), static_cast<unsigned long long>(header.width),
            static_cast<unsigned long long>(header.height), kSourcePath, __LINE__, kFunctionName);
        return VisualImageDecoder::Result::kUndecodable;
    }
    // The TIFF codec that Wine's GDI+ uses reads past the end of a cut file and takes the process
    // down with it: a TIFF that does not lie whole within the data never reaches it.
    if (header.format == VisualImageDecoder::Format::kTiff &&
        !VisualImageDecoder::isWholeTiff(bytes, count)) {
        VisualErrorHandling::writeLogFormat("Err: TIFF image data of %llu bytes ends before the strips or "
                                            "directories it names in file: %s (line: %d) [%s])",
                                            byteCount, kSourcePath, __LINE__, kFunctionName);
        return VisualImageDecoder::Result::kUndecodable;
    }

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count);
    void* blockBytes = block != nullptr ? GlobalLock(block) : nullptr;
    if (blockBytes == nullptr) {
        VisualErrorHandling::writeLastError("GlobalAlloc");
        VisualErrorHandling::writeLogFormat(
            "Err: no memory block for image data of %llu bytes in file: %s (line: %d) [%s])", byteCount,
            kSourcePath, __LINE__, kFunctionName);
        if (block != nullptr) {
            GlobalFree(block);
        }
        return VisualImageDecoder::Result::kNoStream;
    }
    std::memcpy(blockBytes, bytes, count);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    const HRESULT created = CreateStreamOnHGlobal(block, FALSE, &stream);
    if (created != S_OK || stream == nullptr) {
        VisualErrorHandling::writeLogFormat(
            "Err: no stream on image data of %llu bytes (error 0x%08lx) in file: %s (line: %d) [%s])",
            byteCount, static_cast<unsigned long>(created), kSourcePath, __LINE__, kFunctionName);
        GlobalFree(block);
        return VisualImageDecoder::Result::kNoStream;
    }

    VisualImageDecoder::Result result = VisualImageDecoder::Result::kUndecodable;
    {
        // No embedded colour management; the bitmap reads from the stream until it is deleted.
        Gdiplus::Bitmap bitmap(stream, FALSE);
        result = readBitmap(bitmap, byteCount, pixels, width, height);
    }
    stream->Release();
    GlobalFree(block);
    return result;
}

} // namespace

VisualImageDecoder::Result VisualImageDecoder::decode(const uint8_t* bytes, size_t count,
                                                      std::vector<uint32_t>& pixels, uint32_t& width,
                                                      uint32_t& height, uint32_t /*largestSide*/) {
    pixels.clear();
    width = 0;
    height = 0;
    const Result result = decodeThroughGdiPlus(bytes, count, pixels, width, height);
    if (result != Result::kDecoded) {
        std::vector<uint32_t>().swap(pixels);
        width = 0;
        height = 0;
    }
    return result;
}

} // namespace Vavavo
