// Linux lyrics: the host's MPRIS player on the D-Bus session bus. The reader looks for the
// org.mpris.MediaPlayer2.* name owned by this very process (the host the plug-in lives in) and
// takes xesam:asText of the player's Metadata. It never starts a bus, never reads other players,
// and gives up after kTimeoutInMS; any failure leaves the text empty.
#include "Tools/VisualLyricsReader.h"

#include "Tools/VisualErrorHandling.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualLyricsReader";
constexpr const char* kFunctionName = "Vavavo::VisualLyricsReader::readLyricsOfCurrentTrack";

// Below the threading manager's wait on dispose (1999 ms), so that a reader stuck on a silent bus
// is still collected rather than abandoned.
constexpr guint kTimeoutInMS = 1500;

constexpr const char* kPlayerNamePrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kLyricsKey = "xesam:asText";

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

/// The session bus's address, without ever launching a bus: GLib's own lookup falls back to
/// spawning dbus-launch, which has no place inside a host's process.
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
    gchar* escaped = g_dbus_address_escape_value(socketPath.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

void noteCompletion(GObject*, GAsyncResult* result, gpointer completion) {
    *static_cast<GAsyncResult**>(completion) = static_cast<GAsyncResult*>((g_object_ref)(result));
}

gboolean cancelAtDeadline(gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

/// One read over a private connection with a main context of its own, so that nothing of it
/// outlives the call: no shared connection (which would end the host's process when the bus goes
/// away, and whose callbacks could reach this library after it was unloaded), no pending source.
/// GLib itself stays loaded for good (its libraries are marked not to be unloaded), so its own
/// worker thread never runs in unmapped code.
class MprisQuery {
public:
    MprisQuery() : context(g_main_context_new()), cancellable(g_cancellable_new()) {
        g_main_context_push_thread_default(context);
        deadline = g_timeout_source_new(kTimeoutInMS);
        g_source_set_callback(deadline, cancelAtDeadline, cancellable, nullptr);
        g_source_attach(deadline, context);
    }

    ~MprisQuery() {
        if (connection != nullptr) {
            // The last reference: the connection stops its worker and closes the socket without
            // scheduling anything on this context.
            g_object_unref(connection);
        }
        g_source_destroy(deadline);
        g_source_unref(deadline);
        g_main_context_pop_thread_default(context);
        g_object_unref(cancellable);
        g_main_context_unref(context);
    }

    MprisQuery(const MprisQuery&) = delete;
    MprisQuery& operator=(const MprisQuery&) = delete;

    /// False without a reachable bus; a bus that does not answer in time is reported.
    bool connect(const std::string& address) {
        GAsyncResult* result = nullptr;
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, noteCompletion, &result);
        wait(result);
        GError* error = nullptr;
        connection = g_dbus_connection_new_for_address_finish(result, &error);
        g_object_unref(result);
        if (connection == nullptr) {
            // A bus that is gone is as normal as none at all; one that hangs is not.
            if (timedOut()) {
                report("the session bus", error);
            }
            g_error_free(error);
            return false;
        }
        return true;
    }

    /// The name of this process's MPRIS player, or "" when it has none.
    std::string findOwnPlayer() {
        GError* error = nullptr;
        GVariant* names = call(kBusName, kBusPath, kBusName, "ListNames", nullptr, &error);
        if (names == nullptr) {
            report("the session bus", error);
            g_error_free(error);
            return std::string();
        }
        std::vector<std::string> players;
        if (hasType(names, "(as)")) {
            GVariantIter* iterator = nullptr;
            const gchar* name = nullptr;
            g_variant_get(names, "(as)", &iterator);
            while (g_variant_iter_next(iterator, "&s", &name)) {
                if (g_str_has_prefix(name, kPlayerNamePrefix)) {
                    players.emplace_back(name);
                }
            }
            g_variant_iter_free(iterator);
        }
        g_variant_unref(names);

        const guint32 ownId = static_cast<guint32>(getpid());
        for (const std::string& player : players) {
            GVariant* process = call(kBusName, kBusPath, kBusName, "GetConnectionUnixProcessID",
                                     g_variant_new("(s)", player.c_str()), &error);
            if (process == nullptr) {
                // Players come and go between the list and the question; only silence matters.
                if (timedOut()) {
                    report(player.c_str(), error);
                    g_error_free(error);
                    return std::string();
                }
                g_clear_error(&error);
                continue;
            }
            guint32 processId = 0;
            if (hasType(process, "(u)")) {
                g_variant_get(process, "(u)", &processId);
            }
            g_variant_unref(process);
            if (processId == ownId) {
                return player;
            }
        }
        return std::string();
    }

    /// xesam:asText of the player's Metadata; "" when the track has none or the player fails.
    std::string readLyrics(const std::string& player) {
        GError* error = nullptr;
        GVariant* reply = call(player.c_str(), kPlayerPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kPlayerInterface, "Metadata"), &error);
        if (reply == nullptr) {
            report(player.c_str(), error);
            g_error_free(error);
            return std::string();
        }
        std::string lyrics;
        GVariant* metadata = nullptr;
        if (hasType(reply, "(v)")) {
            g_variant_get(reply, "(v)", &metadata);
        }
        if (metadata == nullptr || !hasType(metadata, "a{sv}")) {
            reportProblem(player.c_str(), "Metadata is not a dictionary (a{sv})");
        } else if (GVariant* text = g_variant_lookup_value(metadata, kLyricsKey, nullptr)) {
            if (hasType(text, "s")) {
                gsize length = 0;
                const gchar* characters = g_variant_get_string(text, &length);
                lyrics.assign(characters, length);
            } else {
                const std::string problem =
                    std::string(kLyricsKey) + " is of type " + g_variant_get_type_string(text) + ", not s";
                reportProblem(player.c_str(), problem.c_str());
            }
            g_variant_unref(text);
        }
        if (metadata != nullptr) {
            g_variant_unref(metadata);
        }
        g_variant_unref(reply);
        return lyrics;
    }

private:
    static bool hasType(GVariant* value, const char* typeString) {
        return g_strcmp0(g_variant_get_type_string(value), typeString) == 0;
    }

    void wait(GAsyncResult*& result) {
        // The deadline cancels every call, so this loop always ends, and it ends only after the
        // call's callback ran: nothing is left pending on the context.
        while (result == nullptr) {
            g_main_context_iteration(context, TRUE);
        }
    }

    bool timedOut() const { return g_cancellable_is_cancelled(cancellable); }

    GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                   GVariant* parameters, GError** error) {
        GAsyncResult* result = nullptr;
        g_dbus_connection_call(connection, destination, path, interface, method, parameters, nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(kTimeoutInMS), cancellable,
                               noteCompletion, &result);
        wait(result);
        GVariant* reply = g_dbus_connection_call_finish(connection, result, error);
        g_object_unref(result);
        return reply;
    }

    void report(const char* source, const GError* error) {
        if (timedOut()) {
            const std::string problem = "no answer within " + std::to_string(kTimeoutInMS) + " ms";
            reportProblem(source, problem.c_str());
        } else {
            reportProblem(source, error != nullptr ? error->message : "unknown error");
        }
    }

    static void reportProblem(const char* source, const char* problem) {
        VisualErrorHandling::writeLogFormat("Warn: no lyrics from %s: %s in file: %s (line: %d) [%s])",
                                            source, problem, kSourcePath, __LINE__, kFunctionName);
    }

    GMainContext* context;
    GCancellable* cancellable;
    GSource* deadline = nullptr;
    GDBusConnection* connection = nullptr;
};

} // namespace

VisualString VisualLyricsReader::readLyricsOfCurrentTrack() {
    try {
        const std::string address = sessionBusAddress();
        if (address.empty()) {
            return VisualString();
        }
        MprisQuery query;
        if (!query.connect(address)) {
            return VisualString();
        }
        const std::string player = query.findOwnPlayer();
        if (player.empty()) {
            return VisualString();
        }
        const std::string lyrics = query.readLyrics(player);
        return VisualString(lyrics.data(), static_cast<int32_t>(lyrics.size()));
    } catch (...) {
        return VisualString();
    }
}

} // namespace Vavavo
