// Lyrics files of audio files: found by name beside the file and in the user's lyrics folders,
// read as the lyrics files of scripts are, or in their own encoding when that is not UTF-8.
#include "media/SideLyrics.h"
#include "media/TimedLyrics.h"

#include "media/LyricsEncoding.h"
#include "media/LyricsFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace DararizudHost {

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool usableName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

/// The file's bytes when it is no larger than lyrics may be.
bool readBytes(const std::string& path, std::string& bytes) {
    std::error_code failure;
    const uintmax_t size = fs::file_size(fs::u8path(path), failure);
    if (failure || size > LyricsFile::kLargestBytes) {
        return false;
    }
    std::ifstream file(fs::u8path(path), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

std::vector<std::string> SideLyrics::lyricsFolders() {
    std::vector<std::string> folders;
    const std::string home = environment("HOME");
    const std::string dataHome = environment("XDG_DATA_HOME");
    // The XDG convention: a relative XDG_DATA_HOME is to be ignored.
    if (!dataHome.empty() && fs::u8path(dataHome).is_absolute()) {
        folders.push_back((fs::u8path(dataHome) / "lyrics").u8string());
    } else if (!home.empty()) {
        folders.push_back((fs::u8path(home) / ".local" / "share" / "lyrics").u8string());
    }
    if (!home.empty()) {
        folders.push_back((fs::u8path(home) / ".lyrics").u8string());
    }
    return folders;
}

std::vector<std::string> SideLyrics::candidatesFor(const std::string& audioPath, const std::string& artist,
                                                   const std::string& title) {
    const fs::path audio = fs::u8path(audioPath);
    std::vector<std::string> names = {audio.stem().u8string()};
    if (!artist.empty() && !title.empty()) {
        names.push_back(artist + " - " + title);
        names.push_back(title + " - " + artist);
    }
    names.push_back(title);
    std::vector<fs::path> folders = {audio.parent_path()};
    for (const std::string& folder : lyricsFolders()) {
        folders.push_back(fs::u8path(folder));
    }
    std::vector<std::string> candidates;
    for (const fs::path& folder : folders) {
        for (const std::string& name : names) {
            if (!usableName(name)) {
                continue;
            }
            for (const char* extension : {".lrc", ".LRC", ".txt", ".TXT"}) {
                const std::string candidate = (folder / fs::u8path(name + extension)).u8string();
                bool seen = false;
                for (const std::string& earlier : candidates) {
                    seen = seen || earlier == candidate;
                }
                if (!seen) {
                    candidates.push_back(candidate);
                }
            }
        }
    }
    return candidates;
}

bool SideLyrics::readInto(const std::string& audioPath, MediaTrack& track) {
    for (const std::string& candidate : candidatesFor(audioPath, track.artist, track.title)) {
        std::error_code failure;
        // Only a plain file: a pipe of that name would keep the reader waiting.
        if (!fs::is_regular_file(fs::u8path(candidate), failure)) {
            continue;
        }
        std::string lyrics;
        std::string error;
        if (!LyricsFile::read(candidate, lyrics, error)) {
            // Not UTF-8: text in another encoding is read in it.
            std::string bytes;
            std::string text;
            std::string encoding;
            if (!readBytes(candidate, bytes) || !LyricsEncoding::toUtf8(bytes, text, encoding) ||
                encoding == "UTF-8") {
                track.problems.push_back(error);
                return true;
            }
            std::string joined;
            for (size_t i = 0; i < text.size(); ++i) {
                if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                    joined += text[i];
                }
            }
            // A timed .lrc goes on with its time tags, as LyricsFile::read gives it.
            lyrics = LyricsFile::isLrcPath(candidate) && !TimedLyrics::looksTimed(joined)
                         ? LyricsFile::textOfLrc(joined)
                         : joined;
        }
        // LyricsFile turns CR LF into LF; a lone CR ends a line too.
        for (char& c : lyrics) {
            if (c == '\r') {
                c = '\n';
            }
        }
        if (lyrics.find_first_not_of(" \t\n") != std::string::npos) {
            track.lyrics = lyrics;
            track.lyricsSource = fs::u8path(candidate).filename().u8string();
        }
        return true;
    }
    return false;
}

} // namespace DararizudHost
