// Linux: following an MPRIS player over GDBus on a private connection to the session bus, served by
// a thread with a main context of its own. Calls to players are synchronous on that thread (with a
// timeout), so a slow or vanishing player delays only the follower, never the host's frames.
#include "follow/MprisFollower.h"
#include "follow/linux/SessionBus.h"
#include "media/LyricsLimit.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace DararizudHost {

namespace {

constexpr const char* kPlayerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// Applies to each call, not to a whole refresh: a player that hangs can hold the thread for 2 s
// per question, and stop waits for that thread.
constexpr gint kCallTimeoutInMS = 2000;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs in the follower's context, so the loop is quit from its own thread; G_SOURCE_REMOVE makes
// it run once.
gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

/// One of a player's names and the connection that owns it.
struct PlayerName {
    std::string busName;
    std::string owner; // unique name
};

// One player is one process, whatever names it owns and on however many connections (VLC 3 owns
// org.mpris.MediaPlayer2.vlc and ...vlc.instancePID, each on a connection of its own, and both
// announce). It is called by, and read through, the shortest of its names; the other connection's
// announcements are not listened to.
struct Player {
    std::string key;               // "pid N", or the unique name when the bus tells no process
    std::string busName;           // the name it is called by: the shortest of its names
    std::string owner;             // that name's connection
    std::vector<PlayerName> names; // all its org.mpris.MediaPlayer2.* names
    std::string identity;
    FollowedState::Status status = FollowedState::Status::Stopped;
    // An owned reference that a copy of Player would not add to. readMetadata releases it when it
    // is replaced and removePlayer when the player goes, so erase players through removePlayer
    // only.
    GVariant* metadata = nullptr; // the last dictionary read, to report its faults once
    FollowedState track;          // the track fields only
    // The position as it was at positionReadAtMS. The two are set together, so that the time
    // passed since can be added while the player plays.
    int64_t positionInUs = 0;
    int64_t positionReadAtMS = 0;
    // Goes up with each Seeked signal, so a jump can be told from normal progress.
    uint64_t seekSerial = 0;
    uint64_t lastSeen = 0;
};

} // namespace

bool MprisFollower::isAvailable() {
    return true;
}

int64_t MprisFollower::steadyNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The state of one started follower, in two halves. The connection, players, followed and
// seenCounter are used on the follower's thread without a lock; published, pendingProblems,
// controls and version are shared with the host's thread under the mutex. Signals change players,
// publish copies the followed one across, and take picks it up.
struct MprisFollower::Native {
    const Settings& settings;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    std::vector<guint> subscriptions;
    std::thread thread;

    std::map<std::string, Player> players; // by Player::key
    std::string followed;                  // Player::key, "" for none
    uint64_t seenCounter = 0;

    std::mutex mutex;
    FollowedState published;
    std::vector<std::string> pendingProblems;
    std::deque<Control> controls; // asked for by the host's thread, not yet run
    // Raised by each publish and each problem line. take compares it with takenVersion, so several
    // changes between two takes arrive as one state.
    uint64_t version = 0;
    uint64_t takenVersion = 0;

    explicit Native(const Settings& s) : settings(s) {}

    // The thread must have been joined by now, as it uses the loop and the context to its end. The
    // connection and the players' references are dropped in release, not here.
    ~Native() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Locks the mutex itself, so it must not be called with the mutex held. Raising version makes
    // take deliver the line even when the followed state is unchanged.
    void problem(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        pendingProblems.push_back(line);
        ++version;
    }

    // -- Calls ---------------------------------------------------------------------------------

    /// A synchronous call on the follower's thread; null with a problem line on failure. A player
    /// that left meanwhile is dropped quietly (its NameOwnerChanged follows).
    GVariant* call(const std::string& destination, const char* interfaceName, const char* method,
                   GVariant* parameters, const GVariantType* replyType, bool quiet = false) {
        // Blocks without serving the context's signals, so no handler changes players during a
        // call and Player references stay valid across it. Floating parameters are consumed, and
        // the caller must unref the reply.
        GError* error = nullptr;
        // The bus itself answers at another object path than the players. NO_AUTO_START keeps a
        // call from launching a player that has just quit. A reply of another type than replyType
        // comes back as an error, so callers unpack without checking.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, destination.c_str(),
            destination.rfind("org.freedesktop.DBus", 0) == 0 ? "/org/freedesktop/DBus" : kObjectPath,
            interfaceName, method, parameters, replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutInMS,
            nullptr, &error);
        if (reply == nullptr) {
            // Just these two errors mean that the player left; a timeout gets a problem line
            // unless quiet is set.
            const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
            if (!quiet && !gone) {
                gchar* remote = g_dbus_error_get_remote_error(error);
                g_dbus_error_strip_remote_error(error);
                problem(destination + ": " + method + " failed: " + error->message);
                g_free(remote);
            }
            g_error_free(error);
        }
        return reply;
    }

    // The inner value has a reference of its own and outlives the reply; the caller must unref it.
    // Null means that the call failed, which includes a property the player does not have.
    GVariant* getProperty(Player& player, const char* interfaceName, const char* name, bool quiet) {
        GVariant* reply = call(player.busName, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interfaceName, name), G_VARIANT_TYPE("(v)"), quiet);
        if (reply == nullptr) {
            return nullptr;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    // -- Reading a player ------------------------------------------------------------------------

    void readStatus(Player& player, GVariant* value) {
        // A status that cannot be understood ends as Stopped, so choose prefers a player known to
        // be playing.
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            problem(player.busName + ": PlaybackStatus is not a string (" +
                    std::string(g_variant_get_type_string(value)) + "); taken as Stopped");
            player.status = FollowedState::Status::Stopped;
            return;
        }
        const std::string text = g_variant_get_string(value, nullptr);
        if (text == "Playing") {
            player.status = FollowedState::Status::Playing;
        } else if (text == "Paused") {
            player.status = FollowedState::Status::Paused;
        } else {
            if (text != "Stopped") {
                problem(player.busName + ": unknown PlaybackStatus '" + text + "'; taken as Stopped");
            }
            player.status = FollowedState::Status::Stopped;
        }
    }

    void readPosition(Player& player, GVariant* value) {
        if (value == nullptr) {
            return; // players without a position (streams) keep the last one
        }
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) {
            player.positionInUs = std::max<int64_t>(0, g_variant_get_int64(value));
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64)) {
            player.positionInUs = static_cast<int64_t>(g_variant_get_uint64(value));
        }
        player.positionReadAtMS = steadyNowMS();
    }

    // Quiet, because a player without a position would otherwise give a problem line at each
    // change of status or track.
    void pollPosition(Player& player) {
        GVariant* value = getProperty(player, kPlayerInterface, "Position", true);
        readPosition(player, value);
        if (value != nullptr) {
            g_variant_unref(value);
        }
    }

    /// A string field, at most longest bytes of it (lyrics past their limit are not copied).
    void pollMetadata(Player& player) {
        if (GVariant* value = getProperty(player, kPlayerInterface, "Metadata", true)) {
            readMetadata(player, value);
            g_variant_unref(value);
        }
    }

    // A missing key gives "" without a problem line, as fields are optional; a value of the wrong
    // type gives "" with one. objectPath also admits the D-Bus object path type, which
    // mpris:trackid may have.
    std::string text(Player& player, GVariant* dict, const char* key, bool objectPath = false,
                     size_t longest = std::string::npos) {
        // No expected type is passed, because the lookup would then return null for a wrong type,
        // just as for a missing key.
        GVariant* value = g_variant_lookup_value(dict, key, nullptr);
        if (value == nullptr) {
            return std::string();
        }
        std::string result;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
            (objectPath && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))) {
            gsize length = 0;
            const gchar* chars = g_variant_get_string(value, &length);
            result.assign(chars, std::min<size_t>(length, longest));
        } else {
            problem(player.busName + ": " + key + " is not a string (" + g_variant_get_type_string(value) +
                    "); left out");
        }
        g_variant_unref(value);
        return result;
    }

    void readMetadata(Player& player, GVariant* dict) {
        if (!g_variant_is_of_type(dict, G_VARIANT_TYPE("a{sv}"))) {
            problem(player.busName + ": Metadata is not a dictionary (" +
                    std::string(g_variant_get_type_string(dict)) + "); no track");
            player.track = FollowedState();
            return;
        }
        // Compared by content, as each poll brings a new GVariant even when nothing changed.
        // Returning here keeps a faulty field from being reported again at each poll.
        if (player.metadata != nullptr && g_variant_equal(player.metadata, dict)) {
            return;
        }
        if (player.metadata != nullptr) {
            g_variant_unref(player.metadata);
        }
        player.metadata = g_variant_ref(dict);
        // Starts empty, so a field missing from the new dictionary does not keep the value of the
        // track before.
        FollowedState track;
        track.trackId = text(player, dict, "mpris:trackid", true);
        track.title = text(player, dict, "xesam:title");
        track.album = text(player, dict, "xesam:album");
        track.url = text(player, dict, "xesam:url");
        track.artUrl = text(player, dict, "mpris:artUrl");
        // Asks for one byte more than the limit, so that cap can tell lyrics that were longer from
        // lyrics that just fit, without a copy of a huge text.
        track.lyrics = text(player, dict, "xesam:asText", false, LyricsLimit::kLargestBytes + 1);
        if (LyricsLimit::cap(track.lyrics)) {
            problem(LyricsLimit::cutLine(player.busName + ": xesam:asText"));
        }
        if (GVariant* artist = g_variant_lookup_value(dict, "xesam:artist", nullptr)) {
            if (g_variant_is_of_type(artist, G_VARIANT_TYPE_STRING_ARRAY)) {
                gsize count = 0;
                const gchar** names = g_variant_get_strv(artist, &count);
                // The list "A", "B" becomes "A, B"; an empty list leaves the artist empty. The
                // strings belong to the GVariant, so only the array is freed.
                for (gsize i = 0; i < count; ++i) {
                    track.artist += (i > 0 ? ", " : "") + std::string(names[i]);
                }
                g_free(names);
            } else if (g_variant_is_of_type(artist, G_VARIANT_TYPE_STRING)) {
                track.artist = g_variant_get_string(artist, nullptr);
            } else {
                problem(player.busName + ": xesam:artist is not a list of strings (" +
                        g_variant_get_type_string(artist) + "); left out");
            }
            g_variant_unref(artist);
        }
        if (GVariant* length = g_variant_lookup_value(dict, "mpris:length", nullptr)) {
            // A length of 0 stands for unknown: the key is missing, has a wrong type or holds a
            // negative value.
            int64_t value = 0;
            bool known = true;
            if (g_variant_is_of_type(length, G_VARIANT_TYPE_INT64)) {
                value = g_variant_get_int64(length);
            } else if (g_variant_is_of_type(length, G_VARIANT_TYPE_UINT64)) {
                // Capped, since a value above INT64_MAX would turn negative in the cast.
                value = static_cast<int64_t>(std::min<guint64>(g_variant_get_uint64(length), INT64_MAX));
            } else if (g_variant_is_of_type(length, G_VARIANT_TYPE_INT32)) {
                value = g_variant_get_int32(length);
            } else if (g_variant_is_of_type(length, G_VARIANT_TYPE_UINT32)) {
                value = g_variant_get_uint32(length);
            } else {
                known = false;
                problem(player.busName + ": mpris:length is not a number (" +
                        g_variant_get_type_string(length) + "); the length is unknown");
            }
            if (known && value < 0) {
                problem(player.busName + ": mpris:length is negative (" + std::to_string(value) +
                        "); the length is unknown");
                value = 0;
            }
            track.lengthInUs = value;
            g_variant_unref(length);
        }
        player.track = track;
    }

    /// Reads everything of a player anew; false when it is gone.
    bool refresh(Player& player) {
        // One GetAll brings status, metadata and position in one reply, instead of three calls
        // that may each time out. It is not quiet, so a failure other than the player's leaving
        // gives a problem line.
        GVariant* reply = call(player.busName, "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", kPlayerInterface), G_VARIANT_TYPE("(a{sv})"));
        if (reply == nullptr) {
            return false;
        }
        GVariant* all = g_variant_get_child_value(reply, 0);
        if (GVariant* status = g_variant_lookup_value(all, "PlaybackStatus", nullptr)) {
            readStatus(player, status);
            g_variant_unref(status);
        }
        if (GVariant* metadata = g_variant_lookup_value(all, "Metadata", nullptr)) {
            readMetadata(player, metadata);
            g_variant_unref(metadata);
        } else {
            problem(player.busName + ": the player publishes no Metadata; no track");
        }
        GVariant* position = g_variant_lookup_value(all, "Position", nullptr);
        readPosition(player, position);
        if (position != nullptr) {
            g_variant_unref(position);
        }
        g_variant_unref(all);
        g_variant_unref(reply);
        return true;
    }

    // Finds or creates the player behind a name. A new player enters the map before it has
    // answered, so that getProperty and refresh can fill it in, and leaves again when refresh
    // fails. Names without the prefix and those in ignoredNames are passed over.
    void addPlayer(const std::string& busName, const std::string& owner) {
        if (busName.rfind(kPlayerPrefix, 0) != 0 ||
            std::find(settings.ignoredNames.begin(), settings.ignoredNames.end(), busName) !=
                settings.ignoredNames.end()) {
            return;
        }
        std::string key = owner;
        // The host's own player (it republishes what it follows) is never followed.
        if (GVariant* pid = call("org.freedesktop.DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                 g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"), true)) {
            guint32 process = 0;
            g_variant_get(pid, "(u)", &process);
            g_variant_unref(pid);
            if (process == static_cast<guint32>(getpid())) {
                return;
            }
            // Two connections of process 4242 both give "pid 4242" and so meet in one entry. When
            // the bus does not tell the process, each connection counts as a player of its own.
            key = "pid " + std::to_string(process);
        }
        auto known = players.find(key);
        if (known != players.end()) {
            addName(known->second, busName, owner);
            return;
        }
        Player& player = players[key];
        player.key = key;
        player.names = {PlayerName{busName, owner}};
        player.busName = busName;
        player.owner = owner;
        player.lastSeen = ++seenCounter;
        // "org.mpris.MediaPlayer2.vlc" gives "vlc", which stays unless the player tells an
        // Identity that is not empty.
        player.identity = busName.substr(std::string(kPlayerPrefix).size());
        if (GVariant* identity = getProperty(player, kRootInterface, "Identity", true)) {
            if (g_variant_is_of_type(identity, G_VARIANT_TYPE_STRING) &&
                *g_variant_get_string(identity, nullptr)) {
                player.identity = g_variant_get_string(identity, nullptr);
            }
            g_variant_unref(identity);
        }
        if (!refresh(player)) {
            removePlayer(key);
        }
    }

    // A name already listed is not added twice: a player that starts while connect lists the names
    // can come both from ListNames and as a signal.
    void addName(Player& player, const std::string& busName, const std::string& owner) {
        const bool known = std::any_of(player.names.begin(), player.names.end(),
                                       [&](const PlayerName& name) { return name.busName == busName; });
        if (!known) {
            player.names.push_back(PlayerName{busName, owner});
        }
        nameChosen(player);
    }

    /// Calls the player by its shortest name, and reads it anew when that is another connection's.
    void nameChosen(Player& player) {
        // ...vlc comes before ...vlc.instance4242 because it is shorter. Names of equal length go
        // by alphabet, so the choice does not depend on the order in which they appeared.
        std::sort(player.names.begin(), player.names.end(), [](const PlayerName& a, const PlayerName& b) {
            return a.busName.size() != b.busName.size() ? a.busName.size() < b.busName.size()
                                                        : a.busName < b.busName;
        });
        if (player.names.empty()) {
            return;
        }
        // Compared before owner is overwritten. Another name on the same connection needs no new
        // read, but another connection may tell another state, and its signals are the ones heard
        // from now on.
        const bool otherConnection = player.names.front().owner != player.owner;
        player.busName = player.names.front().busName;
        player.owner = player.names.front().owner;
        if (otherConnection && !refresh(player)) {
            // The name did not answer: drop it and try the next one. Each round removes a name, so
            // this ends.
            player.names.erase(player.names.begin());
            nameChosen(player);
        }
    }

    /// The owner let one of its names go; the player goes with its last name.
    void removeName(const std::string& owner, const std::string& busName) {
        for (auto& entry : players) {
            std::vector<PlayerName>& names = entry.second.names;
            // Both name and owner must match, so a name now held by another connection stays.
            const auto gone = std::remove_if(names.begin(), names.end(), [&](const PlayerName& name) {
                return name.busName == busName && name.owner == owner;
            });
            if (gone == names.end()) {
                continue;
            }
            names.erase(gone, names.end());
            // Copied, because removePlayer erases the entry that holds this string.
            const std::string key = entry.first;
            // Can drop further names if their connection does not answer, so emptiness is checked
            // only afterwards.
            nameChosen(entry.second);
            if (entry.second.names.empty()) {
                removePlayer(key);
            }
            return;
        }
    }

    // Players are erased only here, since metadata must be released first. key may refer into the
    // entry itself, as in release, so it must not be used after the erase.
    void removePlayer(const std::string& key) {
        auto found = players.find(key);
        if (found == players.end()) {
            return;
        }
        if (found->second.metadata != nullptr) {
            g_variant_unref(found->second.metadata);
        }
        players.erase(found);
    }

    /// The player whose chosen name the sender owns.
    Player* playerOwnedBy(const char* sender) {
        // Signals carry the sender's unique name, such as :1.42, so it is compared with owner and
        // not with busName. Signals from a player's other connections find nothing and are
        // dropped.
        for (auto& entry : players) {
            if (entry.second.owner == sender) {
                return &entry.second;
            }
        }
        return nullptr;
    }

    bool wanted(const Player& player) const {
        if (settings.wantedPlayer.empty()) {
            return true;
        }
        // Case does not matter. "vlc" fits ...vlc and ...vlc.instance4242 but not ...vlcfoo, as
        // the rest must start with a dot. One fitting name is enough, or else the whole identity.
        const std::string name = lowered(settings.wantedPlayer);
        for (const PlayerName& each : player.names) {
            const std::string suffix = lowered(each.busName.substr(std::string(kPlayerPrefix).size()));
            if (suffix == name || suffix.rfind(name + ".", 0) == 0) {
                return true;
            }
        }
        return lowered(player.identity) == name;
    }

    // Stays with the followed player while it plays, even when another starts. Once it no longer
    // plays, a playing one takes over; if there is none, it is kept. With A paused, B playing
    // gives B, and B paused keeps A.
    void choose() {
        const Player* current = nullptr;
        auto found = players.find(followed);
        if (found != players.end() && wanted(found->second)) {
            current = &found->second;
        }
        if (current == nullptr || current->status != FollowedState::Status::Playing) {
            const Player* best = nullptr;
            for (const auto& entry : players) {
                const Player& candidate = entry.second;
                if (!wanted(candidate)) {
                    continue;
                }
                const bool playing = candidate.status == FollowedState::Status::Playing;
                const bool bestPlaying = best != nullptr && best->status == FollowedState::Status::Playing;
                // Playing beats not playing. Between two alike the one heard from last wins: both
                // paused with lastSeen 7 and 9 gives the one with 9.
                if (best == nullptr || (playing && !bestPlaying) ||
                    (playing == bestPlaying && candidate.lastSeen > best->lastSeen)) {
                    best = &candidate;
                }
            }
            if (current == nullptr || (best != nullptr && best->status == FollowedState::Status::Playing)) {
                current = best;
            }
        }
        followed = current != nullptr ? current->key : std::string();
    }

    // To be called after changes to players, on the follower's thread. Choosing and copying need
    // no lock, so the host's thread waits for the last assignment at most. With no player to
    // follow, an empty state goes out.
    void publish() {
        choose();
        FollowedState state;
        auto found = players.find(followed);
        if (found != players.end()) {
            const Player& player = found->second;
            state = player.track;
            state.busName = player.busName;
            state.identity = player.identity;
            state.status = player.status;
            state.positionInUs = player.positionInUs;
            state.positionReadAtMS = player.positionReadAtMS;
            state.seekSerial = player.seekSerial;
        }
        std::lock_guard<std::mutex> lock(mutex);
        published = state;
        ++version;
    }

    // -- Signals ---------------------------------------------------------------------------------

    static void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
        Native* self = static_cast<Native*>(data);
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        // The old owner goes first: when a name passes from :1.5 to :1.9 within one process,
        // addName would otherwise find it listed and keep the old owner. An empty string means no
        // owner, as for a name that is new or has vanished.
        if (*oldOwner != '\0') {
            self->removeName(oldOwner, name);
        }
        if (*newOwner != '\0') {
            self->addPlayer(name, newOwner);
        }
        self->publish();
    }

    static void onPropertiesChanged(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer data) {
        Native* self = static_cast<Native*>(data);
        Player* player = self->playerOwnedBy(sender);
        if (player == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
            return;
        }
        const gchar* interfaceName = nullptr;
        GVariant* changed = nullptr;
        const gchar** invalidated = nullptr;
        // &s and ^a&s borrow their strings from parameters, while @a{sv} adds a reference. So the
        // array and changed are released below, but not the strings.
        g_variant_get(parameters, "(&s@a{sv}^a&s)", &interfaceName, &changed, &invalidated);
        if (std::string(interfaceName) == kPlayerInterface) {
            const std::string key = player->key;
            bool moved = false;
            if (GVariant* status = g_variant_lookup_value(changed, "PlaybackStatus", nullptr)) {
                self->readStatus(*player, status);
                g_variant_unref(status);
                moved = true;
            }
            if (GVariant* metadata = g_variant_lookup_value(changed, "Metadata", nullptr)) {
                self->readMetadata(*player, metadata);
                g_variant_unref(metadata);
                moved = true;
            } else if (moved) {
                // Players correct a track in silence (VLC its length): read it again with the status.
                self->pollMetadata(*player);
            }
            bool gone = false;
            // An invalidated property has changed without its value being sent, so everything is
            // read anew, once even if both names are listed. After a failed refresh the player is
            // removed and must not be touched again.
            for (const gchar** name = invalidated; name != nullptr && *name != nullptr; ++name) {
                if (std::string(*name) == "Metadata" || std::string(*name) == "PlaybackStatus") {
                    gone = !self->refresh(*player);
                    break;
                }
            }
            if (gone) {
                self->removePlayer(key);
            } else {
                // Each announcement on the player interface counts as activity, even one of the
                // volume alone, and moves the player ahead of its equals in choose.
                player->lastSeen = ++self->seenCounter;
                if (moved) {
                    // Position is never announced: read it when the track or the status changes.
                    self->pollPosition(*player);
                }
            }
            self->publish();
        }
        g_free(invalidated);
        g_variant_unref(changed);
    }

    static void onSeeked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
        Native* self = static_cast<Native*>(data);
        Player* player = self->playerOwnedBy(sender);
        if (player == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(x)"))) {
            return;
        }
        gint64 position = 0;
        g_variant_get(parameters, "(x)", &position);
        player->positionInUs = std::max<int64_t>(0, position);
        player->positionReadAtMS = steadyNowMS();
        ++player->seekSerial;
        self->pollMetadata(*player);
        self->publish();
    }

    // -- Control ---------------------------------------------------------------------------------

    /// Whether the player says it allows it; a property it does not publish allows it.
    bool allows(Player& player, const char* property) {
        // Asked anew for each control, as the answer can change with the track. A failed call also
        // counts as allowed; the control itself then shows whether it works.
        GVariant* value = getProperty(player, kPlayerInterface, property, true);
        if (value == nullptr) {
            return true;
        }
        const bool allowed =
            !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
        g_variant_unref(value);
        return allowed;
    }

    // Acts on the player that publish chose last. Both CanControl and the property of the control
    // itself must allow it, or a problem line tells which one did not.
    void control(Control what) {
        auto found = players.find(followed);
        if (found == players.end()) {
            problem("no MPRIS player to control");
            return;
        }
        Player& player = found->second;
        const char* method = "PlayPause";
        const char* property = "CanPause";
        const char* doing = "pausing and playing";
        GVariant* parameters = nullptr;
        switch (what) {
        case Control::PlayPause:
            break;
        case Control::SeekBack:
        case Control::SeekForward:
            method = "Seek";
            property = "CanSeek";
            doing = "seeking";
            // Seek is relative, in microseconds, so a negative step goes back. The value is
            // floating until call takes it over.
            parameters = g_variant_new("(x)", what == Control::SeekBack ? -kSeekStepInUs : kSeekStepInUs);
            break;
        case Control::Next:
            method = "Next";
            property = "CanGoNext";
            doing = "going to the next track";
            break;
        case Control::Previous:
            method = "Previous";
            property = "CanGoPrevious";
            doing = "going to the previous track";
            break;
        }
        for (const char* can : {"CanControl", property}) {
            if (!allows(player, can)) {
                if (parameters != nullptr) {
                    // Nothing has taken the floating value yet: sinking makes the reference ours,
                    // and the unref then frees it.
                    g_variant_unref(g_variant_ref_sink(parameters));
                }
                problem(player.busName + " does not allow " + doing + " (" + can + " is false)");
                return;
            }
        }
        if (GVariant* reply = call(player.busName, kPlayerInterface, method, parameters, nullptr)) {
            g_variant_unref(reply);
        }
    }

    /// Runs the controls asked for, in order (on the follower's thread).
    static gboolean onControl(gpointer data) {
        Native* self = static_cast<Native*>(data);
        while (true) {
            Control what;
            {
                // Held only to take out one control. control runs without it, since a call can
                // block for seconds and problem locks the same mutex.
                std::lock_guard<std::mutex> lock(self->mutex);
                // One run can empty the queue for several invocations; the later ones find nothing
                // and end.
                if (self->controls.empty()) {
                    break;
                }
                what = self->controls.front();
                self->controls.pop_front();
            }
            self->control(what);
        }
        return G_SOURCE_REMOVE;
    }

    // -- The thread ------------------------------------------------------------------------------

    std::string connect() {
        // Signals go to the context that is the thread's default when it subscribes, so the
        // context must be pushed before this runs. "" means success, even when no player was found
        // or ListNames failed.
        const std::string address = sessionBusAddress();
        if (address.empty()) {
            return "no session bus (neither DBUS_SESSION_BUS_ADDRESS nor $XDG_RUNTIME_DIR/bus)";
        }
        GError* error = nullptr;
        // Not the shared connection of g_bus_get, so release may close it. MESSAGE_BUS_CONNECTION
        // makes it register with the bus, which then gives it a unique name.
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection == nullptr) {
            std::string message = "cannot connect to the session bus: " + std::string(error->message);
            g_error_free(error);
            return message;
        }
        // With exit-on-close set, GIO would end the whole host when the bus goes away.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        // Subscribed before the names are listed, so that a player starting in between is not
        // missed; its signal waits until the loop runs.
        subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", "org.mpris.MediaPlayer2", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
            &Native::onNameOwnerChanged, this, nullptr));
        subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kObjectPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Native::onPropertiesChanged, this, nullptr));
        subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, nullptr, kPlayerInterface, "Seeked", kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &Native::onSeeked, this, nullptr));
        GVariant* names = call("org.freedesktop.DBus", "org.freedesktop.DBus", "ListNames", nullptr,
                               G_VARIANT_TYPE("(as)"));
        if (names != nullptr) {
            GVariantIter* iter = nullptr;
            const gchar* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            std::vector<std::string> found;
            while (g_variant_iter_loop(iter, "&s", &name)) {
                if (std::string(name).rfind(kPlayerPrefix, 0) == 0) {
                    found.push_back(name);
                }
            }
            g_variant_iter_free(iter);
            g_variant_unref(names);
            for (const std::string& busName : found) {
                if (GVariant* owner =
                        call("org.freedesktop.DBus", "org.freedesktop.DBus", "GetNameOwner",
                             g_variant_new("(s)", busName.c_str()), G_VARIANT_TYPE("(s)"), true)) {
                    const gchar* unique = nullptr;
                    g_variant_get(owner, "(&s)", &unique);
                    addPlayer(busName, unique);
                    g_variant_unref(owner);
                }
            }
        }
        // Goes out even when no player was found, so the first take after start gets a state.
        publish();
        return std::string();
    }

    void release() {
        if (connection != nullptr) {
            for (guint id : subscriptions) {
                g_dbus_connection_signal_unsubscribe(connection, id);
            }
            subscriptions.clear();
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            // Runs what is still queued, such as a late onControl, while the connection and the
            // players exist, since those sources point to this object.
            while (g_main_context_iteration(context, FALSE)) {
            }
            g_object_unref(connection);
            connection = nullptr;
        }
        while (!players.empty()) {
            removePlayer(players.begin()->first);
        }
    }
};

MprisFollower::MprisFollower(Settings settingsIn) : settings(std::move(settingsIn)) {}

MprisFollower::~MprisFollower() {
    stop();
}

bool MprisFollower::start(std::string& error) {
    if (native) {
        return true;
    }
    native = std::make_unique<Native>(settings);
    // Carries the outcome of connect to the caller, who waits until the first scan of the players
    // is over.
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    Native* follower = native.get();
    native->thread = std::thread([follower, promise = std::move(started)]() mutable {
        g_main_context_push_thread_default(follower->context);
        const std::string failure = follower->connect();
        // From here start can return and stop can be called at once. Its quit is queued in the
        // context and runs once the loop does, so it is not lost.
        promise.set_value(failure);
        if (failure.empty()) {
            g_main_loop_run(follower->loop);
        }
        follower->release();
        g_main_context_pop_thread_default(follower->context);
    });
    error = result.get();
    // After a failure the thread ends by itself, but it still uses native in release, so it is
    // joined first.
    if (!error.empty()) {
        native->thread.join();
        native.reset();
        return false;
    }
    return true;
}

void MprisFollower::stop() {
    if (!native) {
        return;
    }
    // The quit waits its turn behind a handler that is running, so stop can take as long as that
    // handler's calls to a slow player. native may go only after the join.
    g_main_context_invoke(native->context, quitLoop, native->loop);
    native->thread.join();
    native.reset();
}

void MprisFollower::control(Control what) {
    if (!native) {
        return;
    }
    {
        // Handed over under the lock: the main context's own queue is no synchronisation that
        // ThreadSanitizer sees.
        std::lock_guard<std::mutex> lock(native->mutex);
        native->controls.push_back(what);
    }
    g_main_context_invoke(native->context, &Native::onControl, native.get());
}

bool MprisFollower::take(FollowedState& state) {
    if (!native) {
        return false;
    }
    std::lock_guard<std::mutex> lock(native->mutex);
    if (native->version == native->takenVersion) {
        return false;
    }
    native->takenVersion = native->version;
    state = native->published;
    // The copy from published has no problem lines, so the swap hands each line out once. States
    // published between two takes are skipped, but their problem lines are kept.
    state.problems.swap(native->pendingProblems);
    native->pendingProblems.clear();
    return true;
}

} // namespace DararizudHost
