// Linux page opener: xdg-open, the desktop's own opener, with the address as its one argument and no
// shell in between. The host's thread waits neither for it nor for the browser: GLib starts it
// through an intermediate child that ends at once, so nothing is left to reap. Without a session bus
// the desktop's tools would start one of their own (dbus-launch --autolaunch), which outlives the
// page: the opener is told there is no bus. A failure to start the opener is logged, with the address
// cut short and cleaned as every outside text in a log line is.
#include "Tools/VisualPageOpener.h"

#include "Tools/VisualErrorHandling.h"

#include <glib.h>

namespace Vavavo {

void VisualPageOpener::openWithSystem(const std::string& url) {
    gchar** environment = g_get_environ();
    const gchar* bus = g_environ_getenv(environment, "DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        environment = g_environ_setenv(environment, "DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
    }
    std::string program = "xdg-open";
    std::string address = url;
    gchar* arguments[] = {program.data(), address.data(), nullptr};
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, arguments, environment, flags, nullptr, nullptr, nullptr, &error)) {
        VisualErrorHandling::writeLogFormat("Err: Unable to open \"%s\": %s in file: %s (line: %d) [%s])",
                                            VisualErrorHandling::excerpt(url).c_str(),
                                            error != nullptr ? error->message : "unknown error",
                                            "..\\..\\source\\linux\\VisualPageOpenerLinux", __LINE__,
                                            "Vavavo::VisualPageOpener::openWithSystem");
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    g_strfreev(environment);
}

} // namespace Vavavo
