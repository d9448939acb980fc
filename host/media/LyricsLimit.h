#pragma once

#include <cstddef>
#include <string>

namespace DararizudHost {

/// The most lyrics the host takes from anywhere (tags, a player on the bus, a script): as much as a
/// lyrics file may hold. More is a wrong field rather than lyrics, and would be copied into every
/// track, message and published metadata that carries them.
class LyricsLimit {
public:
    static constexpr size_t kLargestBytes = 1024 * 1024;

    /// Cuts UTF-8 lyrics longer than the limit after the last line within it (or, in one endless
    /// line, after the last whole character). True when it cut.
    static bool cap(std::string& lyrics);

    /// The line that tells of a cut: "WHO is longer than 1 MiB; the rest is left out", WHO naming
    /// where the lyrics came from ("song.mp3: the lyrics tag").
    static std::string cutLine(const std::string& who);
};

} // namespace DararizudHost
