// A media player on the session bus that a test drives line by line, for follow's tests:
//   dararizud_scripted_player IDENTITY
// Commands on standard input, each answered with one line ("ok", "error: ...", or the calls):
//   name BUSNAME     owns one more name (a player may own several, as VLC does)
//   connection BUSNAME  owns one more name on a connection of its own, which serves the same
//                    player and announces with the first one (as VLC 3 does)
//   release BUSNAME  lets one go (of the first connection)
//   set DICT         changes org.mpris.MediaPlayer2.Player properties (an a{sv} in GVariant text
//                    form) and announces exactly those in one PropertiesChanged, on every connection
//   odd DICT         announces those on the other connections only, and changes nothing
//   quiet DICT       changes them without a word (Position; a length corrected in silence)
//   seeked US        announces a jump of the position (Seeked)
//   calls            the methods called since the last "calls", "; "-separated
// It plays until its standard input closes.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// GDBus checks incoming calls against this description before it runs a handler, so unknown
// methods and wrong argument types do not reach callMethod. All properties are read-only, which is
// why serve gives no setter. serve counts on there being exactly two interfaces.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <property name="Identity" type="s" access="read"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/>
    </method>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// The single state behind every connection, handed to the callbacks as their user data. Handlers
// and commands all run from the one main loop, so no lock is needed.
struct Player {
    GDBusConnection* connection = nullptr;
    // Owned here: main closes and releases them at the end.
    std::vector<GDBusConnection*> others; // more connections that serve the same player
    GDBusNodeInfo* node = nullptr;
    GMainLoop* loop = nullptr;
    std::string identity;
    // Read by getProperty and written by change and "seeked", so a client gets the same values on
    // whichever connection it asks.
    GVariantDict* properties = nullptr; // the Player interface's
    std::string calls;
};

// Answers a client's Get and GetAll. The returned reference passes to GDBus, which releases it.
GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                      const gchar* name, GError** error, gpointer data) {
    Player* player = static_cast<Player*>(data);
    if (std::string(interfaceName) == "org.mpris.MediaPlayer2") {
        if (std::string(name) == "Identity") {
            return g_variant_new_string(player->identity.c_str());
        }
        // CanQuit, CanRaise and HasTrackList, the other properties of this interface.
        return g_variant_new_boolean(FALSE);
    }
    GVariant* value = g_variant_dict_lookup_value(player->properties, name, nullptr);
    if (value == nullptr) {
        // GDBus expects an error to be set whenever null is returned.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no %s", name);
    }
    return value;
}

// Only notes the call and replies with success: a Play leaves PlaybackStatus as it is until the
// test sends a "set". Of the arguments only Seek's offset is kept, so a SetPosition shows up by
// name alone.
void callMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    Player* player = static_cast<Player*>(data);
    std::string call = method;
    if (std::string(method) == "Seek") {
        gint64 offset = 0;
        g_variant_get(parameters, "(x)", &offset);
        call += " " + std::to_string(offset);
    }
    // A PlayPause and then a Seek by 10 s give "PlayPause; Seek 10000000".
    player->calls += (player->calls.empty() ? "" : "; ") + call;
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void answer(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Standard output is a pipe under the test and so fully buffered. Without the flush the test
    // would wait for a line that is still in this process.
    std::fflush(stdout);
}

// Frees the error, so the caller must not use it again; the message is copied first.
std::string failure(GError* error) {
    std::string message = std::string("error: ") + error->message;
    g_error_free(error);
    return message;
}

GDBusConnection* connectToBus(std::string& problem) {
    GError* error = nullptr;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // Opens a new connection at each call, where g_bus_get_sync would hand out the shared one. The
    // "connection" command depends on this to appear on the bus as a separate client.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address != nullptr ? address : "",
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        problem = failure(error);
    }
    return connection;
}

/// Serves the player's two interfaces on the connection; "" when it does.
std::string serve(Player& player, GDBusConnection* connection) {
    static const GDBusInterfaceVTable vtable = {callMethod, getProperty, nullptr, {nullptr}};
    // Both interfaces sit on the same object path, each with a registration of its own; an id of 0
    // means that it failed.
    for (int i = 0; i < 2; ++i) {
        GError* error = nullptr;
        if (g_dbus_connection_register_object(connection, kPath, player.node->interfaces[i], &vtable, &player,
                                              nullptr, &error) == 0) {
            return failure(error);
        }
    }
    return std::string();
}

// Asks the bus daemon to give or take a name and waits for the reply. The two methods differ in
// signature: RequestName also takes flags, and 4 means not to queue for a name that has another
// owner.
std::string nameCall(GDBusConnection* connection, const char* method, const std::string& busName) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        std::string(method) == "RequestName" ? g_variant_new("(su)", busName.c_str(), 4u)
                                             : g_variant_new("(s)", busName.c_str()),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        return failure(error);
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // 1 is success for both methods: primary owner for RequestName, released for ReleaseName. A
    // name already taken by another connection answers "error: 3".
    return result == 1 ? "ok" : "error: " + std::to_string(result);
}

// The caller must hold a real reference to the changes, not a floating one: the message then adds
// its own, and the same value can go out on several connections.
void emitChanges(GDBusConnection* connection, GVariant* changes) {
    g_dbus_connection_emit_signal(
        connection, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(s@a{sv}@as)", kPlayerInterface, changes, g_variant_new_strv(nullptr, 0)), nullptr);
    // Sends the signal out before the command is answered, so "ok" means that it has left this
    // process.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

/// Stores the changes (store) and announces them on the first connection (first) and the others.
std::string change(Player& player, const std::string& text, bool store, bool first, bool others) {
    GError* error = nullptr;
    // The type is given so that an empty dictionary parses too. A text that does not parse is
    // answered with the parser's message, and nothing is stored or announced.
    GVariant* changes = g_variant_parse(G_VARIANT_TYPE("a{sv}"), text.c_str(), nullptr, nullptr, &error);
    if (changes == nullptr) {
        return failure(error);
    }
    g_variant_ref_sink(changes);
    if (store) {
        GVariantIter iter;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, changes);
        // The & borrows the key from the dictionary, so it is not freed; the value is a new
        // reference and has to be released in each round.
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            g_variant_dict_insert_value(player.properties, key, value);
            g_variant_unref(value);
        }
    }
    if (first) {
        emitChanges(player.connection, changes);
    }
    for (GDBusConnection* other : player.others) {
        if (others) {
            emitChanges(other, changes);
        }
    }
    g_variant_unref(changes);
    return "ok";
}

std::string perform(Player& player, const std::string& line) {
    // Splits at the first space only, as a dictionary has spaces of its own. Without a space, as
    // in "calls", the position is npos and the word is the whole line.
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "name") {
        return nameCall(player.connection, "RequestName", rest);
    }
    if (word == "connection") {
        std::string problem;
        GDBusConnection* other = connectToBus(problem);
        if (other == nullptr) {
            return problem;
        }
        // Kept before serve and the name request, either of which may fail, so main closes the
        // connection in any case.
        player.others.push_back(other);
        problem = serve(player, other);
        return problem.empty() ? nameCall(other, "RequestName", rest) : problem;
    }
    if (word == "release") {
        return nameCall(player.connection, "ReleaseName", rest);
    }
    if (word == "set") {
        // The three flags are store, first and others. "set" does all of them, "quiet" only
        // stores, and "odd" only announces on the other connections, so reading the property back
        // still gives the old value.
        return change(player, rest, true, true, true);
    }
    if (word == "quiet") {
        return change(player, rest, true, false, false);
    }
    if (word == "odd") {
        return change(player, rest, false, false, true);
    }
    if (word == "seeked") {
        const gint64 position = g_ascii_strtoll(rest.c_str(), nullptr, 10);
        // Stored as well as announced, so a client that asks for Position after the signal reads
        // the same number. Only the first connection sends Seeked.
        g_variant_dict_insert_value(player.properties, "Position", g_variant_new_int64(position));
        g_dbus_connection_emit_signal(player.connection, nullptr, kPath, kPlayerInterface, "Seeked",
                                      g_variant_new("(x)", position), nullptr);
        g_dbus_connection_flush_sync(player.connection, nullptr, nullptr);
        return "ok";
    }
    if (word == "calls") {
        std::string calls = player.calls;
        // Emptied once copied, so a call is reported once and the next answer starts afresh.
        player.calls.clear();
        return "calls: " + calls;
    }
    return "error: unknown command " + word;
}

// Runs from the main loop for each line of input and answers before it returns. D-Bus calls from
// clients are handled between commands, not during one.
gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
    Player* player = static_cast<Player*>(data);
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    // End of input counts as the order to quit. The watch is removed and the loop stopped, and
    // main goes on to its cleanup.
    if (status != G_IO_STATUS_NORMAL) {
        g_free(text);
        g_main_loop_quit(player->loop);
        return G_SOURCE_REMOVE;
    }
    std::string line(text, length);
    g_free(text);
    // The text read includes its line end, which would otherwise become part of the bus name or
    // dictionary.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    answer(perform(*player, line));
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IDENTITY\n", argv[0]);
        return 2;
    }
    Player player;
    player.identity = argv[1];
    player.properties = g_variant_dict_new(nullptr);
    g_variant_dict_insert_value(player.properties, "PlaybackStatus", g_variant_new_string("Stopped"));
    // A null builder makes an empty dictionary: no track yet.
    g_variant_dict_insert_value(player.properties, "Metadata", g_variant_new("a{sv}", nullptr));
    g_variant_dict_insert_value(player.properties, "Position", g_variant_new_int64(0));
    // All on from the start, so a client that looks at these flags first is free to call the
    // methods. A test can turn one off with "set".
    for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"}) {
        g_variant_dict_insert_value(player.properties, can, g_variant_new_boolean(TRUE));
    }
    GError* error = nullptr;
    player.node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    std::string problem;
    player.connection = connectToBus(problem);
    // serve runs only once there is a connection; either failure leaves its reason in problem. It
    // is printed where "ready" would be, so the test finds it as the player's status.
    if (player.connection == nullptr || !(problem = serve(player, player.connection)).empty()) {
        answer(problem);
        return 1;
    }
    player.loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    // Hang-up and error are watched too, so a closed input wakes the loop even when no data is
    // left to read.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &player);
    // Comes only after the object is registered and the input is watched, so the test may send its
    // first command as soon as it reads this.
    answer("ready");
    g_main_loop_run(player.loop);
    g_io_channel_unref(input);
    for (GDBusConnection* connection : player.others) {
        // Closing takes the connection and its names off the bus. The connections go before the
        // node and the properties, which their handlers use.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_dbus_connection_close_sync(player.connection, nullptr, nullptr);
    g_object_unref(player.connection);
    g_dbus_node_info_unref(player.node);
    g_variant_dict_unref(player.properties);
    g_main_loop_unref(player.loop);
    return 0;
}
