/*
 * Saves a frame as a PNG in two stages: the image is encoded in memory first and the file is
 * opened only once that has worked, so a frame that cannot be encoded leaves an existing file as
 * it was.
 */
#include "media/FrameWriter.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace DararizudHost {

bool FrameWriter::holdsPixels(const HostFrame& frame) {
    // Four bytes a pixel, so 1920 x 1080 needs 8294400 bytes; a longer buffer passes too.
    return !frame.isEmpty() && frame.pixels.size() >= size_t(frame.width) * frame.height * 4;
}

bool FrameWriter::writePng(const HostFrame& frame, const std::string& path, std::string& error) {
    if (!holdsPixels(frame)) {
        error = "there is no frame to save";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!encodePng(frame, bytes, error)) {
        error = "cannot write '" + path + "': " + error;
        return false;
    }
    // The path is UTF-8; u8path keeps it so on Windows too, where narrow names would go through
    // the ANSI code page.
    errno = 0;
    std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last bytes, so a write that fails only then still shows in the test
        // below.
        file.close();
    }
    if (!file) {
        const int cause = errno;
        error = "cannot write '" + path + "': " +
                (cause != 0 ? std::error_code(cause, std::generic_category()).message()
                            : std::string("the file cannot be written"));
        return false;
    }
    return true;
}

} // namespace DararizudHost
