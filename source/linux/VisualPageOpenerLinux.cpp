// Linux page opener: the desktop's default handler for the address, through GIO (which starts the
// browser itself, with the address as one argument and no shell in between). Does not wait for the
// browser; a failure to find or start one is logged.
#include "Tools/VisualPageOpener.h"

#include "Tools/VisualErrorHandling.h"

#include <gio/gio.h>

namespace Vavavo {

void VisualPageOpener::openWithSystem(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        VisualErrorHandling::writeLogFormat("Err: Unable to open %s: %s in file: %s (line: %d) [%s])",
                                            url.c_str(), error != nullptr ? error->message : "unknown error",
                                            "..\\..\\source\\linux\\VisualPageOpenerLinux", __LINE__,
                                            "Vavavo::VisualPageOpener::openWithSystem");
        if (error != nullptr) {
            g_error_free(error);
        }
    }
}

} // namespace Vavavo
