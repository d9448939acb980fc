#pragma once

#include "shows/ShowPlan.h"

#include <cstdio>
#include <string>
#include <vector>

namespace DararizudHost {

/// The shows the host plays: the built-in demo, and the audio files a listener names.
class ShowPlanMaker {
public:
    /// A track whose length its file does not tell plays this long.
    static constexpr uint32_t kUnknownLengthInMS = 30000;

    /// The built-in demo: its tracks, a pause in the first, a seek in the second and a change to
    /// the next track before the third has ended. False with the reason when it cannot be made.
    static bool demo(ShowPlan& plan, std::string& error);

    /// The files' tracks in the given order, without steps. A file that cannot be read is left out;
    /// it and every problem of the others get one line on diagnostics. allRead tells whether
    /// anything went wrong.
    static ShowPlan fromFiles(const std::vector<std::string>& paths, std::FILE* diagnostics, bool& allRead);
};

} // namespace DararizudHost
