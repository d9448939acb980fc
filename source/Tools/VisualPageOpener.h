#pragma once

#include <string>

namespace Vavavo {

/// Opens a web page in the user's browser. One implementation per platform: Windows ShellExecuteW
/// with the address as wide text; Linux the desktop's default handler for the address (GIO), never
/// through a shell. The caller has checked that the address is http or https.
class VisualPageOpener {
public:
    using Recorder = void (*)(const std::string& url);

    /// Hands the address to the system, or to the recorder when one is set; returns at once.
    static void open(const std::string& url);

    /// Tests replace the system's opener with a recorder (null restores it).
    static void setRecorder(Recorder recorder);

private:
    static void openWithSystem(const std::string& url);
};

} // namespace Vavavo
