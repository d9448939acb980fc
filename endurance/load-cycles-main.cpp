// dararizud-load-cycles: loads and unloads the plug-in many times in one process, the way a player
// does when the user switches visualizers, and checks that the process does not grow: each cycle
// loads the library, registers, shows the visualizer on a canvas (headless on Linux, a window on
// Windows), draws one frame, hides it, cleans up and unloads. Samples every --every cycles and at the
// end; exit status 1 when growth from the first sample to the end is outside the bounds.
#include "GrowthCheck.h"
#include "HeapCensus.h"
#include "PlayerLibraries.h"
#include "ProcessProbe.h"
#include "protocol/PluginLibrary.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace DararizudEndurance;
using DararizudHost::ScriptCommand;
using DararizudHost::ScriptParser;
using DararizudHost::ScriptRunner;

namespace {

#ifdef _WIN32
constexpr const char* kDefaultCanvas = "window";
#else
constexpr const char* kDefaultCanvas = "headless";
#endif

// Writes to the stream the caller picks: stdout when help was asked for, stderr after a bad
// option. The %s in the text is filled from kDefaultCanvas, so the help names the default of the
// platform it was built for.
void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: dararizud-load-cycles [--cycles N] [--every N] [--canvas headless|window]\n"
        "                             [--plugin PATH] [--memory-bound MB] [--count-bound N] [--heap]\n"
        "  --cycles N        load/show/unload cycles (default 1000)\n"
        "  --every N         sample every N cycles (default 100); growth counts from the first\n"
        "                    sample, so the first N cycles are the warm-up\n"
        "  --canvas KIND     where the plug-in draws (default %s)\n"
        "  --plugin PATH     the plug-in library (default: beside this program)\n"
        "  --memory-bound MB allowed growth of memory (default 8)\n"
        "  --count-bound N   allowed change of descriptors, handles, objects, threads (default 2)\n"
        "  --heap            also count the heap blocks in use at each sample and print, by size,\n"
        "                    the blocks that the cycles after the warm-up left behind (Windows)\n",
        kDefaultCanvas);
}

#ifdef _WIN32
/// How long a sample waits for the plug-in's passing workers: an update check still waiting for a slow
/// name lookup holds a thread, and the library it keeps loaded, beyond the cycle's unload. What is
/// still there after that counts as left behind.
constexpr std::chrono::milliseconds kSettleTime{10000};
constexpr std::chrono::milliseconds kSettleStep{50};

// Polls every kSettleStep until the library is gone or kSettleTime has passed, and does not report
// which. The caller samples either way, so a library that stays loaded shows up in the figures
// rather than stopping the run.
void waitForPluginUnload(const std::string& plugin) {
    const auto end = std::chrono::steady_clock::now() + kSettleTime;
    while (ProcessProbe::isLibraryLoaded(plugin) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kSettleStep);
    }
}
#endif

// Accepts a decimal number that fills the whole text: "100" passes, while "", "12x" and "-1" are
// refused. value is written even on refusal, so use it only after true.
bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

// Parses one line as a script would have it. A line that parses but holds no command is refused
// too, because the caller would otherwise run an unfilled command.
bool makeCommand(const std::string& line, ScriptCommand& command) {
    bool isCommand = false;
    std::string error;
    if (!ScriptParser::parseLine(line, 1, command, isCommand, error) || !isCommand) {
        std::fprintf(stderr, "dararizud-load-cycles: bad command '%s': %s\n", line.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for bad options or commands that do not parse, 1 when a cycle or a sample fails or
// growth is out of bounds, and 0 otherwise.
int main(int argc, char** argv) {
    long cycles = 1000;
    long every = 100;
    long memoryMB = 8;
    long countBound = 2;
    bool heapReport = false;
    std::string canvas = kDefaultCanvas;
    std::string plugin = DararizudHost::PluginLibrary::defaultPath(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Checked before each read of argv[i + 1]. An option given last without its value
        // therefore falls through to the error branch at the end of the chain.
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (option == "--help" || option == "-h") {
            printUsage(stdout);
            return 0;
        } else if (option == "--heap") {
            heapReport = true;
        } else if (hasValue && option == "--plugin") {
            plugin = argv[++i];
        } else if (hasValue && option == "--canvas" &&
                   (std::strcmp(argv[i + 1], "headless") == 0 || std::strcmp(argv[i + 1], "window") == 0)) {
            canvas = argv[++i];
        } else if (hasValue && (option == "--cycles" || option == "--every" || option == "--memory-bound" ||
                                option == "--count-bound")) {
            if (!parseNumber(argv[++i], number)) {
                std::fprintf(stderr, "dararizud-load-cycles: %s needs a number, not '%s'\n", option.c_str(),
                             argv[i]);
                return 2;
            }
            if (option == "--cycles") {
                cycles = number;
            } else if (option == "--every") {
                every = number;
            } else if (option == "--memory-bound") {
                memoryMB = number;
            } else {
                countBound = number;
            }
        } else {
            std::fprintf(stderr, "dararizud-load-cycles: unknown option or bad value: %s\n", option.c_str());
            printUsage(stderr);
            return 2;
        }
    }
    // every is the divisor in the sampling test below, so zero must not get through. The two
    // bounds may be zero, which parseNumber allows.
    if (cycles < 1 || every < 1) {
        std::fprintf(stderr, "dararizud-load-cycles: --cycles and --every must be at least 1\n");
        return 2;
    }

    // Done before the first cycle, so that what gets loaded here is already in the process at the
    // first sample and does not count as growth.
    const std::string kept = PlayerLibraries::keepLoaded();
    if (!kept.empty()) {
        std::printf("dararizud-load-cycles: kept loaded, as a media player has them: %s\n", kept.c_str());
    }
    ScriptRunner::Settings settings;
    settings.pluginPath = plugin;
    settings.scriptName = "load-cycles";
    ScriptRunner runner(settings);
    std::vector<ScriptCommand> cycle;
    ScriptCommand canvasCommand;
    if (!makeCommand("canvas " + canvas + " 320x240", canvasCommand)) {
        return 2;
    }
    // The order is that of one show, and each command relies on those before it. Parsing them once
    // here keeps that work out of the measured loop.
    for (const char* line : {"init", "activate", "draw", "deactivate", "cleanup"}) {
        cycle.emplace_back();
        if (!makeCommand(line, cycle.back())) {
            return 2;
        }
    }
    std::string error;
    // The canvas command runs once, ahead of the loop, and is not part of the repeated cycle.
    if (!runner.runCommand(canvasCommand, error)) {
        std::fprintf(stderr, "dararizud-load-cycles: %s\n", error.c_str());
        return 1;
    }

    std::printf("dararizud-load-cycles: %ld cycles of %s on a %s canvas, sampling every %ld\n", cycles,
                plugin.c_str(), canvas.c_str(), every);
    // The memory bound is scaled by 1024, so the default of 8 is passed as 8192; the count bound
    // goes in as given.
    GrowthCheck check(ProcessProbe::measures(), {memoryMB * 1024, countBound}, "cycle");
    HeapCensus firstHeap;
    HeapCensus lastHeap;
    bool heapTaken = false;
    for (long n = 1; n <= cycles; ++n) {
        for (const ScriptCommand& command : cycle) {
            if (!runner.runCommand(command, error)) {
                std::fprintf(stderr, "dararizud-load-cycles: cycle %ld, %s: %s\n", n,
                             ScriptCommand::nameOf(command.kind), error.c_str());
                runner.finish();
                return 1;
            }
            // A command can run and still get an error status from the plug-in, so both are
            // checked, and either one ends the run.
            if (runner.lastStatus() != 0) {
                std::fprintf(stderr, "dararizud-load-cycles: cycle %ld, %s answered %d\n", n,
                             ScriptCommand::nameOf(command.kind), static_cast<int>(runner.lastStatus()));
                runner.finish();
                return 1;
            }
        }
        // The last cycle is sampled even when it is no multiple: 250 cycles with every at 100 give
        // samples at 100, 200 and 250. With every above cycles there is just one sample.
        if (n % every == 0 || n == cycles) {
            ProcessSample sample;
            sample.at = n;
#ifdef _WIN32
            waitForPluginUnload(plugin);
#endif
            if (!ProcessProbe::sampleSelf(sample, error)) {
                std::fprintf(stderr, "dararizud-load-cycles: %s\n", error.c_str());
                return 1;
            }
            check.add(sample, stdout);
            // The first census that succeeds stays as the baseline; each later sample overwrites
            // lastHeap, leaving the newest for the comparison. Where take() returns false,
            // heapTaken stays false.
            if (heapReport && !heapTaken) {
                heapTaken = firstHeap.take();
            } else if (heapReport && heapTaken) {
                lastHeap.take();
            }
        }
    }
    runner.finish();
    // A comparison needs two samples: after a single one lastHeap was never filled, so nothing is
    // printed.
    if (heapReport && !heapTaken) {
        std::printf("dararizud-load-cycles: --heap: no heap walk on this platform\n");
    } else if (heapReport && check.sampleCount() > 1) {
        HeapCensus::printGrowth(firstHeap, lastHeap, 40, stdout);
    }
    // The smaller of the two is the cycle of the first sample: 100 for 1000 cycles sampled every
    // 100, but 30 for 30 cycles.
    return check.summarise(std::min(every, cycles), stdout) ? 0 : 1;
}
