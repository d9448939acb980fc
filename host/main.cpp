// dararizud-host: the substitute host. It loads a visualizer plug-in and speaks the host's side of
// the protocol to it: the built-in demo (the default), audio files in real time, renders to video,
// session scripts, and the plug-in's registration. host/README.md has the details.
#include "follow/FollowSession.h"
#include "follow/MprisFollower.h"
#include "follow/PrivateSessionBus.h"
#include "protocol/HostSession.h"
#include "protocol/LibraryMessages.h"
#include "protocol/PluginPreferences.h"
#include "protocol/RegistrationReport.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"
#include "shows/ShowPlanMaker.h"
#include "shows/ShowPlayer.h"
#include "shows/ShowRenderer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace DararizudHost;

namespace {

// Goes to standard output when help was asked for and to standard error after a usage error, so
// the text never mixes with a command's output.
void printUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: dararizud-host [OPTIONS]\n"
        "       [demo|play FILE...|render FILE... -o OUT|follow|run SCRIPT|info|probe]\n"
        "  demo          the built-in demo (the default): in a window when there is a display, else\n"
        "                headless with frames saved to a folder (--output, default dararizud-demo)\n"
        "  play FILE...  plays audio files in real time in a window, with their sound, tags, covers\n"
        "                and lyrics (keys: space pause, left/right seek, n next, + or = louder, - softer,\n"
        "                m mute, f full screen, q quit)\n"
        "  render FILE... -o OUT\n"
        "                renders the files headless into a video (OUT.mp4, .mkv, .mov) with their\n"
        "                audio, or into a folder of PNG frames (OUT/)\n"
        "  follow        shows what a media player on the session bus (MPRIS) plays, in a window\n"
        "                (or --headless with frames saved to --output); --player NAME picks the\n"
        "                player (the end of its bus name, or its Identity); Linux only\n"
        "  run SCRIPT    plays a session script (- reads it from standard input)\n"
        "  info          loads the plug-in and shows what it registers\n"
        "  probe         sends each message that needs no show and prints the status it gets\n"
        "options:\n"
        "  --plugin PATH   the plug-in library (default: the one beside this program)\n"
        "  --size WxH      canvas or video size (demo and play 960x540, render 1280x720)\n"
        "  --fps N         frames a second of a render (default 30)\n"
        "  -o, --output P  where a render or a headless demo goes\n"
        "  --headless      demo and play without a window (frames saved to --output)\n"
        "  --effect NAME   shows covers through this effect from now on (None, Flag, Cuboid,\n"
        "                  Kaleidoscope, Vertigo, Slide, Plasma): sets the visualizer's preference\n"
        "  --player NAME   follow: the player to follow (default: the one that plays)\n"
        "  --trace         prints every message and its status to standard error\n"
        "exit status: 0 when everything went well, 1 when anything failed, 2 on a usage error\n");
}

void printHelp() {
    printUsage(stdout);
    std::printf("\n%s", ScriptParser::commandSummary());
}

// Reads and parses the whole script before a runner exists, so a syntax error in the last line
// means that no command has run. Any failure gives status 1, with the script's name in the
// message; standard input is called "stdin" there.
int runScript(const std::string& pluginPath, const std::string& scriptPath, bool trace) {
    std::string script;
    std::string scriptName = scriptPath;
    if (scriptPath == "-") {
        scriptName = "stdin";
        std::ostringstream text;
        text << std::cin.rdbuf();
        script = text.str();
    } else {
        std::ifstream file(scriptPath, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "dararizud-host: cannot open the script '%s'\n", scriptPath.c_str());
            return 1;
        }
        script.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::vector<ScriptCommand> commands;
    ScriptError error;
    if (!ScriptParser::parse(script, commands, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.describe(scriptName).c_str());
        return 1;
    }
    ScriptRunner::Settings settings;
    settings.pluginPath = pluginPath;
    settings.scriptName = scriptName;
    // A null stream stands for no tracing; sessionSettings uses the same convention.
    settings.trace = trace ? stderr : nullptr;
    ScriptRunner runner(settings);
    if (!runner.run(commands, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.describe(scriptName).c_str());
        return 1;
    }
    return 0;
}

// Loads the plug-in, initialises it, prints what it registered, initialises the visualizer and
// shuts down. The order matters: the registration is read only after isRegistered() has confirmed
// it. Status 0 needs both initialisations to return kVisualNoErr.
int runInfo(const std::string& pluginPath) {
    HostSession session;
    std::string error;
    if (!session.load(pluginPath, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.c_str());
        return 1;
    }
    const VisualStatus status = session.initialise();
    std::printf("iTunesPluginMain init: status %d\n", static_cast<int>(status));
    if (!session.isRegistered()) {
        std::fprintf(stderr, "dararizud-host: the plug-in did not register a visualizer\n");
        return 1;
    }
    std::fputs(RegistrationReport::format(session.registrationHeader(), session.registration()).c_str(),
               stdout);
    const VisualStatus initStatus = session.sendVisualInit();
    std::printf("visualizer init: status %d, handler reference %s\n", static_cast<int>(initStatus),
                session.registration().refCon ? "set" : "0");
    session.shutdown();
    return status == kVisualNoErr && initStatus == kVisualNoErr ? 0 : 1;
}

// Packs four characters into one number, the first in the highest byte: "abcd" becomes 0x61626364.
// The parameter type accepts only literals of four characters plus the terminating zero. Going
// through uint8_t keeps a character above 0x7F from spreading its sign into the higher bytes.
constexpr VisualCode fourCharacterCode(const char (&text)[5]) {
    return static_cast<VisualCode>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<VisualCode>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<VisualCode>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// The reverse of fourCharacterCode: shifts of 24, 16, 8 and 0 take the bytes from the highest
// down, so 0x61626364 gives "abcd".
std::string codeText(VisualCode code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += static_cast<char>((code >> shift) & 0xFF);
    }
    return text;
}

// Sends messages in the order of a plug-in's life: its own initialisation, messages to the main
// entry point, the visualizer's initialisation, messages to its handler, then the cleanup. The
// statuses are printed but not judged, so the result is 0 once the plug-in has loaded and
// registered, whatever it answers.
int runProbe(const std::string& pluginPath) {
    HostSession session;
    std::string error;
    if (!session.load(pluginPath, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.c_str());
        return 1;
    }
    // The entry point is called directly for the codes below. It is valid only while the session
    // keeps the library loaded, so it must not be used after shutdown().
    PluginMainProc mainProc = session.entryPoint();
    auto reportMain = [](VisualCode code, VisualStatus status) {
        std::printf("iTunesPluginMain '%s': %d\n", codeText(code).c_str(), static_cast<int>(status));
    };
    auto reportVisual = [](VisualCode code, VisualStatus status) {
        std::printf("VisualPluginHandler '%s': %d\n", codeText(code).c_str(), static_cast<int>(status));
    };
    reportMain(kPluginInitMessage, session.initialise());
    if (!session.isRegistered()) {
        std::fprintf(stderr, "dararizud-host: the plug-in did not register a visualizer\n");
        return 1;
    }
    // The list's type is spelled out so that the named constants and the computed code are
    // converted to one element type.
    for (VisualCode code : std::initializer_list<VisualCode>{kPluginIdleMessage, kPluginPrepareToQuitMessage,
                                                             fourCharacterCode("xxxx")}) {
        reportMain(code, mainProc(code, nullptr, nullptr));
    }
    reportVisual(kVisualPluginInitMessage, session.sendVisualInit());
    for (VisualCode code : std::initializer_list<VisualCode>{
             kVisualPluginEnableMessage, kVisualPluginDisableMessage, kVisualPluginIdleMessage,
             kVisualPluginDisplayChangedMessage, fourCharacterCode("zzzz")}) {
        reportVisual(code, session.send(code, nullptr));
    }
    // One call ends both the visualizer and the plug-in, so the two cleanup lines can be printed
    // only after it returns.
    const HostSession::ShutdownStatus cleanup = session.shutdown();
    reportVisual(kVisualPluginCleanupMessage, cleanup.visualCleanup);
    reportMain(kPluginCleanupMessage, cleanup.mainCleanup);
    return 0;
}

// Shared by the signal handler and the shows, which get its address through their settings. At
// namespace scope it outlives every show. Nothing here sets it back to false: one interrupt holds
// until the process ends.
std::atomic<bool> interruptRequested{false};

// Does no more than set the flag, since a signal can arrive in the middle of any call, where
// printing or allocating memory isn't allowed. Ending the show is left to the code that reads the
// flag.
void requestInterrupt(int) {
    interruptRequested.store(true);
}

// What the command line asked for. A width of 0 means that --size wasn't given, and then each
// command keeps the default size of its own settings; parseSize sets width and height together, so
// testing the width is enough. An empty output likewise makes playShow and runFollow choose a
// folder name.
struct Options {
    std::string pluginPath;
    std::string command;
    std::vector<std::string> arguments;
    std::string output;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t framesPerSecond = 30;
    std::string effect;
    std::string player;
    bool headless = false;
    bool trace = false;
};

// The %c at the end catches anything after the height: "1280x720" gives 2 conversions and passes,
// "1280x720p" gives 3 and "1280" gives 1, and both are refused. width and height are written only
// on success, after the range check.
bool parseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    unsigned w = 0;
    unsigned h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 7680 ||
        h > 4320) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// 0 when the options are sound; else the exit status of a usage error (after saying why).
int parseOptions(int argc, char** argv, Options& options) {
    // Set before the loop, so that --plugin replaces it.
    options.pluginPath = PluginLibrary::defaultPath(argv[0]);
    auto usageError = [](const std::string& message) {
        std::fprintf(stderr, "dararizud-host: %s\n", message.c_str());
        printUsage(stderr);
        return 2;
    };
    // Options may stand before or after the command, and a repeated option replaces its earlier
    // value.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Only tells that another word follows. That word is taken as the value whatever it looks
        // like: "-o --trace" names an output called "--trace" and turns no tracing on.
        const bool hasValue = i + 1 < argc;
        if (word == "--plugin" && hasValue) {
            options.pluginPath = argv[++i];
        } else if (word == "--player" && hasValue) {
            options.player = argv[++i];
        } else if (word == "--trace") {
            options.trace = true;
        } else if (word == "--headless") {
            options.headless = true;
        } else if ((word == "-o" || word == "--output") && hasValue) {
            options.output = argv[++i];
        } else if (word == "--size" && hasValue) {
            if (!parseSize(argv[++i], options.width, options.height)) {
                return usageError("--size takes WIDTHxHEIGHT, each from 16 to 7680x4320, such as 1280x720");
            }
        } else if (word == "--fps" && hasValue) {
            const int rate = std::atoi(argv[++i]);
            // atoi gives 0 for a word that isn't a number, so the lower limit refuses that as
            // well.
            if (rate < 1 || rate > 240) {
                return usageError("--fps takes a number of frames a second from 1 to 240");
            }
            options.framesPerSecond = static_cast<uint32_t>(rate);
        } else if (word == "--effect" && hasValue) {
            options.effect = argv[++i];
            if (!PluginPreferences::isEffectName(options.effect)) {
                return usageError("--effect takes one of None, Flag, Cuboid, Kaleidoscope, Vertigo, Slide, "
                                  "Plasma (not '" +
                                  options.effect + "')");
            }
        } else if (word == "--player" || word == "--plugin" || word == "-o" || word == "--output" ||
                   word == "--size" || word == "--fps" || word == "--effect") {
            // The branches above take these options when a word follows, so here the option is the
            // last word of the line.
            return usageError(
                word == "--player"
                    ? std::string("--player needs a name: the end of the player's bus name, or its "
                                  "Identity (such as vlc)")
                    : word + " needs a value");
        } else if (word == "--help" || word == "-h") {
            printHelp();
            // Returning 0 would tell main to carry on with a command, so help ends the process
            // here.
            std::exit(0);
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            // A lone "-" isn't treated as an option, because run takes it as the name of standard
            // input.
            return usageError("unknown option '" + word + "'");
        } else if (options.command.empty()) {
            // The first word that is no option is the command and the later ones are its
            // arguments, so "song.mp3 play" is refused by main as an unknown command.
            options.command = word;
        } else {
            options.arguments.push_back(word);
        }
    }
    if (options.command.empty()) {
        options.command = "demo";
    }
    return 0;
}

/// Renders and headless shows run by the frame clock: they get a session bus of their own, where the
/// host's player and the plug-in meet, for the lyrics whatever bus the desktop has, and so that no
/// program on the desktop follows a player that races ahead. Without one the show goes on, after a line.
void startOwnBus(PrivateSessionBus& bus) {
    std::string error;
    // A failure without a reason, as on Windows, where there is no such bus, passes in silence. On
    // success the bus's address is in this process's environment, so this has to run before
    // anything of the show looks for a bus.
    if (!bus.start(error) && !error.empty()) {
        std::fprintf(stderr, "dararizud-host: %s; the plug-in gets no lyrics\n", error.c_str());
    }
}

ShowSession::Settings sessionSettings(const Options& options) {
    ShowSession::Settings settings;
    settings.pluginPath = options.pluginPath;
    settings.trace = options.trace ? stderr : nullptr;
    return settings;
}

// Common to demo and play. demo chooses the folder name, turns the sound off and allows a show
// without a window when none can be opened; allRead tells whether the files given were all usable,
// and only affects the exit status.
int playShow(const Options& options, const ShowPlan& plan, bool allRead, bool demo) {
    ShowPlayer::Settings settings;
    settings.session = sessionSettings(options);
    settings.window = !options.headless;
    settings.headlessWhenNoWindow = demo;
    // Without --size the player's default size stays.
    if (options.width != 0) {
        settings.width = options.width;
        settings.height = options.height;
    }
    const std::string folder =
        options.output.empty() ? std::string(demo ? "dararizud-demo" : "dararizud-play") : options.output;
    settings.snapshotFolder = folder;
    settings.interrupt = &interruptRequested;
    settings.announceKeys = true;
    settings.sound = !demo; // the demo's songs have no sound
    settings.keepScreenOn = true;
    // Declared before the player and so destroyed after it: whatever the player has on the bus
    // ends while the daemon still runs. The callback refers to this variable, which is one more
    // reason for it to live longer.
    PrivateSessionBus bus;
    // The bus is started only if the player calls this, so a show in a window stays on the
    // desktop's bus.
    settings.beforeHeadless = [&bus] { startOwnBus(bus); };
    ShowPlayer player(settings);
    const bool played = player.play(plan);
    // A show that never began gets no summary line.
    if (!player.hasStarted()) {
        return 1;
    }
    if (!player.playedInWindow()) {
        std::printf("played %zu track%s headless; %d frame%s saved in %s\n", player.tracksPlayed(),
                    player.tracksPlayed() == 1 ? "" : "s", player.snapshotsSaved(),
                    player.snapshotsSaved() == 1 ? "" : "s", folder.c_str());
    } else {
        std::printf("played %zu track%s in a window\n", player.tracksPlayed(),
                    player.tracksPlayed() == 1 ? "" : "s");
    }
    // Status 0 needs a show that played well, files that could all be read, and no interrupt.
    return played && allRead && !interruptRequested.load() ? 0 : 1;
}

// Follows a player on the bus the desktop already has. Unlike playShow and runRender it starts no
// bus of its own, because the players to be followed wouldn't be on it.
int runFollow(const Options& options) {
    if (!options.arguments.empty()) {
        std::fprintf(stderr, "dararizud-host: follow takes no files (--player NAME picks the player)\n");
        printUsage(stderr);
        return 2;
    }
    if (!MprisFollower::isAvailable()) {
        std::fprintf(stderr, "dararizud-host: follow needs D-Bus (Linux)\n");
        return 2;
    }
    MprisFollower::Settings followerSettings;
    followerSettings.wantedPlayer = options.player;
    MprisFollower follower(followerSettings);
    std::string error;
    // The follower is started before the session is made, so a missing bus is reported before any
    // window opens.
    if (!follower.start(error)) {
        std::fprintf(stderr, "dararizud-host: cannot follow a player: %s\n", error.c_str());
        return 1;
    }
    FollowSession::Settings settings;
    settings.session = sessionSettings(options);
    settings.window = !options.headless;
    if (options.width != 0) {
        settings.width = options.width;
        settings.height = options.height;
    }
    const std::string folder = options.output.empty() ? std::string("dararizud-follow") : options.output;
    // Frames are saved only without a window, so the folder is left unset otherwise.
    if (options.headless) {
        settings.snapshotFolder = folder;
    }
    settings.interrupt = &interruptRequested;
    // The session gets the follower's own clock, so that times from both can be compared.
    settings.steadyClock = &MprisFollower::steadyNowMS;
    if (!options.player.empty()) {
        std::printf("looking for the player '%s'\n", options.player.c_str());
    }
    settings.announceKeys = true;
    // Output to a pipe or a file is held back in a buffer; without the flush the line above could
    // appear only after the show.
    std::fflush(stdout);
    // The follower is declared earlier, so it outlives the session that uses it, and it is stopped
    // only once run() has returned.
    FollowSession session(settings, follower);
    const bool followed = session.run();
    follower.stop();
    if (options.headless) {
        std::printf("followed headless; %d frame%s saved in %s\n", session.snapshotsSaved(),
                    session.snapshotsSaved() == 1 ? "" : "s", folder.c_str());
    }
    return followed ? 0 : 1;
}

int runDemo(const Options& options) {
    ShowPlan plan;
    std::string error;
    if (!ShowPlanMaker::demo(plan, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.c_str());
        return 1;
    }
    // The demo reads no files given by the user, so allRead is simply true.
    return playShow(options, plan, true, true);
}

int runPlay(const Options& options) {
    if (options.arguments.empty()) {
        std::fprintf(stderr, "dararizud-host: play needs audio files\n");
        printUsage(stderr);
        return 2;
    }
    bool allRead = true;
    // Files that can't be used are reported to standard error and clear allRead. The show goes on
    // with the remaining tracks, but the exit status is then 1; only an empty plan stops here.
    const ShowPlan plan = ShowPlanMaker::fromFiles(options.arguments, stderr, allRead);
    if (plan.tracks.empty()) {
        std::fprintf(stderr, "dararizud-host: none of the files can be played\n");
        return 1;
    }
    return playShow(options, plan, allRead, false);
}

int runRender(const Options& options) {
    // Unlike play, a render has no default output, so -o is required.
    if (options.arguments.empty() || options.output.empty()) {
        std::fprintf(stderr,
                     "dararizud-host: render needs audio files and -o OUT (a video file or a folder)\n");
        printUsage(stderr);
        return 2;
    }
    bool allRead = true;
    const ShowPlan plan = ShowPlanMaker::fromFiles(options.arguments, stderr, allRead);
    if (plan.tracks.empty()) {
        std::fprintf(stderr, "dararizud-host: none of the files can be rendered\n");
        return 1;
    }
    ShowRenderer::Settings settings;
    settings.session = sessionSettings(options);
    if (options.width != 0) {
        settings.width = options.width;
        settings.height = options.height;
    }
    settings.framesPerSecond = options.framesPerSecond;
    settings.output = options.output;
    settings.interrupt = &interruptRequested;
    // Declared before the renderer, so the daemon is still there when the renderer is destroyed.
    PrivateSessionBus bus;
    // A render always runs by the frame clock, so the bus is started at once, not through a
    // callback as in playShow.
    startOwnBus(bus);
    ShowRenderer renderer(settings);
    const bool rendered = renderer.render(plan);
    // A reference into the renderer, valid only as long as it lives.
    const ShowRenderer::Report& report = renderer.report();
    // The line is printed for a render that failed or was interrupted too, as long as it wrote a
    // frame.
    if (report.frames > 0) {
        // Frames over elapsed time: 900 frames in 45 s give 20.0 a second. The test avoids a
        // division by zero when no time was measured.
        const double rate =
            report.wallSeconds > 0.0 ? static_cast<double>(report.frames) / report.wallSeconds : 0.0;
        std::printf("%s %llu frames (%.1f s of video) to %s in %.1f s: %.1f frames a second; plug-in %.1f s, "
                    "encoding %.1f s\n",
                    report.interrupted ? "interrupted after" : "rendered",
                    static_cast<unsigned long long>(report.frames), report.videoSeconds,
                    options.output.c_str(), report.wallSeconds, rate, report.pluginSeconds,
                    report.encodingSeconds);
    }
    return rendered && allRead ? 0 : 1;
}

} // namespace

// Reads the options, sets up messages and signals, stores the effect and then hands over to one
// command, whose result becomes the exit status.
int main(int argc, char** argv) {
    Options options;
    // Anything but 0 is a usage error that has already been explained.
    if (const int status = parseOptions(argc, argv, options)) {
        return status;
    }
    // The media libraries' messages become the host's own lines, naming the file they are about.
    LibraryMessages::install(stderr);
    // Installed before any command runs, so that Ctrl+C or a termination request lets a show
    // finish properly, its video and its bus included, instead of ending the process on the spot.
    std::signal(SIGINT, &requestInterrupt);
    std::signal(SIGTERM, &requestInterrupt);
    if (!options.effect.empty()) {
        // As the visualizer's settings would: the plug-in reads it when the show starts.
        std::string error;
        // Written before the command is chosen, so the plug-in finds it whichever command loads
        // it. The value stays in the preferences file after the host ends. If it can't be stored,
        // nothing is run.
        if (!PluginPreferences::setText("kCoverArtEffectPref", options.effect, error)) {
            std::fprintf(stderr, "dararizud-host: %s\n", error.c_str());
            return 1;
        }
        std::printf("effect %s (set in %s)\n", options.effect.c_str(), PluginPreferences::filePath().c_str());
    }
    const std::string& command = options.command;
    if (command == "demo") {
        return runDemo(options);
    }
    if (command == "play") {
        return runPlay(options);
    }
    if (command == "render") {
        return runRender(options);
    }
    if (command == "follow") {
        return runFollow(options);
    }
    if (command == "run") {
        // Exactly one script is accepted; a missing or an extra word is a usage error.
        if (options.arguments.size() != 1) {
            std::fprintf(stderr, "dararizud-host: run needs a script (a file, or - for standard input)\n");
            printUsage(stderr);
            return 2;
        }
        return runScript(options.pluginPath, options.arguments[0], options.trace);
    }
    if (command == "info") {
        return runInfo(options.pluginPath);
    }
    if (command == "probe") {
        return runProbe(options.pluginPath);
    }
    // Only words that match none of the commands above get here; parseOptions has already turned a
    // missing command into "demo".
    std::fprintf(stderr, "dararizud-host: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
