// Linux: the fake plug-in's lyrics from its host's MPRIS player, read synchronously over a private
// connection that ends with the call.
#include "FakeLyrics.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// Finds, among the MPRIS names on the session bus, the one owned by this very process, and reads
// the lyrics out of its Metadata property. The bus lists the names and tells the process behind
// each, then the matching player is asked directly. Each request goes through one helper that
// blocks for at most this many milliseconds, so a read with several players can take a multiple of
// it.
constexpr int kTimeoutMS = 2000;

// Takes over the floating parameters. The caller owns the reply and must unref it; on failure the
// result is null and problem holds the method and the reason.
GVariant* call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType, std::string& problem) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, destination, path, interface, method, parameters, G_VARIANT_TYPE(replyType),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMS, nullptr, &error);
    if (reply == nullptr) {
        problem = std::string(method) + ": " + error->message;
        g_error_free(error);
    }
    return reply;
}

} // namespace

bool FakeLyrics::read(std::string& lyrics, std::string& problem) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        problem = "no session bus";
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        problem = std::string("cannot connect: ") + error->message;
        g_error_free(error);
        return false;
    }
    const char* bus = "org.freedesktop.DBus";
    std::vector<std::string> players;
    if (GVariant* names =
            call(connection, bus, "/org/freedesktop/DBus", bus, "ListNames", nullptr, "(as)", problem)) {
        GVariantIter* iterator = nullptr;
        const gchar* name = nullptr;
        g_variant_get(names, "(as)", &iterator);
        // "&s" lends a pointer into names, so each match is copied before names is released.
        while (g_variant_iter_next(iterator, "&s", &name)) {
            if (g_str_has_prefix(name, "org.mpris.MediaPlayer2.")) {
                players.emplace_back(name);
            }
        }
        g_variant_iter_free(iterator);
        g_variant_unref(names);
    }
    std::string own;
    for (const std::string& player : players) {
        GVariant* process = call(connection, bus, "/org/freedesktop/DBus", bus, "GetConnectionUnixProcessID",
                                 g_variant_new("(s)", player.c_str()), "(u)", problem);
        // Stays 0 when the call fails, as when a player left after the listing; 0 matches no
        // process, so the search goes on.
        guint32 id = 0;
        if (process != nullptr) {
            g_variant_get(process, "(u)", &id);
            g_variant_unref(process);
        }
        if (id == static_cast<guint32>(getpid())) {
            own = player;
            break;
        }
    }
    bool found = false;
    if (own.empty()) {
        problem = "no player of this process on the bus";
    } else if (GVariant* reply =
                   call(connection, own.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                        "Get", g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "Metadata"), "(v)",
                        problem)) {
        GVariant* metadata = nullptr;
        g_variant_get(reply, "(v)", &metadata);
        const gchar* text = nullptr;
        // Metadata without the key, or with a value that is not a string, gives empty lyrics and
        // still counts as a successful read. The text belongs to metadata, so it is copied before
        // the unref.
        lyrics = g_variant_lookup(metadata, "xesam:asText", "&s", &text) ? text : "";
        found = true;
        g_variant_unref(metadata);
        g_variant_unref(reply);
    }
    g_object_unref(connection);
    return found;
}
