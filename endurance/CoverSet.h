#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudEndurance {

/// The covers of an endurance show: pictures from the host's cover painter in every format a player
/// hands over (JPEG, PNG, GIF, BMP, WebP) and sizes from 64 to 3000 pixels, written once into a folder.
class CoverSet {
public:
    struct Cover {
        std::string path;
        std::string format; // the script's format argument: a four-character code in quotes, or 0
        uint32_t size = 0;
    };

    /// Paints and writes the covers into folder; false with the reason in error.
    bool make(const std::string& folder, std::string& error);

    const std::vector<Cover>& covers() const { return list; }

private:
    std::vector<Cover> list;
};

} // namespace DararizudEndurance
