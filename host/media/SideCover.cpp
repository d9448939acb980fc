// Covers beside audio files: found by name in the file's folder, read when they are images.
#include "media/SideCover.h"

#include "media/MediaTagReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace DararizudHost {

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"cover", "folder", "front", "album", "albumart"};
const char* const kEndings[] = {".jpg", ".jpeg", ".png", ".webp"};

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// Where the name stands among the covers' names and endings; -1 for no cover's name.
int rankOf(const std::string& fileName) {
    const std::string name = lowered(fileName);
    int rank = 0;
    for (const char* stem : kNames) {
        for (const char* ending : kEndings) {
            if (name == std::string(stem) + ending) {
                return rank;
            }
            ++rank;
        }
    }
    return -1;
}

// The plug-in decodes WebP by its signature; the track block has no code for it.
bool isWebp(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

} // namespace

std::string SideCover::find(const std::string& audioPath) {
    const fs::path folder = fs::u8path(audioPath).parent_path();
    std::error_code failure;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, failure);
    if (failure) {
        return std::string();
    }
    int best = -1;
    std::string found;
    for (const fs::directory_entry& entry : entries) {
        const int rank = rankOf(entry.path().filename().u8string());
        std::error_code ignored;
        // Only a plain file (or a link to one): a pipe of that name would keep the reader waiting.
        if (rank < 0 || (best >= 0 && rank >= best) || !fs::is_regular_file(entry.path(), ignored)) {
            continue;
        }
        best = rank;
        found = entry.path().u8string();
    }
    return found;
}

std::string SideCover::readInto(const std::string& audioPath, MediaTrack& track) {
    const std::string path = find(audioPath);
    if (path.empty()) {
        return path;
    }
    const std::string name = fs::u8path(path).filename().u8string();
    std::error_code failure;
    const uintmax_t size = fs::file_size(fs::u8path(path), failure);
    if (failure || size > kLargestBytes) {
        track.problems.push_back(
            audioPath + ": the cover beside it (" + name + ") " +
            (failure ? "cannot be read: " + failure.message() : "is larger than 16 MiB") + "; no cover");
        return std::string();
    }
    std::ifstream file(fs::u8path(path), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        track.problems.push_back(audioPath + ": the cover beside it (" + name + ") cannot be read; no cover");
        return std::string();
    }
    const VisualCode format = MediaTagReader::imageFormatOf(bytes);
    if (format == 0 && !isWebp(bytes)) {
        track.problems.push_back(audioPath + ": the cover beside it (" + name +
                                 ") is not a JPEG, PNG, BMP, GIF or WebP image; no cover");
        return std::string();
    }
    track.coverArt = std::move(bytes);
    track.coverArtFormat = format;
    return path;
}

} // namespace DararizudHost
