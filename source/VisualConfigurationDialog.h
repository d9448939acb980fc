#pragma once

namespace Vavavo {

/// The entry through which the host's configure message opens the settings sheet. The sheet is
/// not built yet: until it is, show() opens nothing.
class VisualConfigurationDialog {
public:
    static void show();
    static void dispose();
};

} // namespace Vavavo
