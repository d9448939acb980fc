// Windows: the thread's execution state keeps the display on while it is set.
#include "follow/ScreenSaverInhibitor.h"

#include <windows.h>

namespace DararizudHost {

struct ScreenSaverInhibitor::Native {};

ScreenSaverInhibitor::ScreenSaverInhibitor(std::string applicationNameIn, std::string reasonIn,
                                           std::FILE* diagnosticsIn)
    : applicationName(std::move(applicationNameIn)), reason(std::move(reasonIn)), diagnostics(diagnosticsIn) {
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

// ES_CONTINUOUS makes the request last until the next such call. The state belongs to the calling
// thread, so release() has to run on the same one.
void ScreenSaverInhibitor::inhibit() {
    if (inhibiting || unavailable) {
        return;
    }
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED) == 0) {
        // Remembers the failure, so later calls neither try again nor repeat the message.
        unavailable = true;
        std::fprintf(diagnostics, "dararizud-host: cannot keep the screen on (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return;
    }
    inhibiting = true;
}

void ScreenSaverInhibitor::release() {
    if (!inhibiting) {
        return;
    }
    inhibiting = false;
    // ES_CONTINUOUS alone drops the display requirement, and the usual idle timers apply again.
    SetThreadExecutionState(ES_CONTINUOUS);
}

} // namespace DararizudHost
