#pragma once

namespace Vavavo {

/// The check for a newer version and the pages it announces. The check itself is not built yet:
/// until it is, no version is ever announced and these calls do nothing.
class VisualUpdateManager {
public:
    /// Starts the check at activation, when the preferences allow it.
    static void checkForUpdate();
    static void openInfoPage();
    static void openDownloadPage();
    static void dispose();
};

} // namespace Vavavo
