// dararizud-host: the substitute host. It loads a visualizer plug-in and speaks the host's side of
// the protocol to it.
//
//   dararizud-host [--plugin PATH] [info]   load the plug-in, initialise it and show its registration
//   dararizud-host [--plugin PATH] probe    send each message that needs no show and print its status
//   dararizud-host [--plugin PATH] [--trace] run SCRIPT|-   play a session script (see host/README.md)
#include "HostSession.h"
#include "RegistrationReport.h"
#include "ScriptParser.h"
#include "ScriptRunner.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

using namespace DararizudHost;

namespace {

void printUsage(FILE* out) {
    std::fprintf(out, "usage: dararizud-host [--plugin PATH] [--trace] [info|probe|run SCRIPT]\n"
                      "  info        load the plug-in, initialise it and show what it registers (default)\n"
                      "  probe       send each message that needs no show and print the status it gets\n"
                      "  run SCRIPT  play a session script (- reads it from standard input); exit status 0\n"
                      "              when it ran through, 1 on a failed expectation or an error\n"
                      "  --plugin    the plug-in library (default: the one beside this program)\n"
                      "  --trace     with run: print every message and its status to standard error\n");
}

void printHelp() {
    printUsage(stdout);
    std::printf("\n%s", ScriptParser::commandSummary());
}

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
    settings.trace = trace ? stderr : nullptr;
    ScriptRunner runner(settings);
    if (!runner.run(commands, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.describe(scriptName).c_str());
        return 1;
    }
    return 0;
}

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

constexpr VisualCode fourCharacterCode(const char (&text)[5]) {
    return static_cast<VisualCode>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<VisualCode>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<VisualCode>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

std::string codeText(VisualCode code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += static_cast<char>((code >> shift) & 0xFF);
    }
    return text;
}

int runProbe(const std::string& pluginPath) {
    HostSession session;
    std::string error;
    if (!session.load(pluginPath, error)) {
        std::fprintf(stderr, "dararizud-host: %s\n", error.c_str());
        return 1;
    }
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
    const HostSession::ShutdownStatus cleanup = session.shutdown();
    reportVisual(kVisualPluginCleanupMessage, cleanup.visualCleanup);
    reportMain(kPluginCleanupMessage, cleanup.mainCleanup);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string pluginPath = PluginLibrary::defaultPath(argv[0]);
    std::string command = "info";
    std::string scriptPath;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
            pluginPath = argv[++i];
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        } else if (std::strcmp(argv[i], "run") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr,
                             "dararizud-host: run needs a script (a file, or - for standard input)\n");
                printUsage(stderr);
                return 2;
            }
            command = "run";
            scriptPath = argv[++i];
        } else if (argv[i][0] != '-') {
            command = argv[i];
        } else {
            printUsage(stderr);
            return 2;
        }
    }
    if (command == "run") {
        return runScript(pluginPath, scriptPath, trace);
    }
    if (command == "info") {
        return runInfo(pluginPath);
    }
    if (command == "probe") {
        return runProbe(pluginPath);
    }
    std::fprintf(stderr, "dararizud-host: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
