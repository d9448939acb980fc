// Windows: this build has no encoding detector; text that is neither UTF-8 nor UTF-16 with a byte
// order mark is not taken.
#include "media/LyricsEncoding.h"

namespace DararizudHost {

bool LyricsEncoding::guessed(const std::string&, std::string&, std::string&) {
    return false;
}

} // namespace DararizudHost
