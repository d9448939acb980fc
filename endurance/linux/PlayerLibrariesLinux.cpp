// Linux: the plug-in's libraries are loaded with it; nothing to keep.
#include "PlayerLibraries.h"

namespace DararizudEndurance {

std::string PlayerLibraries::keepLoaded() {
    return "";
}

} // namespace DararizudEndurance
