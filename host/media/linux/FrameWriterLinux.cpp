// Linux: frames are encoded as PNG with libpng's simplified write interface, into memory.
// Encodes 8-bit RGB only (alpha is dropped); no other formats, no metadata.
#include "media/FrameWriter.h"

#include <png.h>

#include <cstring>

namespace DararizudHost {

bool FrameWriter::encodePng(const HostFrame& frame, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    if (!holdsPixels(frame)) {
        error = "there is no frame to encode";
        return false;
    }
    std::vector<uint8_t> rgb(size_t(frame.width) * frame.height * 3);
    for (size_t i = 0, n = size_t(frame.width) * frame.height; i < n; ++i) {
        std::memcpy(&rgb[i * 3], &frame.pixels[i * 4], 3);
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = frame.width;
    image.height = frame.height;
    image.format = PNG_FORMAT_RGB;
    // The bound holds whatever the compression achieves, so one pass is enough.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
        error = std::string("libpng cannot encode the frame: ") + image.message;
        png_image_free(&image);
        bytes.clear();
        return false;
    }
    bytes.resize(size);
    bytes.shrink_to_fit();
    return true;
}

} // namespace DararizudHost
