// Linux: org.freedesktop.ScreenSaver on the session bus, through GDBus on a private connection of
// the inhibitor's own, so that the inhibition also ends when the connection does.
#include "follow/ScreenSaverInhibitor.h"
#include "follow/linux/SessionBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace DararizudHost {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
// Desktops differ in where they put the object; both paths are in use.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// Limits each call, not the whole attempt: with two paths that both time out, inhibit() blocks for
// about 4 s.
constexpr int kTimeoutInMS = 2000;

} // namespace

// Outlives a release(), so a later inhibit() uses the same connection again. path and cookie mean
// something only while inhibiting is true, and belong together: UnInhibit goes to the object that
// gave the cookie.
struct ScreenSaverInhibitor::Native {
    GDBusConnection* connection = nullptr;
    const char* path = nullptr; // the object that answered Inhibit
    guint32 cookie = 0;

    ~Native() {
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }
};

ScreenSaverInhibitor::ScreenSaverInhibitor(std::string applicationNameIn, std::string reasonIn,
                                           std::FILE* diagnosticsIn)
    : applicationName(std::move(applicationNameIn)), reason(std::move(reasonIn)), diagnostics(diagnosticsIn) {
}

// Runs before the members are destroyed, so the connection is still open for UnInhibit.
ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

// Blocks until the service answers or the attempts fail. Any failure sets unavailable, so it is
// reported once and later calls return at once instead of trying and waiting again.
void ScreenSaverInhibitor::inhibit() {
    if (inhibiting || unavailable) {
        return;
    }
    std::string problem;
    if (!native) {
        native = std::make_unique<Native>();
        GError* error = nullptr;
        const std::string address = sessionBusAddress();
        if (!address.empty()) {
            // Opens a new connection rather than GLib's shared one, so closing it affects nobody
            // else. The message bus flag makes GLib do the Hello exchange that a bus expects
            // before other calls.
            native->connection = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        }
        if (address.empty()) {
            problem = "no session bus";
        } else if (native->connection == nullptr) {
            problem = std::string("no session bus (") + (error ? error->message : "unknown error") + ")";
        } else {
            // Losing the bus must not end the whole host.
            g_dbus_connection_set_exit_on_close(native->connection, FALSE);
        }
        g_clear_error(&error);
    }
    if (problem.empty() && native->connection != nullptr) {
        // Takes the first path that answers. An error such as an unknown object leads to the next
        // path, but a missing service ends the loop, since no other path could answer either.
        for (const char* path : kPaths) {
            GError* error = nullptr;
            // The call takes over the floating arguments, so they aren't freed here. A reply of
            // another type than (u) arrives as an error, which makes the g_variant_get below
            // sound.
            GVariant* reply = g_dbus_connection_call_sync(
                native->connection, kService, path, kService, "Inhibit",
                g_variant_new("(ss)", applicationName.c_str(), reason.c_str()), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutInMS, nullptr, &error);
            if (reply != nullptr) {
                g_variant_get(reply, "(u)", &native->cookie);
                g_variant_unref(reply);
                native->path = path;
                inhibiting = true;
                return;
            }
            problem = error ? error->message : "unknown error";
            const bool noService = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                   g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
            g_clear_error(&error);
            if (noService) {
                problem = "no org.freedesktop.ScreenSaver service on the session bus";
                break;
            }
        }
    }
    unavailable = true;
    std::fprintf(diagnostics, "dararizud-host: cannot keep the screen on: %s\n", problem.c_str());
    std::fflush(diagnostics);
}

void ScreenSaverInhibitor::release() {
    if (!inhibiting) {
        return;
    }
    // Cleared before the call, so a failed UnInhibit isn't sent again by the destructor.
    inhibiting = false;
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(native->connection, kService, native->path, kService, "UnInhibit",
                                    g_variant_new("(u)", native->cookie), nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutInMS, nullptr, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        // The session ends the inhibition anyway when our connection closes.
        std::fprintf(diagnostics, "dararizud-host: cannot let the screen blank again: %s\n",
                     error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

} // namespace DararizudHost
