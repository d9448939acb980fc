#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace DararizudHost {

/// Keeps the screen from blanking while a show plays in view: on Linux through the session's
/// org.freedesktop.ScreenSaver service (Inhibit and UnInhibit on the session bus), on Windows with
/// the thread's execution state. Without a bus or the service the show goes on after one line on
/// the diagnostics stream. Host thread.
class ScreenSaverInhibitor {
public:
    /// applicationName and reason are what the session shows of the inhibition.
    ScreenSaverInhibitor(std::string applicationName, std::string reason, std::FILE* diagnostics);
    ~ScreenSaverInhibitor(); // releases
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    /// Asks the session to keep the screen on (nothing when it already does).
    void inhibit();
    /// Lets the screen blank again (nothing when it was not held).
    void release();
    bool isInhibiting() const { return inhibiting; }

private:
    struct Native;

    std::string applicationName;
    std::string reason;
    std::FILE* diagnostics;
    bool inhibiting = false;
    bool unavailable = false; // said once; no more tries
    std::unique_ptr<Native> native;
};

} // namespace DararizudHost
