/*
 * Serves one fixed dictionary over D-Bus from a thread with its own GLib main context. The
 * constructor parses the dictionary, starts the thread and waits until serve has connected,
 * exported the object if asked and claimed the bus name. On success the thread runs its loop and
 * answers property reads; on failure it cleans up and ends. The destructor stops the loop and
 * joins the thread before it frees what the thread was using.
 */
#include "FakeMprisPlayer.h"

#include <gio/gio.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace {

// Metadata is the only property declared, and it is read-only, so getMetadata need not check which
// property is asked for.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2.Player">
    <property name="Metadata" type="a{sv}" access="read"/>
  </interface>
</node>)";

/// Quits from inside the loop, so that a quit asked for before the loop runs is not lost.
gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// GDBus releases the value it gets from here, so each answer needs a reference of its own. Without
// it, the queries would use up the one that Native holds.
GVariant* getMetadata(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                      gpointer metadata) {
    return g_variant_ref(static_cast<GVariant*>(metadata));
}

} // namespace

struct FakeMprisPlayer::Native {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    GVariant* metadata = nullptr;
    guint registration = 0;
    std::thread thread;

    // Runs on the player's thread and returns an empty string on success. What it has set up
    // before a failure stays in the fields for release to undo.
    std::string serve(const std::string& busName, bool exportObject) {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        GError* error = nullptr;
        // A private connection, not the process-wide shared one, so release can close it without
        // cutting off other users of the bus.
        connection = g_dbus_connection_new_for_address_sync(
            address != nullptr ? address : "",
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection == nullptr) {
            return finish(error);
        }
        if (exportObject) {
            introspection = g_dbus_node_info_new_for_xml(kIntrospection, &error);
            if (introspection == nullptr) {
                return finish(error);
            }
            const GDBusInterfaceVTable vtable = {nullptr, getMetadata, nullptr, {nullptr}};
            // The object is registered before the name is requested, so whoever sees the name
            // appear already finds something on the path. Calls are delivered to the context that
            // is the thread's default at this point.
            registration = g_dbus_connection_register_object(connection, "/org/mpris/MediaPlayer2",
                                                             introspection->interfaces[0], &vtable, metadata,
                                                             nullptr, &error);
            if (registration == 0) {
                return finish(error);
            }
        }
        // Flag 4 asks the bus not to queue for a name that has an owner, and reply 1 means that
        // this connection is now the primary owner. Any other reply counts as taken.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", busName.c_str(), 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (reply == nullptr) {
            return finish(error);
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        return result == 1 ? std::string() : "the name " + busName + " is taken";
    }

    // Takes over the error, which must not be null, and copies its text before freeing it.
    std::string finish(GError* error) {
        std::string message = error->message;
        g_error_free(error);
        return message;
    }

    // Each step checks its own field, so this also works after a serve that stopped halfway. The
    // context is run until idle after unregistering and again after closing, so that callbacks
    // still queued there are dispatched before the connection is let go.
    void release() {
        if (registration != 0) {
            g_dbus_connection_unregister_object(connection, registration);
        }
        while (g_main_context_iteration(context, FALSE)) {
        }
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            while (g_main_context_iteration(context, FALSE)) {
            }
            g_object_unref(connection);
        }
        if (introspection != nullptr) {
            g_dbus_node_info_unref(introspection);
        }
    }
};

FakeMprisPlayer::FakeMprisPlayer(const std::string& busName, const std::string& metadata, bool exportObject)
    : native(std::make_unique<Native>()) {
    GError* error = nullptr;
    native->metadata = g_variant_parse(G_VARIANT_TYPE("a{sv}"), metadata.c_str(), nullptr, nullptr, &error);
    if (native->metadata == nullptr) {
        problem = native->finish(error);
        return;
    }
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    // The thread uses a plain pointer; it stays valid because the destructor joins the thread
    // before native is destroyed.
    Native* player = native.get();
    native->thread = std::thread([player, busName, exportObject, promise = std::move(started)]() mutable {
        // Must come before serve, since GDBus picks up the thread's default context when it
        // connects and registers.
        g_main_context_push_thread_default(player->context);
        const std::string failure = player->serve(busName, exportObject);
        promise.set_value(failure);
        if (failure.empty()) {
            g_main_loop_run(player->loop);
        }
        player->release();
        g_main_context_pop_thread_default(player->context);
    });
    // Blocks until serve has finished, so isReady holds its final answer as soon as the
    // constructor returns.
    problem = result.get();
}

FakeMprisPlayer::~FakeMprisPlayer() {
    // There is no thread to join when the metadata did not parse.
    if (native->thread.joinable()) {
        g_main_context_invoke(native->context, quitLoop, native->loop);
        native->thread.join();
    }
    // Released only after the join, because getMetadata reads it on the other thread.
    if (native->metadata != nullptr) {
        g_variant_unref(native->metadata);
    }
    g_main_loop_unref(native->loop);
    g_main_context_unref(native->context);
}
