/*
 * Finds the session bus through DBUS_SESSION_BUS_ADDRESS or, when that is unset or empty, through
 * an existing socket named "bus" in XDG_RUNTIME_DIR.
 */
#include "follow/linux/SessionBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace DararizudHost {

std::string sessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') {
        return address;
    }
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeFolder == nullptr || runtimeFolder[0] == '\0') {
        return std::string();
    }
    const std::string socketPath = std::string(runtimeFolder) + "/bus";
    struct stat info {};
    if (stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return std::string();
    }
    // Characters such as "," and ";" separate parts of a bus address, so they must be escaped
    // within the path.
    gchar* escaped = g_dbus_address_escape_value(socketPath.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

} // namespace DararizudHost
