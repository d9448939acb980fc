#pragma once

#include "VisualSettingsChange.h"
#include "VisualSettingsState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vavavo {

/// What the settings sheet's controls show and what each of them does, for both platforms' sheets.
/// Host thread: the render pass runs there too, so a change needs no further locking.
class VisualSettingsController {
public:
    /// The stored page, or 0 for a value outside the pages (a hand-edited file).
    static int32_t getStoredPage();

    /// The installed face a face name resolves to where the show draws text; "" when unknown.
    using FaceResolver = std::function<std::string(const std::string& faceName)>;

    /// From the current preferences and the installed font families (already sorted). A stored face
    /// that is not installed is shown with what resolveFace says the show draws instead.
    static VisualSettingsState readState(const std::vector<std::string>& fontNames,
                                         const FaceResolver& resolveFace = FaceResolver());

    /// Does what the control does: sets the preference, saves the preferences file and posts the
    /// notification the actors pick up in the next render pass. A page is stored only when it differs
    /// from the stored one. An invalid change is refused with a log line and changes nothing.
    static bool apply(const VisualSettingsChange& change);

    /// The sheet's one status line: empty while the preferences are saved; else that they could not be
    /// saved and why. The show takes every change all the same, and the next save that can writes it.
    /// One line of printable text (control characters of a file name shown as '?').
    static std::string getSaveStatus();
};

} // namespace Vavavo
