/*
 * Serves a small D-Bus interface from its own thread and keeps a record of the calls it gets. The
 * constructor starts the thread and blocks until serve() reports through a promise, where an empty
 * string means success and other text is the reason for failure. The handler runs on the service's
 * thread while tests read from theirs, so the call list and the set of held cookies are shared
 * under one mutex. The destructor quits the loop and joins the thread before it frees what the
 * thread uses.
 */
#include "FakeScreenSaver.h"

#include <gio/gio.h>

#include <cstdlib>
#include <future>
#include <set>

namespace DararizudHost {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
</node>)";

} // namespace

struct FakeScreenSaver::Native {
    std::string objectPath;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    std::thread thread;
    mutable std::mutex lock;
    std::vector<std::string> calls;
    std::set<guint32> held;
    // Incremented before use, so the first cookie handed out is 42.
    guint32 nextCookie = 41;

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Native*>(data);
        const std::lock_guard<std::mutex> guard(self->lock);
        if (g_strcmp0(method, "Inhibit") == 0) {
            const gchar* application = nullptr;
            const gchar* reason = nullptr;
            // "&s" borrows the strings from parameters, so they are copied into the record while
            // the call is being handled.
            g_variant_get(parameters, "(&s&s)", &application, &reason);
            const guint32 cookie = ++self->nextCookie;
            self->held.insert(cookie);
            self->calls.push_back(std::string("Inhibit ") + application + " " + reason + " -> " +
                                  std::to_string(cookie));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
        } else {
            guint32 cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            // Erasing a cookie that is unknown or already released changes nothing in held, yet
            // the call is still recorded.
            self->held.erase(cookie);
            self->calls.push_back("UnInhibit " + std::to_string(cookie));
            // UnInhibit has no output, but the caller still waits for a reply, so an empty one is
            // sent.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // On the service's thread: connects, registers and owns the name, then serves.
    void serve(std::promise<std::string>& started) {
        // Must precede the registration: GDBus delivers an object's method calls on the context
        // that is the thread's default when it is registered.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address == nullptr || address[0] == '\0') {
            started.set_value("no session bus (DBUS_SESSION_BUS_ADDRESS)");
            g_main_context_pop_thread_default(context);
            return;
        }
        connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        // Without a connection the XML is not parsed, so one check of node covers both failures
        // and error still holds the first one's reason.
        GDBusNodeInfo* node = connection ? g_dbus_node_info_new_for_xml(kIntrospection, &error) : nullptr;
        if (node == nullptr) {
            started.set_value(error ? error->message : "cannot connect");
            g_clear_error(&error);
            g_main_context_pop_thread_default(context);
            return;
        }
        static const GDBusInterfaceVTable table = {&Native::call, nullptr, nullptr, {}};
        // Registered before the name is requested, so a client that sees the name can already
        // reach the object.
        g_dbus_connection_register_object(connection, objectPath.c_str(), node->interfaces[0], &table, this,
                                          nullptr, &error);
        // The registration holds its own reference to the interface description.
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        guint32 answer = 0;
        if (reply != nullptr) {
            g_variant_get(reply, "(u)", &answer);
            g_variant_unref(reply);
        }
        // 1 means this connection is now the name's primary owner. When another has it the call
        // itself succeeds, so error is null and the fixed text is used.
        if (answer != 1) {
            started.set_value(error ? error->message : "the name is taken");
            g_clear_error(&error);
            g_main_context_pop_thread_default(context);
            return;
        }
        started.set_value(std::string());
        g_main_loop_run(loop);
        // Closing makes the bus release the name now, without waiting for the last reference to
        // the connection.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_main_context_pop_thread_default(context);
    }
};

// The context and the loop exist before the thread starts, since serve() uses both.
FakeScreenSaver::FakeScreenSaver(const std::string& objectPath) : native(new Native) {
    native->objectPath = objectPath;
    native->context = g_main_context_new();
    native->loop = g_main_loop_new(native->context, FALSE);
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    native->thread = std::thread([this, &started] { native->serve(started); });
    // Blocks until the name is owned or the attempt has failed, so a test can send calls as soon
    // as the constructor returns.
    why = result.get();
    serving = why.empty();
}

FakeScreenSaver::~FakeScreenSaver() {
    // Queued on the service's context, so it quits even if its loop has not started yet.
    g_main_context_invoke(
        native->context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        native->loop);
    // The join has to come before the clean-up below, as the thread uses the connection, loop and
    // context until it ends. When serving failed, the thread has already returned and the queued
    // quit is simply dropped with the context.
    if (native->thread.joinable()) {
        native->thread.join();
    }
    if (native->connection != nullptr) {
        g_object_unref(native->connection);
    }
    g_main_loop_unref(native->loop);
    g_main_context_unref(native->context);
    delete native;
}

std::vector<std::string> FakeScreenSaver::calls() const {
    const std::lock_guard<std::mutex> guard(native->lock);
    // Returns a copy made under the lock, so the caller can go through it while further calls
    // arrive.
    return native->calls;
}

int FakeScreenSaver::held() const {
    const std::lock_guard<std::mutex> guard(native->lock);
    return int(native->held.size());
}

} // namespace DararizudHost
