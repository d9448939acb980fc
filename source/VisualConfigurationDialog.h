#pragma once

namespace Vavavo {

/// The entry through which the host's configure message opens the settings, "Visualizer Options",
/// on the stored page with the installed font families listed.
class VisualConfigurationDialog {
public:
    /// Opens the settings, or brings them to the front when they are open.
    static void show();
    /// Applies what the user changed in the settings since the last host message.
    static void poll();
    /// Closes the settings (the host's clean-up).
    static void dispose();
};

} // namespace Vavavo
