// Linux: the libraries the plug-in decodes with also encode: TurboJPEG, libpng (through the host's
// frame writer), giflib and libwebp; BMP is written by hand.
#include "CoverSet.h"

#include "media/FrameWriter.h"
#include "shows/CoverPainter.h"

#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <fstream>

namespace DararizudEndurance {

namespace {

using DararizudHost::HostFrame;

// The one check after flush covers a failed open, a short write and a failed flush, since each
// leaves the stream in a failed state. Bytes still in the stream's buffer would otherwise be lost
// without a word when the destructor closes the file.
bool writeBytes(const std::string& path, const unsigned char* bytes, size_t size, std::string& error) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!file.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Passing a null buffer makes TurboJPEG allocate the output, so it has to go back through tjFree
// whether or not the encoding or the write succeeded. The pitch of 0 means tightly packed rows,
// width * 4 bytes for RGBA.
bool writeJpeg(const HostFrame& frame, const std::string& path, std::string& error) {
    tjhandle encoder = tjInitCompress();
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool encoded =
        encoder != nullptr &&
        tjCompress2(encoder, frame.pixels.data(), static_cast<int>(frame.width), 0,
                    static_cast<int>(frame.height), TJPF_RGBA, &bytes, &size, TJSAMP_420, 85, 0) == 0;
    bool written = false;
    if (!encoded) {
        // The message belongs to the encoder, so it is copied into error before tjDestroy below.
        error = "cannot encode " + path + " as JPEG: " + tjGetErrorStr2(encoder);
    } else {
        written = writeBytes(path, bytes, size, error);
    }
    tjFree(bytes);
    if (encoder != nullptr) {
        tjDestroy(encoder);
    }
    return encoded && written;
}

// A returned size of 0 is the encoder's only sign of failure. Otherwise the buffer is ours and is
// released with WebPFree, even when writing the file failed.
bool writeWebp(const HostFrame& frame, const std::string& path, std::string& error) {
    uint8_t* bytes = nullptr;
    const size_t size =
        WebPEncodeRGBA(frame.pixels.data(), static_cast<int>(frame.width), static_cast<int>(frame.height),
                       static_cast<int>(frame.width * 4), 80.0f, &bytes);
    if (size == 0) {
        error = "cannot encode " + path + " as WebP";
        return false;
    }
    const bool written = writeBytes(path, bytes, size, error);
    WebPFree(bytes);
    return written;
}

// Appends the lowest `bytes` bytes of value, low byte first: 2835 (0x0B13) in 4 bytes becomes 13
// 0B 00 00. bytes must not exceed 4, because a shift by 32 or more is undefined.
void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

bool writeBmp(const HostFrame& frame, const std::string& path, std::string& error) {
    // 24 bits a pixel, bottom row first, rows padded to four bytes.
    const uint32_t rowBytes = (frame.width * 3 + 3) & ~3u;
    // A width of 5 gives 15 bytes, rounded up to 16. The widths make() uses, 128 and 2000, give
    // 384 and 6000, which need no padding.
    const uint32_t pixelBytes = rowBytes * frame.height;
    std::vector<uint8_t> out;
    out.reserve(54 + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    // The 54 is the 14-byte file header plus the 40-byte info header; it is also the offset of the
    // pixels. For 128 x 128 the file size is 54 + 49152 = 49206.
    putLittle(out, 54 + pixelBytes, 4);
    putLittle(out, 0, 4);
    putLittle(out, 54, 4);
    putLittle(out, 40, 4);
    putLittle(out, frame.width, 4);
    // A positive height declares the rows as bottom-up, so it must agree with the loop below.
    putLittle(out, frame.height, 4);
    putLittle(out, 1, 2);
    putLittle(out, 24, 2);
    putLittle(out, 0, 4);
    putLittle(out, pixelBytes, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 0, 4);
    putLittle(out, 0, 4);
    // Testing before decrementing lets the unsigned y reach row 0 and stop there without wrapping
    // round.
    for (uint32_t y = frame.height; y-- > 0;) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.pixel(x, y);
            // BMP stores blue, green, red; the alpha byte is dropped.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        out.resize(out.size() + (rowBytes - frame.width * 3), 0);
    }
    return writeBytes(path, out.data(), out.size(), error);
}

// Splits the pixels into the three colour planes the quantiser takes, reduces them to a palette
// and one index per pixel, then writes the indices row by row. The palette goes into the screen
// descriptor, so the image has none of its own.
bool writeGif(const HostFrame& frame, const std::string& path, std::string& error) {
    const size_t count = size_t(frame.width) * frame.height;
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (size_t i = 0; i < count; ++i) {
        red[i] = frame.pixels[i * 4];
        green[i] = frame.pixels[i * 4 + 1];
        blue[i] = frame.pixels[i * 4 + 2];
    }
    int colours = 256;
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    if (map == nullptr || GifQuantizeBuffer(frame.width, frame.height, &colours, red.data(), green.data(),
                                            blue.data(), indices.data(), map->Colors) != GIF_OK) {
        GifFreeMapObject(map);
        error = "cannot quantise the colours of " + path;
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    if (gif == nullptr) {
        GifFreeMapObject(map);
        error = "cannot open " + path + ": " + GifErrorString(code);
        return false;
    }
    bool ok = EGifPutScreenDesc(gif, static_cast<int>(frame.width), static_cast<int>(frame.height), 8, 0,
                                map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height),
                               false, nullptr) == GIF_OK;
    for (uint32_t y = 0; ok && y < frame.height; ++y) {
        ok = EGifPutLine(gif, &indices[size_t(y) * frame.width], static_cast<int>(frame.width)) == GIF_OK;
    }
    if (!ok) {
        // Read before the close below, which frees gif.
        error = "cannot encode " + path + " as GIF: " + GifErrorString(gif->Error);
    }
    // The close stands left of && so that it runs after a failed encoding too; the other way round
    // the file would stay open.
    ok = EGifCloseFile(gif, &code) == GIF_OK && ok;
    // giflib made its own copy of the map for the screen descriptor, so ours is still ours to
    // free.
    GifFreeMapObject(map);
    // An encoding message set above is kept; the close code is reported only while error is empty.
    if (!ok && error.empty()) {
        error = "cannot write " + path + ": " + GifErrorString(code);
    }
    return ok;
}

} // namespace

// The folder must already exist, as nothing here creates it. The first failure ends the run,
// leaving in the list the covers written before it.
bool CoverSet::make(const std::string& folder, std::string& error) {
    struct Kind {
        const char* extension;
        const char* format;
        uint32_t size;
    };
    // Every format at a small and a large size, with the largest sizes a player hands over.
    static const Kind kinds[] = {
        {"jpg", "\"JPEG\"", 64},   {"png", "\"PNGf\"", 256}, {"gif", "\"GIFf\"", 500},
        {"bmp", "\"BMPf\"", 128},  {"webp", "0", 1024},      {"jpg", "\"JPEG\"", 3000},
        {"png", "\"PNGf\"", 1500}, {"gif", "\"GIFf\"", 64},  {"bmp", "\"BMPf\"", 2000},
        {"webp", "0", 300},        {"jpg", "\"JPEG\"", 800}, {"png", "\"PNGf\"", 3000}};
    list.clear();
    uint32_t seed = 1;
    for (const Kind& kind : kinds) {
        const HostFrame frame = DararizudHost::CoverPainter::paint(seed, kind.size);
        // The seed keeps the names apart where format and size alone might not, as in
        // cover-1-64.jpg, and it must be raised only after both uses.
        const std::string path = folder + "/cover-" + std::to_string(seed) + "-" + std::to_string(kind.size) +
                                 "." + kind.extension;
        ++seed;
        const std::string extension = kind.extension;
        bool written = false;
        if (extension == "jpg") {
            written = writeJpeg(frame, path, error);
        } else if (extension == "png") {
            written = DararizudHost::FrameWriter::writePng(frame, path, error);
        } else if (extension == "gif") {
            written = writeGif(frame, path, error);
        } else if (extension == "bmp") {
            written = writeBmp(frame, path, error);
        } else {
            written = writeWebp(frame, path, error);
        }
        if (!written) {
            return false;
        }
        // The order matters: ShowScript::compose picks covers by position. With these 12, its
        // track index 13 takes 13 % 14 % 12 = 1, the 256 pixel PNG.
        list.push_back({path, kind.format, kind.size});
    }
    return true;
}

} // namespace DararizudEndurance
