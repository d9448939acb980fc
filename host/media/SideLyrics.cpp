// Lyrics files beside audio files: found by name, read as the lyrics files of scripts are.
#include "media/SideLyrics.h"

#include "media/LyricsFile.h"

#include <filesystem>

namespace DararizudHost {

std::vector<std::string> SideLyrics::candidatesFor(const std::string& audioPath) {
    std::vector<std::string> candidates;
    for (const char* extension : {".lrc", ".LRC", ".txt", ".TXT"}) {
        std::filesystem::path side = std::filesystem::u8path(audioPath);
        side.replace_extension(extension);
        candidates.push_back(side.u8string());
    }
    return candidates;
}

bool SideLyrics::readInto(const std::string& audioPath, MediaTrack& track) {
    for (const std::string& candidate : candidatesFor(audioPath)) {
        std::error_code failure;
        // Only a plain file: a pipe of that name would keep the reader waiting.
        if (!std::filesystem::is_regular_file(std::filesystem::u8path(candidate), failure)) {
            continue;
        }
        std::string lyrics;
        std::string error;
        if (!LyricsFile::read(candidate, lyrics, error)) {
            track.problems.push_back(error);
            return true;
        }
        // LyricsFile turns CR LF into LF; a lone CR ends a line too.
        for (char& c : lyrics) {
            if (c == '\r') {
                c = '\n';
            }
        }
        if (lyrics.find_first_not_of(" \t\n") != std::string::npos) {
            track.lyrics = lyrics;
            track.lyricsSource = std::filesystem::u8path(candidate).filename().u8string();
        }
        return true;
    }
    return false;
}

} // namespace DararizudHost
