// Linux: MPRIS over GDBus on a private connection to the session bus, served by a thread of the
// publisher with a main context of its own. Properties only: every method answers NotSupported
// (the script, not the bus, drives playback); no track list, no playlists; Rate and Volume are fixed.
#include "follow/MprisPublisher.h"
#include "follow/linux/SessionBus.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace DararizudHost {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
// The interface names must match the XML in kIntrospection, because getProperty tells the two
// interfaces apart by comparing with kRootInterface, and announce emits under kPlayerInterface.
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The track's serial is appended in decimal, so serial 7 becomes /org/dararizud/Host/Track/7,
// which is a valid object path.
constexpr const char* kTrackPathPrefix = "/org/dararizud/Host/Track/";
constexpr const char* kNotSupported = "org.freedesktop.DBus.Error.NotSupported";
// Bounds each RequestName and ReleaseName call. With two candidate names, ownName can wait for up
// to two of these timeouts while start() blocks on it.
constexpr gint kBusCallTimeoutInMS = 2000;

// The order of the interfaces matters: exportObjects registers the first two by index. A property
// added here also needs a branch in getProperty unless it is a boolean that is false, since that
// is what the fallthrough there answers. Rate and Volume are declared writable, so writes to them
// reach setProperty.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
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
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// There is no default case, so a compiler can warn when an enumerator is added without a text. A
// value that matches no case still comes out as "Stopped".
const char* statusText(MprisPublisher::PlaybackStatus status) {
    switch (status) {
    case MprisPublisher::PlaybackStatus::Playing:
        return "Playing";
    case MprisPublisher::PlaybackStatus::Paused:
        return "Paused";
    case MprisPublisher::PlaybackStatus::Stopped:
        break;
    }
    return "Stopped";
}

/// A string value; text that is not UTF-8 (which a value must be) is repaired, not refused.
GVariant* stringValue(const std::string& text) {
    // Returns a new copy with invalid bytes replaced by U+FFFD. The GVariant makes its own copy of
    // that, so this one is freed here.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    GVariant* value = g_variant_new_string(valid);
    g_free(valid);
    return value;
}

// With a length of 0 the null array is not read, and the value still has the type "as". Besides
// the empty lists of the root interface, it serves as the list of invalidated properties in
// PropertiesChanged.
GVariant* emptyStrings() {
    return g_variant_new_strv(nullptr, 0);
}

// Builds the Metadata dictionary from whatever fields the track has and leaves out the rest. It
// takes no lock: getProperty calls it with the mutex held, announce calls it on a copy. The result
// is a floating reference, which the receiving builder or GDBus takes over.
GVariant* metadataValue(const MprisPublisher::Track& track) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // A serial of 0 means that there is no track: the dictionary stays empty, even if other fields
    // are filled in.
    if (track.serial != 0) {
        const std::string trackPath = kTrackPathPrefix + std::to_string(track.serial);
        g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                              g_variant_new_object_path(trackPath.c_str()));
        // A length of zero or less counts as unknown, so the key is omitted rather than sent as 0.
        if (track.lengthInUs > 0) {
            g_variant_builder_add(&builder, "{sv}", "mpris:length",
                                  g_variant_new_int64(static_cast<gint64>(track.lengthInUs)));
        }
        if (!track.title.empty()) {
            g_variant_builder_add(&builder, "{sv}", "xesam:title", stringValue(track.title));
        }
        if (!track.artist.empty()) {
            // xesam:artist is a list of strings, unlike title and album, so the single artist text
            // is wrapped in an array of one. It is not split, even if it names several people.
            gchar* artist = g_utf8_make_valid(track.artist.data(), static_cast<gssize>(track.artist.size()));
            const gchar* artists[] = {artist};
            g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
            g_free(artist);
        }
        if (!track.album.empty()) {
            g_variant_builder_add(&builder, "{sv}", "xesam:album", stringValue(track.album));
        }
        if (!track.artPath.empty()) {
            gchar* uri = g_filename_to_uri(track.artPath.c_str(), nullptr, nullptr);
            if (uri != nullptr) {
                g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(uri));
                g_free(uri);
            }
        }
        if (!track.lyrics.empty()) {
            g_variant_builder_add(&builder, "{sv}", "xesam:asText", stringValue(track.lyrics));
        }
    }
    return g_variant_builder_end(&builder);
}

/// Quits from inside the loop, so that a quit asked for before the loop runs is not lost.
gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

// The fields are grouped by the thread that may touch them; only the first group needs the mutex.
// The bus thread, the GDBus callbacks and queued announcements hold a raw pointer to this object,
// so it must outlive the thread, which the destructor ensures through stop().
struct MprisPublisher::Native {
    // Shared between the host thread and the bus thread.
    std::mutex mutex;
    State state;
    // The moment at which state.positionInUs was right. Whoever writes the position must set this
    // under the same lock, or positionNow adds the wrong elapsed time.
    std::chrono::steady_clock::time_point stateTime = std::chrono::steady_clock::now();
    // Positions recorded by announceSeek, in order, until announce sends each as a Seeked signal.
    std::vector<int64_t> pendingSeeks;
    // True while an announce call is queued and has not yet begun. It keeps a burst of updates
    // down to one queued call.
    bool announcementScheduled = false;
    // True from the moment the name is owned until the main loop has ended. Announcements are
    // queued only while it holds, which also guarantees that context is not null there.
    bool serving = false;
    GMainContext* context = nullptr;
    // stop() sets this to null before it joins the thread, while context stays set until after the
    // join.
    GMainLoop* loop = nullptr;
    std::string name;

    // Host thread only.
    std::thread thread;

    // Bus thread only.
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    // 0 marks an interface that is not registered; GDBus returns 0 only on failure.
    guint registrations[2] = {0, 0};
    // What listeners were last told. announce compares with this and the track below to decide
    // which properties to signal.
    PlaybackStatus announcedStatus = PlaybackStatus::Stopped;
    Track announcedTrack;

    void serve(const std::string& address, std::promise<std::string>& started);
    bool exportObjects(std::string& error);
    bool ownName(std::string& error);
    void releaseBus();
    int64_t positionNow();

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                                 const gchar* propertyName, GError**, gpointer self);
    static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant*, GError** error, gpointer);
    static void callMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer);
    static gboolean announce(gpointer self);
};

// Extrapolates from the last published position, so the host need not publish steadily during
// playback. With 5000000 published as advancing, a read 1.5 seconds later gives 6500000. The
// steady clock keeps changes of the wall clock out of the result.
int64_t MprisPublisher::Native::positionNow() {
    std::lock_guard<std::mutex> guard(mutex);
    int64_t position = state.positionInUs;
    if (state.positionAdvances) {
        position += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                          stateTime)
                        .count();
    }
    return position;
}

// Runs on the bus thread for each property read. GDBus takes over the floating value that is
// returned, whose type must match the one declared in kIntrospection.
GVariant* MprisPublisher::Native::getProperty(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar* interfaceName, const gchar* propertyName, GError**,
                                              gpointer self) {
    Native& native = *static_cast<Native*>(self);
    const std::string property = propertyName;
    if (g_strcmp0(interfaceName, kRootInterface) == 0) {
        if (property == "Identity") {
            return g_variant_new_string(kIdentity);
        }
        if (property == "SupportedUriSchemes" || property == "SupportedMimeTypes") {
            return emptyStrings();
        }
        return g_variant_new_boolean(FALSE); // CanQuit, CanRaise, HasTrackList
    }
    // Must be answered before the lock below is taken: positionNow locks the same mutex, which is
    // not recursive, so the thread would block on itself.
    if (property == "Position") {
        return g_variant_new_int64(static_cast<gint64>(native.positionNow()));
    }
    // Minimum and maximum are equal to the rate itself, which tells clients that no other rate can
    // be chosen.
    if (property == "Rate" || property == "MinimumRate" || property == "MaximumRate" ||
        property == "Volume") {
        return g_variant_new_double(1.0);
    }
    std::lock_guard<std::mutex> guard(native.mutex);
    if (property == "PlaybackStatus") {
        return g_variant_new_string(statusText(native.state.status));
    }
    if (property == "Metadata") {
        return metadataValue(native.state.track);
    }
    return g_variant_new_boolean(FALSE); // CanGoNext, CanGoPrevious, CanPlay, CanPause, CanSeek, CanControl
}

// Returning FALSE requires the error to be set; GDBus sends it as the reply. This code goes over
// the bus under the same error name as kNotSupported, so refused writes and refused calls look
// alike to a client.
gboolean MprisPublisher::Native::setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar*, GVariant*, GError** error, gpointer) {
    g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                        "dararizud-host plays what its script says");
    return FALSE;
}

void MprisPublisher::Native::callMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                                        gpointer) {
    // Sends the one reply the call is owed and consumes the invocation, which must not be used
    // afterwards.
    g_dbus_method_invocation_return_dbus_error(invocation, kNotSupported,
                                               "dararizud-host plays what its script says");
}

// Runs on the bus thread, queued by publish or announceSeek. It copies what it needs under the
// lock and emits without it, so the host thread does not wait on the signals. Only the difference
// from the last announcement is sent: Playing, Paused and Playing again before this runs produces
// no signal.
gboolean MprisPublisher::Native::announce(gpointer self) {
    Native& native = *static_cast<Native*>(self);
    std::unique_lock<std::mutex> lock(native.mutex);
    // Cleared under the same lock that reads the state, so an update after this point queues a new
    // call instead of being lost.
    native.announcementScheduled = false;
    // An announcement may still be queued when the loop ends and then runs from the draining loop
    // in releaseBus. It must not emit any more by then.
    if (!native.serving) {
        return G_SOURCE_REMOVE;
    }
    const PlaybackStatus status = native.state.status;
    const Track track = native.state.track;
    std::vector<int64_t> seeks;
    // The swap leaves the shared list empty, so that each seek is signalled once.
    seeks.swap(native.pendingSeeks);
    lock.unlock();

    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool anyChange = false;
    if (status != native.announcedStatus) {
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(statusText(status)));
        anyChange = true;
    }
    if (track != native.announcedTrack) {
        g_variant_builder_add(&changed, "{sv}", "Metadata", metadataValue(track));
        anyChange = true;
    }
    if (anyChange) {
        // The null destination makes this a broadcast. Building the message consumes the builder,
        // and "@as" inserts the ready-made empty array. Position is not among the changes; clients
        // read it or learn of jumps through Seeked.
        g_dbus_connection_emit_signal(
            native.connection, nullptr, kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}@as)", kPlayerInterface, &changed, emptyStrings()), nullptr);
    } else {
        // A builder that is not consumed has to be cleared, or its memory leaks.
        g_variant_builder_clear(&changed);
    }
    native.announcedStatus = status;
    native.announcedTrack = track;
    // Seeks go out after the property changes, so a listener already knows the new track when it
    // hears a position within it.
    for (int64_t position : seeks) {
        g_dbus_connection_emit_signal(native.connection, nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                      g_variant_new("(x)", static_cast<gint64>(position)), nullptr);
    }
    return G_SOURCE_REMOVE;
}

// Registers both interfaces on the one object path. On failure it leaves whatever was already
// registered to releaseBus, which serve calls on every path.
bool MprisPublisher::Native::exportObjects(std::string& error) {
    GError* failure = nullptr;
    introspection = g_dbus_node_info_new_for_xml(kIntrospection, &failure);
    if (introspection == nullptr) {
        error = std::string("the MPRIS interfaces do not parse: ") + failure->message;
        g_error_free(failure);
        return false;
    }
    const GDBusInterfaceVTable vtable = {callMethod, getProperty, setProperty, {nullptr}};
    for (int i = 0; i < 2; ++i) {
        // Calls are dispatched on the context that is the thread's default now: this thread's.
        registrations[i] = g_dbus_connection_register_object(
            connection, kObjectPath, introspection->interfaces[i], &vtable, this, nullptr, &failure);
        if (registrations[i] == 0) {
            error = std::string("cannot export ") + kObjectPath + ": " + failure->message;
            g_error_free(failure);
            return false;
        }
    }
    return true;
}

// Tries the plain name first, then one made unique by the process id: for process 4321 it ends in
// ".instance4321". Only a name that is taken leads on to the second candidate; a failed call ends
// the attempt at once.
bool MprisPublisher::Native::ownName(std::string& error) {
    const std::string candidates[] = {kBusName,
                                      std::string(kBusName) + ".instance" + std::to_string(getpid())};
    for (const std::string& candidate : candidates) {
        GError* failure = nullptr;
        // Without this flag the bus would put us in a queue for a taken name and could hand it
        // over later, after the fallback name is already in use.
        constexpr guint32 kDoNotQueue = 4;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", candidate.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutInMS, nullptr, &failure);
        if (reply == nullptr) {
            error = "cannot own " + candidate + ": " + failure->message;
            g_error_free(failure);
            return false;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        constexpr guint32 kPrimaryOwner = 1;
        if (result == kPrimaryOwner) {
            // name is read by busName on the host thread, hence the lock. The bus call itself is
            // made without it.
            std::lock_guard<std::mutex> guard(mutex);
            name = candidate;
            return true;
        }
    }
    error = "both " + candidates[0] + " and " + candidates[1] + " are taken";
    return false;
}

// Undoes as much of the setup as was reached, so it also works after a failed connection or
// export. The caller must not hold the mutex, and serving must already be false.
void MprisPublisher::Native::releaseBus() {
    for (guint& registration : registrations) {
        if (registration != 0) {
            g_dbus_connection_unregister_object(connection, registration);
            registration = 0;
        }
    }
    std::string owned;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Taken out under the lock but released on the bus outside it, so that a slow reply cannot
        // block the host thread in publish or busName.
        owned.swap(name);
    }
    if (connection != nullptr && !owned.empty()) {
        // Released by the bus before the reply, so that the name is free again once stop() returns.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", owned.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            kBusCallTimeoutInMS, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    // Calls and announcements that came in late hold references to the connection: run them out.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (connection != nullptr) {
        g_object_unref(connection);
        connection = nullptr;
    }
    if (introspection != nullptr) {
        g_dbus_node_info_unref(introspection);
        introspection = nullptr;
    }
}

// The body of the bus thread. It sets the promise exactly once: with an empty string once the name
// is owned, or with the error after everything has been released. start() waits for that value.
void MprisPublisher::Native::serve(const std::string& address, std::promise<std::string>& started) {
    // Must come before the connection and the registrations, because GDBus delivers calls to the
    // context that is the thread's default when an object is registered.
    g_main_context_push_thread_default(context);
    std::string error;
    GError* failure = nullptr;
    // The message bus flag makes GDBus introduce itself to the bus and obtain a unique name, which
    // the bus requires before it accepts RequestName.
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (connection == nullptr) {
        error = std::string("cannot connect to the session bus: ") + failure->message;
        g_error_free(failure);
    } else if (exportObjects(error) && ownName(error)) {
        GMainLoop* running = nullptr;
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Set in the same critical section as the baseline below. A publish() before it is
            // part of the baseline, and one after it sees serving and queues an announcement, so
            // no change falls in between.
            serving = true;
            // Nobody can have heard of an earlier state under this name.
            announcedStatus = state.status;
            announcedTrack = state.track;
            // Taken before start() returns: stop() clears the field while this thread may still be
            // on its way into the loop, and unrefs the loop only after joining it.
            running = loop;
        }
        // Lets start() return before the loop runs. Announcements queued in the meantime wait in
        // the context and are dispatched once it does.
        started.set_value(std::string());
        g_main_loop_run(running);
        // This guard ends with the branch, before releaseBus locks the same mutex.
        std::lock_guard<std::mutex> guard(mutex);
        serving = false;
    }
    releaseBus();
    g_main_context_pop_thread_default(context);
    // error is empty if the loop ran, so the promise is not set a second time, which would throw.
    if (!error.empty()) {
        started.set_value(error);
    }
}

MprisPublisher::MprisPublisher() : native(std::make_unique<Native>()) {}

// The thread has to be joined before native is destroyed: it uses that object, and destroying a
// joinable std::thread terminates the program.
MprisPublisher::~MprisPublisher() {
    stop();
}

// Blocks until the bus thread has either taken a name or given up. Returns true at once if already
// publishing; error is then left untouched.
bool MprisPublisher::start(std::string& error) {
    if (isPublishing()) {
        return true;
    }
    // Clears up a thread that has ended without stop() being called. Assigning to native->thread
    // while it is still joinable would terminate the program.
    stop();
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        error = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus)";
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(native->mutex);
        native->context = g_main_context_new();
        native->loop = g_main_loop_new(native->context, FALSE);
    }
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    Native* serving = native.get();
    // The address is copied and the promise moved into the lambda, so neither depends on this
    // stack frame. It is mutable because serve needs a promise it can change.
    native->thread = std::thread(
        [serving, address, promise = std::move(started)]() mutable { serving->serve(address, promise); });
    // Also clears error on success, since the empty string is the sign of it.
    error = result.get();
    if (!error.empty()) {
        stop();
        return false;
    }
    return true;
}

// Can be called repeatedly or without a start: with no loop and no thread it only resets the
// flags. The published state is kept, so a later start() serves it straight away.
void MprisPublisher::stop() {
    GMainLoop* loop = nullptr;
    GMainContext* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(native->mutex);
        loop = native->loop;
        context = native->context;
        native->loop = nullptr;
    }
    if (loop != nullptr) {
        // Queued on the loop's own context, where quitLoop runs once the loop is iterating.
        g_main_context_invoke(context, quitLoop, loop);
    }
    if (native->thread.joinable()) {
        // Joined without the mutex, because the bus thread needs it to clear serving and to
        // release the name.
        native->thread.join();
    }
    std::lock_guard<std::mutex> guard(native->mutex);
    native->context = nullptr;
    // A queued announcement may never have run; a flag left true would keep the next session from
    // queueing any.
    native->announcementScheduled = false;
    native->pendingSeeks.clear();
    if (loop != nullptr) {
        g_main_loop_unref(loop);
    }
    if (context != nullptr) {
        g_main_context_unref(context);
    }
}

bool MprisPublisher::isPublishing() const {
    std::lock_guard<std::mutex> guard(native->mutex);
    return native->serving;
}

// Empty while not serving, even in the short time when the name is already owned but the start has
// not been completed.
std::string MprisPublisher::busName() const {
    std::lock_guard<std::mutex> guard(native->mutex);
    return native->serving ? native->name : std::string();
}

// Stores the state even when not serving, so that a later start() begins with it. Only a change of
// status or track is announced; a new position alone is stored silently.
void MprisPublisher::publish(const State& state) {
    std::lock_guard<std::mutex> guard(native->mutex);
    const bool announced = state.status != native->state.status || state.track != native->state.track;
    native->state = state;
    native->stateTime = std::chrono::steady_clock::now();
    if (announced && native->serving && !native->announcementScheduled) {
        native->announcementScheduled = true;
        // Called with the mutex held, so it must not come from the bus thread: there GLib would
        // run announce directly, which locks the same mutex. From any other thread the call is
        // only queued.
        g_main_context_invoke(native->context, Native::announce, native.get());
    }
}

// Sends no signal, as clients work out steady progress themselves. After a jump, call announceSeek
// as well.
void MprisPublisher::publishPosition(int64_t positionInUs, bool positionAdvances) {
    std::lock_guard<std::mutex> guard(native->mutex);
    native->state.positionInUs = positionInUs;
    native->state.positionAdvances = positionAdvances;
    native->stateTime = std::chrono::steady_clock::now();
}

// Call it after the new position has been published, because it reports the stored value without
// adding elapsed time. After publishPosition(30000000, true) the signal carries 30000000, even if
// it goes out a little later. A seek while not serving is dropped.
void MprisPublisher::announceSeek() {
    std::lock_guard<std::mutex> guard(native->mutex);
    if (!native->serving) {
        return;
    }
    native->pendingSeeks.push_back(native->state.positionInUs);
    if (!native->announcementScheduled) {
        native->announcementScheduled = true;
        g_main_context_invoke(native->context, Native::announce, native.get());
    }
}

} // namespace DararizudHost
