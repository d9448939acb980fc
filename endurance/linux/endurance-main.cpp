// dararizud-endurance: an hour (or --minutes N) of show through dararizud-host on a headless canvas,
// where the host's virtual clock lets the show run faster than real time. It writes the show's
// script (ShowScript) and covers (CoverSet) into a work folder, runs `dararizud-host run -` with the
// script on standard input, and samples the host's resident memory, descriptors and threads each
// time the host prints a show minute's marker; then it judges the growth after the warm-up.
// Lyrics reach the plug-in over the session bus: run it under dbus-run-session for them.
#include "CoverSet.h"
#include "GrowthCheck.h"
#include "ProcessProbe.h"
#include "ShowScript.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

using namespace DararizudEndurance;

namespace {

// Five readings with four gaps of 50 ms between them add about 0.2 seconds to each sampled minute.
constexpr int kReadings = 5;
constexpr useconds_t kReadingGapInUS = 50000;

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: dararizud-endurance [--minutes N] [--warm-up N] [--host PATH] [--plugin PATH]\n"
                 "                           [--work DIR] [--memory-bound MB] [--count-bound N]\n"
                 "  --minutes N       show minutes (default 60)\n"
                 "  --warm-up N       minutes before growth is counted (default 5, at most minutes - 1)\n"
                 "  --host PATH       dararizud-host (default: beside this program)\n"
                 "  --plugin PATH     the plug-in library (default: Dararizud.so beside this program)\n"
                 "  --work DIR        where the covers, lyrics, script and settings go (default: a new\n"
                 "                    temporary folder, removed at the end)\n"
                 "  --memory-bound MB allowed growth of resident memory (default 8)\n"
                 "  --count-bound N   allowed growth of descriptors and threads (default 2)\n"
                 "Exit status: 0 when the show ran and stayed flat, 1 otherwise, 2 on a usage error.\n");
}

// Accepts a whole, non-negative decimal number: "12" passes, while "", "12x" and "-1" are refused.
// The value is overwritten even when the answer is false, so callers use it only on true.
bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

// Goes by the running program's own path, so the result does not depend on the current folder. If
// the link cannot be read, the name is taken relative to that folder instead of throwing.
std::string besideSelf(const char* name) {
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return (self.empty() ? std::filesystem::path(".") : self.parent_path()) / name;
}

// A pipe may take only part of a long text, so it goes on from where the last write stopped. An
// interrupted write is tried again; any other failure ends it with false.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The defaults are repeated in the usage text and have to change together with it. An empty work
// means a temporary folder.
struct Options {
    long minutes = 60;
    long warmUp = 5;
    long memoryMB = 8;
    long countBound = 2;
    std::string host = besideSelf("dararizud-host");
    std::string plugin = besideSelf("Dararizud.so");
    std::string work;
};

// Returns the exit status when the program should end (0 after the help, 2 on a usage error) and
// -1 when the show should run.
int parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            printUsage(stdout);
            return 0;
        }
        // Apart from the help, each option takes a value, so a word left alone at the end is an
        // error whatever it says.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "dararizud-endurance: unknown option or missing value: %s\n",
                         option.c_str());
            printUsage(stderr);
            return 2;
        }
        const char* value = argv[++i];
        long number = 0;
        // The numeric options share one parser; null means that the option is not one of them.
        long* target = option == "--minutes"        ? &options.minutes
                       : option == "--warm-up"      ? &options.warmUp
                       : option == "--memory-bound" ? &options.memoryMB
                       : option == "--count-bound"  ? &options.countBound
                                                    : nullptr;
        if (target != nullptr) {
            if (!parseNumber(value, number)) {
                std::fprintf(stderr, "dararizud-endurance: %s needs a number, not '%s'\n", option.c_str(),
                             value);
                return 2;
            }
            *target = number;
        } else if (option == "--host") {
            options.host = value;
        } else if (option == "--plugin") {
            options.plugin = value;
        } else if (option == "--work") {
            options.work = value;
        } else {
            std::fprintf(stderr, "dararizud-endurance: unknown option: %s\n", option.c_str());
            printUsage(stderr);
            return 2;
        }
    }
    if (options.minutes < 2) {
        std::fprintf(stderr, "dararizud-endurance: --minutes must be at least 2\n");
        return 2;
    }
    // Keeps two samples to compare, the least summarise() accepts: --minutes 3 with the default
    // warm-up of 5 gives 2, so minutes 2 and 3 remain.
    if (options.warmUp >= options.minutes) {
        options.warmUp = options.minutes - 1;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    const int usage = parseOptions(argc, argv, options);
    if (usage >= 0) {
        return usage;
    }
    // If the host ends early, writing the script to it must fail with an error that writeAll
    // reports; by default the signal would kill this program.
    signal(SIGPIPE, SIG_IGN);

    std::error_code fault;
    const bool temporary = options.work.empty();
    if (temporary) {
        // An array and not a pointer to the literal, because mkdtemp writes the final name over
        // the X's.
        char folder[] = "/tmp/dararizud-endurance-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::fprintf(stderr, "dararizud-endurance: cannot make a temporary folder: %s\n",
                         std::strerror(errno));
            return 1;
        }
        options.work = folder;
    }
    // The paths of the covers, the lyrics and the settings folder are all built from this one, and
    // XDG_CONFIG_HOME has to be absolute.
    options.work = std::filesystem::absolute(options.work, fault).string();
    std::filesystem::create_directories(options.work + "/config", fault);

    const auto started = std::chrono::steady_clock::now();
    CoverSet covers;
    ShowScript show;
    std::string error;
    // Both come before compose(), which refers to the files they have written.
    if (!covers.make(options.work, error) || !show.writeLyrics(options.work, error)) {
        std::fprintf(stderr, "dararizud-endurance: %s\n", error.c_str());
        return 1;
    }
    const std::string script = show.compose(static_cast<int>(options.minutes), covers.covers());
    // A copy to look at or run again; the host gets the script through the pipe.
    std::ofstream(options.work + "/show.script", std::ios::binary) << script;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        std::printf("dararizud-endurance: no session bus, so the plug-in gets no lyrics (run under "
                    "dbus-run-session for them)\n");
    }
    std::printf("dararizud-endurance: %ld show minutes of %s through %s, in %s; bounds after minute %ld: "
                "rss +%ld MB, fds and threads +%ld\n",
                options.minutes, options.plugin.c_str(), options.host.c_str(), options.work.c_str(),
                options.warmUp, options.memoryMB, options.countBound);
    std::fflush(stdout);

    int input[2];
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the host, while the copies made by dup2
    // stay open there. If the host inherited the write end of its own input, it would never see
    // the script end.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "dararizud-endurance: cannot make pipes: %s\n", std::strerror(errno));
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These run in the child: the script becomes its standard input, and its standard output comes
    // back here. Standard error stays shared with this program.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The effect preference goes into a settings folder of the show's own.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // An inherited setting is left out, or the host would find the name twice. 16 is the
        // length of the name with its equals sign.
        if (std::strncmp(*variable, "XDG_CONFIG_HOME=", 16) != 0) {
            environment.emplace_back(*variable);
        }
    }
    environment.push_back("XDG_CONFIG_HOME=" + options.work + "/config");
    std::vector<char*> envp;
    // The pointers are taken only once the list is complete: another push_back could move the
    // strings and leave them dangling. The same holds for the arguments below.
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = {options.host, "--plugin", options.plugin, "run", "-"};
    std::vector<char*> argp;
    for (std::string& argument : arguments) {
        argp.push_back(argument.data());
    }
    argp.push_back(nullptr);
    pid_t host = 0;
    // The path is used as it stands, without a search through PATH. The error comes back as the
    // result and not in errno, hence strerror(spawned) below.
    const int spawned = posix_spawn(&host, options.host.c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The host's ends must be closed here too. While this process held output[1], the reading loop
    // below would never meet the end of the output.
    close(input[0]);
    close(output[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "dararizud-endurance: cannot start %s: %s\n", options.host.c_str(),
                     std::strerror(spawned));
        return 1;
    }
    // The host reads the whole script before it runs a line, so it can all go at once.
    const bool sent = writeAll(input[1], script);
    close(input[1]);

    // Each minute ends in another state of the show (canvas size, effect, cover, lyrics), and memory
    // follows the state (and the allocator's mood): a minute is compared with the minute of the same
    // state whole cycles before, not with its neighbours.
    GrowthCheck check(ProcessProbe::measures(), {options.memoryMB * 1024, options.countBound}, "minute",
                      GrowthCheck::Judge::Cycles, ShowScript::kCycleMinutes);
    const std::string marker = ShowScript::kMinuteMarker;
    // The stream takes over the descriptor, so fclose closes both.
    std::FILE* lines = fdopen(output[0], "r");
    std::string line;
    bool sampleFailed = false;
    // Runs until the host closes its output. Lines may be of any length, and those without a
    // marker are passed on as they are.
    for (int c = std::fgetc(lines); c != EOF; c = std::fgetc(lines)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line.compare(0, marker.size(), marker) == 0) {
            ProcessSample sample;
            // The number follows the marker directly and ends at the space before "time=", so
            // "endurance-minute 12 time=..." gives 12.
            sample.at = std::strtol(line.c_str() + marker.size(), nullptr, 10);
            // The least of a few readings: a worker thread (and its descriptors) that comes and goes
            // between two of them is not what stays.
            bool read = true;
            for (int reading = 0; reading < kReadings && read; ++reading) {
                ProcessSample next;
                read = ProcessProbe::sampleProcess(host, next, error);
                // The first reading fills the sample, and later ones can only lower it. Each
                // measure is lowered by itself, so the values may come from different readings:
                // threads of 9, 7, 8, 7 and 7 give 7.
                if (read && sample.values.empty()) {
                    sample.values = next.values;
                }
                for (size_t i = 0; read && i < next.values.size() && i < sample.values.size(); ++i) {
                    sample.values[i] = std::min(sample.values[i], next.values[i]);
                }
                if (reading + 1 < kReadings) {
                    usleep(kReadingGapInUS);
                }
            }
            // A failed reading does not end the loop: the output still has to be drained, or the
            // host would block on a full pipe. The flag makes the exit status 1.
            if (!read) {
                std::fprintf(stderr, "dararizud-endurance: %s\n", error.c_str());
                sampleFailed = true;
            } else {
                const auto wall = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::steady_clock::now() - started);
                std::printf("%s (wall %llds)\n", line.c_str(), static_cast<long long>(wall.count()));
                check.add(sample, stdout);
            }
        } else {
            std::printf("%s\n", line.c_str());
        }
        line.clear();
    }
    std::fclose(lines);
    int status = 0;
    // Waiting only after the last sample also keeps the process id from being given to another
    // process while it is sampled. A wait broken by a signal is repeated.
    while (waitpid(host, &status, 0) < 0 && errno == EINTR) {
    }
    // A script that was not fully delivered counts as a failure even if the host ended with 0.
    const bool hostOk = sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!hostOk) {
        if (WIFSIGNALED(status)) {
            std::printf("dararizud-endurance: the host died of signal %d\n", WTERMSIG(status));
        } else {
            std::printf("dararizud-endurance: the host ended with status %d\n",
                        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }
    // The script prints a marker for minute 0 as well, so 60 minutes make 61 samples.
    const bool complete = static_cast<long>(check.sampleCount()) == options.minutes + 1;
    if (!complete) {
        std::printf("dararizud-endurance: %zu of %ld samples taken\n", check.sampleCount(),
                    options.minutes + 1);
    }
    // Runs even after the host failed, so that the samples taken until then are still summed up.
    const bool flat = check.summarise(options.warmUp, stdout);
    // Only a folder made here is removed; one given with --work stays with its files.
    if (temporary) {
        std::filesystem::remove_all(options.work, fault);
    }
    return hostOk && complete && flat && !sampleFailed ? 0 : 1;
}
