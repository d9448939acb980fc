/*
 * Runs scripts against the fake plug-in and gathers the results from three files in a folder made
 * for the session. The constructor points the plug-in's log variable into that folder, so a
 * session has to exist before the plug-in starts logging. A run passes the two open streams to the
 * host, and printed() and warnings() read them back, while log() opens the plug-in's file by its
 * path. The log variable is not held per session: of two sessions alive together, the later one
 * decides the path.
 */
#include "FakePluginSession.h"

#include "FakePlugin.h"
#include "TestEnvironment.h"
#include "scripts/ScriptParser.h"
#include "scripts/ScriptRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

std::string contents(std::FILE* file) {
    std::string text;
    // Output still buffered would be missed otherwise, and C requires a flush or a seek between
    // writing a stream and reading it.
    std::fflush(file);
    std::rewind(file);
    char buffer[4096];
    size_t count = 0;
    // Reading on to the end of the file leaves the position there, so a later run appends after
    // what was read.
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, count);
    }
    return text;
}

} // namespace

FakePluginSession::FakePluginSession() {
    std::random_device random;
    folder = std::filesystem::temp_directory_path() / ("dararizud-host-test-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    TestEnvironment::set(FakePlugin::kLogVariable, path("plugin.log"));
    TestEnvironment::set(FakePlugin::kPulseRateVariable, "");
    output = std::fopen(path("printed.txt").c_str(), "w+b");
    diagnostics = std::fopen(path("warnings.txt").c_str(), "w+b");
}

FakePluginSession::~FakePluginSession() {
    // The streams are closed before the folder goes, as Windows does not delete files that are
    // open.
    std::fclose(output);
    std::fclose(diagnostics);
    TestEnvironment::set(FakePlugin::kLogVariable, "");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string FakePluginSession::fakePluginPath() {
    return DARARIZUD_FAKE_PLUGIN_PATH;
}

std::string FakePluginSession::path(const std::string& name) const {
    return (folder / name).generic_string();
}

bool FakePluginSession::run(const std::string& script, DararizudHost::ScriptError& error) {
    std::vector<DararizudHost::ScriptCommand> commands;
    DararizudHost::ScriptError parseError;
    const bool parsed = DararizudHost::ScriptParser::parse(script, commands, parseError);
    EXPECT_TRUE(parsed) << parseError.describe("test script");
    // EXPECT_TRUE only records the failure, so the return is what keeps a half-parsed script from
    // running.
    if (!parsed) {
        error = parseError;
        return false;
    }
    DararizudHost::ScriptRunner::Settings settings;
    settings.pluginPath = fakePluginPath();
    settings.scriptName = "test script";
    settings.output = output;
    settings.diagnostics = diagnostics;
    DararizudHost::ScriptRunner runner(settings);
    return runner.run(commands, error);
}

DararizudHost::ShowSession::Settings FakePluginSession::showSettings() const {
    DararizudHost::ShowSession::Settings settings;
    settings.pluginPath = fakePluginPath();
    settings.output = output;
    settings.diagnostics = diagnostics;
    return settings;
}

bool FakePluginSession::run(const std::string& script) {
    DararizudHost::ScriptError error;
    const bool ran = run(script, error);
    EXPECT_TRUE(ran) << error.describe("test script");
    return ran;
}

std::vector<std::string> FakePluginSession::log() const {
    std::vector<std::string> lines;
    std::ifstream file(path("plugin.log"), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string>
FakePluginSession::logLinesStartingWith(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> lines;
    for (const std::string& line : log()) {
        for (const std::string& prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
                // A line that matches two prefixes is listed once.
                break;
            }
        }
    }
    return lines;
}

std::string FakePluginSession::printed() const {
    return contents(output);
}

std::string FakePluginSession::warnings() const {
    return contents(diagnostics);
}
