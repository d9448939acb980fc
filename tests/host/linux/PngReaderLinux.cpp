// Linux: libpng's simplified read interface, converting any PNG to 8-bit RGBA.
#include "PngReader.h"

#include <png.h>

#include <cstring>

bool PngReader::read(const std::string& path, DararizudHost::HostFrame& frame, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = image.message;
        return false;
    }
    // The format has to be set between the two libpng calls: begin_read fills in the file's own
    // format, and finish_read converts to whatever stands here.
    image.format = PNG_FORMAT_RGBA;
    frame.width = image.width;
    frame.height = image.height;
    // Row stride 0 below means tightly packed rows, so a 2x3 image takes 2 * 3 * 4 = 24 bytes.
    frame.pixels.resize(size_t(image.width) * image.height * 4);
    if (png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
