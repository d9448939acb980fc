// Linux: frames are written as PNG files with libpng's simplified write interface.
// Writes 8-bit RGB only (alpha is dropped); no other formats, no metadata.
#include "FrameWriter.h"

#include <png.h>

#include <cstring>

namespace DararizudHost {

bool FrameWriter::writePng(const HostFrame& frame, const std::string& path, std::string& error) {
    if (frame.isEmpty() || frame.pixels.size() < size_t(frame.width) * frame.height * 4) {
        error = "there is no frame to save";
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
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        error = "cannot write '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace DararizudHost
