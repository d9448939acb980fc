// libFuzzer target for the image decoder: arbitrary bytes through VisualImageDecoder::decode (a JPEG
// also at a reduced scale) and the check whether a TIFF lies whole within its data. A decoded image lies
// within the size limits, has exactly width x height premultiplied pixels (no colour channel above its alpha)
// and the size its header claims (our own header reader and the decoding library agree); a refusal leaves
// nothing behind.
#include "VisualImageDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <vector>

// Refusals and defects are logged, one datagram each to the system's log socket; the fuzzer sends
// nothing anywhere.
extern "C" ssize_t sendto(int, const void*, size_t length, int, const sockaddr*, socklen_t) {
    return static_cast<ssize_t>(length);
}

using namespace Vavavo;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The check that keeps cut TIFFs from the Windows decoder walks the same bytes.
    const bool wholeTiff = VisualImageDecoder::isWholeTiff(data, size);
    check(!wholeTiff ||
              VisualImageDecoder::readHeader(data, size).format == VisualImageDecoder::Format::kTiff,
          "only a TIFF is a whole TIFF");
    std::vector<uint32_t> pixels(3, 0xdeadbeefu);
    uint32_t width = 7;
    uint32_t height = 7;
    const VisualImageDecoder::Result result = VisualImageDecoder::decode(data, size, pixels, width, height);
    check(result != VisualImageDecoder::Result::kNoStream, "memory needs no stream");
    if (result != VisualImageDecoder::Result::kDecoded) {
        check(pixels.empty() && pixels.capacity() == 0, "a refusal keeps no pixels");
        check(width == 0 && height == 0, "a refusal has no size");
        return 0;
    }
    check(VisualImageDecoder::isAcceptedSize(width, height), "size within the limits");
    check(pixels.size() == size_t(width) * height, "one word per pixel");
    for (uint32_t pixel : pixels) {
        const uint32_t alpha = pixel >> 24;
        check(((pixel >> 16) & 0xff) <= alpha && ((pixel >> 8) & 0xff) <= alpha && (pixel & 0xff) <= alpha,
              "colour premultiplied by alpha");
    }
    const VisualImageDecoder::Header header = VisualImageDecoder::readHeader(data, size);
    check(header.format != VisualImageDecoder::Format::kUnknown, "decoded data has a format");
    if (header.format == VisualImageDecoder::Format::kGif) {
        check(width <= header.width && height <= header.height, "a GIF within its screen or frame");
    } else {
        check(width == header.width && height == header.height, "the size of the header");
    }
    if (header.format == VisualImageDecoder::Format::kJpeg) {
        // At a reduced scale: no larger than the whole, and its longer side no shorter than asked
        // unless the whole is.
        std::vector<uint32_t> reduced;
        uint32_t reducedWidth = 0;
        uint32_t reducedHeight = 0;
        const VisualImageDecoder::Result scaled =
            VisualImageDecoder::decode(data, size, reduced, reducedWidth, reducedHeight, 64);
        check(scaled == VisualImageDecoder::Result::kDecoded, "what decodes whole decodes reduced");
        check(reducedWidth <= width && reducedHeight <= height, "reduced no larger than whole");
        check(std::max(reducedWidth, reducedHeight) >= std::min<uint32_t>(64, std::max(width, height)),
              "reduced no smaller than asked");
        check(reduced.size() == size_t(reducedWidth) * reducedHeight, "one word per reduced pixel");
    }
    return 0;
}
