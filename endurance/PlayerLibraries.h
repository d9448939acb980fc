#pragma once

#include <string>

namespace DararizudEndurance {

/// System libraries a media player has loaded for its own use before any plug-in comes, which the
/// plug-in therefore never loads or unloads itself. Windows: the common dialogs (a player's open and
/// save dialogs; Wine's comdlg32 leaves a mutex handle behind each time it is unloaded). Linux: none.
class PlayerLibraries {
public:
    /// Loads them for the rest of the process; returns their names ("" when there are none).
    static std::string keepLoaded();
};

} // namespace DararizudEndurance
