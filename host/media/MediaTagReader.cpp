// The parts of reading audio files that need no tag library: image signatures, titles from file
// names and the check that a file is there to read.
#include "media/MediaTagReader.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace DararizudHost {

namespace {

bool startsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> signature) {
    if (bytes.size() < signature.size()) {
        return false;
    }
    size_t i = 0;
    for (uint8_t expected : signature) {
        if (bytes[i++] != expected) {
            return false;
        }
    }
    return true;
}

uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

/// "BM" alone begins too much text to be a signature: the size of a known DIB header must follow
/// the 14-byte file header.
bool isBmp(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    switch (littleEndian32(bytes, 14)) {
    case 12:  // BITMAPCOREHEADER
    case 16:  // OS/2 2.x, short form
    case 40:  // BITMAPINFOHEADER
    case 52:  // with RGB masks
    case 56:  // with RGBA masks
    case 64:  // OS/2 2.x
    case 108: // BITMAPV4HEADER
    case 124: // BITMAPV5HEADER
        return true;
    default:
        return false;
    }
}

} // namespace

VisualCode MediaTagReader::imageFormatOf(const std::vector<uint8_t>& bytes) {
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) {
        return kJpegFormat;
    }
    if (startsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return kPngFormat;
    }
    if (startsWith(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
        startsWith(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
        return kGifFormat;
    }
    if (isBmp(bytes)) {
        return kBmpFormat;
    }
    if (bytes.size() >= 16 && startsWith(bytes, {'R', 'I', 'F', 'F'}) && bytes[8] == 'W' && bytes[9] == 'E' &&
        bytes[10] == 'B' && bytes[11] == 'P' && bytes[12] == 'V' && bytes[13] == 'P' && bytes[14] == '8') {
        return kWebpFormat;
    }
    // Either byte order, classic or BigTIFF.
    if (startsWith(bytes, {'I', 'I', 42, 0}) || startsWith(bytes, {'M', 'M', 0, 42}) ||
        startsWith(bytes, {'I', 'I', 43, 0}) || startsWith(bytes, {'M', 'M', 0, 43})) {
        return kTiffFormat;
    }
    return 0;
}

std::string MediaTagReader::titleFromFileName(const std::string& path) {
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::string title = file.stem().u8string();
    return title.empty() ? file.filename().u8string() : title;
}

bool MediaTagReader::isReadableFile(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no audio file was named (the file name is empty)";
        return false;
    }
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(file, failure);
    if (status.type() == std::filesystem::file_type::not_found) {
        error = path + ": no such file";
        return false;
    }
    if (failure) {
        error = path + ": " + failure.message();
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        error = path + ": is a folder, not an audio file";
        return false;
    }
    // Reading a pipe or a device could wait for ever; players play files.
    if (status.type() != std::filesystem::file_type::regular) {
        error = path + ": not a regular file";
        return false;
    }
    if (!std::ifstream(file, std::ios::binary)) {
        error = path + ": cannot be opened for reading";
        return false;
    }
    return true;
}

} // namespace DararizudHost
