#pragma once

#include <string>

namespace Vavavo {

struct VisualSettingsState;

/// The platform's settings window, "Visualizer Options". Windows: a modeless property sheet on the
/// host's thread. Linux: a program of ours beside the plug-in, which receives the state and sends
/// back each change as a line, so that its toolkit never meets the host's in one process. Either way
/// every change reaches VisualSettingsController on the host's thread. Host thread only.
class VisualSettingsSheet {
public:
    /// Opens the sheet on the state's page, in front of hostWindow (the host's window, or null); an
    /// open sheet is brought to the front instead. False, with a log line, when it cannot be opened.
    static bool open(const VisualSettingsState& state, void* hostWindow);
    static bool isOpen();
    /// Applies the changes the sheet has made since the last call; never waits (Linux: reads what the
    /// settings program has sent; Windows: nothing, the sheet applies its changes itself).
    static void poll();
    /// Closes an open sheet.
    static void dispose();

    /// The settings program to start instead of the one beside the plug-in (Linux), for tests; empty
    /// restores it.
    static void setProgramForTesting(const std::string& path);
};

} // namespace Vavavo
