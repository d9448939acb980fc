#include "media/LyricsLimit.h"

namespace DararizudHost {

bool LyricsLimit::cap(std::string& lyrics) {
    if (lyrics.size() <= kLargestBytes) {
        return false;
    }
    size_t end = lyrics.rfind('\n', kLargestBytes - 1);
    if (end == std::string::npos) {
        // No line end: never inside a character (continuation bytes are 10xxxxxx).
        end = kLargestBytes;
        while (end > 0 && (static_cast<unsigned char>(lyrics[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    lyrics.resize(end);
    return true;
}

std::string LyricsLimit::cutLine(const std::string& who) {
    return who + " is longer than 1 MiB; the rest is left out";
}

} // namespace DararizudHost
