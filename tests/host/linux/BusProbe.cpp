/*
 * Talks to a player over D-Bus through GDBus and turns replies, errors and signals into strings a
 * test can compare. The constructor connects, subscribes and makes one round trip to the bus.
 * Method calls block until their reply or a timeout of 10 s, while signals queue on a main context
 * of the object's own and reach the received list when signals() iterates it. No thread runs that
 * context in the background, so the list needs no lock. The calls need a connection: isConnected()
 * has to be true before them.
 */
#include "BusProbe.h"

#include <gio/gio.h>

#include <cstdlib>

namespace {

constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";

// g_variant_print hands over a string the caller must free, so it is copied first. With types a
// uint32 of 42 prints as "uint32 42", without them as "42".
std::string printed(GVariant* value, bool withTypes) {
    gchar* text = g_variant_print(value, withTypes);
    std::string result = text;
    g_free(text);
    return result;
}

// Takes over the error, which must not be null: the message is copied, then the error freed, so
// the caller must not touch it again.
std::string failureText(GError* error) {
    std::string text = std::string("error: ") + error->message;
    g_error_free(error);
    return text;
}

gboolean noteGuard(gpointer expired) {
    *static_cast<bool*>(expired) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

struct BusProbe::Native {
    GMainContext* context = g_main_context_new();
    GDBusConnection* connection = nullptr;
    guint subscription = 0;
    std::vector<std::string> received;

    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                         GVariant* parameters, gpointer self) {
        // The arguments are a tuple, so a single one prints with a trailing comma, as in "Seeked
        // (int64 5000000,)".
        static_cast<Native*>(self)->received.push_back(std::string(member) + " " + printed(parameters, true));
    }
};

BusProbe::BusProbe() : native(std::make_unique<Native>()) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) {
        problem = "no session bus";
        return;
    }
    // Signals are dispatched on the context that is the thread's default while subscribing.
    g_main_context_push_thread_default(native->context);
    GError* error = nullptr;
    // This makes a new connection each time, unlike g_bus_get_sync, which shares one within the
    // process.
    native->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (native->connection == nullptr) {
        problem = failureText(error);
    } else {
        // The null filters match any sender, interface and member; only the object path narrows
        // the subscription.
        native->subscription = g_dbus_connection_signal_subscribe(
            native->connection, nullptr, nullptr, nullptr, kPlayerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            Native::onSignal, native.get(), nullptr);
        // The bus handles a connection's messages in order: once this answers, the match rule is in
        // place and no signal sent afterwards can be missed.
        GVariant* reply = g_dbus_connection_call_sync(
            native->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    g_main_context_pop_thread_default(native->context);
}

BusProbe::~BusProbe() {
    if (native->connection != nullptr) {
        // Unsubscribing comes first, because the callback's user data is the Native that is about
        // to go; the loop then clears what is still queued on the context.
        g_dbus_connection_signal_unsubscribe(native->connection, native->subscription);
        while (g_main_context_iteration(native->context, FALSE)) {
        }
        g_object_unref(native->connection);
    }
    while (g_main_context_iteration(native->context, FALSE)) {
    }
    g_main_context_unref(native->context);
}

bool BusProbe::isConnected() const {
    return native->connection != nullptr;
}

std::string BusProbe::property(const std::string& busName, const std::string& interfaceName,
                               const std::string& propertyName) {
    GError* error = nullptr;
    // Without auto-start the bus does not launch a player that is absent, so the call fails
    // instead. The reply type is checked by GDBus, so a reply that is not "(v)" arrives as an
    // error and the unpacking below can rely on its shape.
    GVariant* reply = g_dbus_connection_call_sync(
        native->connection, busName.c_str(), kPlayerPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interfaceName.c_str(), propertyName.c_str()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    if (reply == nullptr) {
        return failureText(error);
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text = printed(value, true);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

std::string BusProbe::callError(const std::string& busName, const std::string& interfaceName,
                                const std::string& method, const std::string& arguments) {
    GError* error = nullptr;
    // The text must be a whole tuple, such as "(int64 5,)"; text that does not parse gives "error:
    // ..." and nothing is sent.
    GVariant* parameters = g_variant_parse(nullptr, arguments.c_str(), nullptr, nullptr, &error);
    if (parameters == nullptr) {
        return failureText(error);
    }
    GVariant* reply = g_dbus_connection_call_sync(native->connection, busName.c_str(), kPlayerPath,
                                                  interfaceName.c_str(), method.c_str(), parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    // g_variant_parse returns a full reference, not a floating one, so the call does not consume
    // it and it is released here.
    g_variant_unref(parameters);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return std::string();
    }
    // Only an error that came over the bus has a remote name. Others, such as a local timeout,
    // give null, and failureText then frees the error itself.
    gchar* remote = g_dbus_error_get_remote_error(error);
    std::string name = remote != nullptr ? remote : failureText(error);
    if (remote != nullptr) {
        g_free(remote);
        g_error_free(error);
    }
    return name;
}

bool BusProbe::hasOwner(const std::string& busName) {
    GVariant* reply = g_dbus_connection_call_sync(
        native->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", busName.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, nullptr);
    // A failed call leaves this FALSE, so it reads the same as a name without an owner.
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned != FALSE;
}

std::vector<std::string> BusProbe::signals(size_t count) {
    // A signal that never comes fails the test after the guard instead of hanging it.
    bool expired = false;
    GSource* guard = g_timeout_source_new(10000);
    g_source_set_callback(guard, noteGuard, &expired, nullptr);
    g_source_attach(guard, native->context);
    // Takes in what is already queued without blocking, so signals beyond count are returned too,
    // and a count of 0 does not wait.
    while (g_main_context_iteration(native->context, FALSE)) {
    }
    // Each blocking pass wakes for a signal or for the guard. The list is not cleared between
    // calls, so count includes signals that earlier calls returned.
    while (native->received.size() < count && !expired) {
        g_main_context_iteration(native->context, TRUE);
    }
    // The guard holds a pointer to the local expired, so it must be off the context before this
    // returns.
    g_source_destroy(guard);
    g_source_unref(guard);
    return native->received;
}
