#pragma once

#include "scripts/ScriptError.h"
#include "shows/ShowSession.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

/// A host session against the fake plug-in: runs a script through ScriptRunner and reads back what
/// the plug-in logged, what the script printed and the warnings it gave. Files live in a folder of
/// the session's own, removed afterwards.
class FakePluginSession {
public:
    FakePluginSession();
    ~FakePluginSession();
    FakePluginSession(const FakePluginSession&) = delete;
    FakePluginSession& operator=(const FakePluginSession&) = delete;

    /// Parses and runs the script; a script that does not parse is a fault of the test.
    bool run(const std::string& script, DararizudHost::ScriptError& error);
    bool run(const std::string& script);

    /// Settings for shows (players, renderers) against the fake plug-in, printing into this session.
    DararizudHost::ShowSession::Settings showSettings() const;

    /// The fake plug-in's log lines so far.
    std::vector<std::string> log() const;
    /// The lines of the log that start with one of the prefixes, in order.
    std::vector<std::string> logLinesStartingWith(const std::vector<std::string>& prefixes) const;
    std::string printed() const;
    std::string warnings() const;

    /// A path inside the session's folder, in the form scripts use.
    std::string path(const std::string& name) const;

    static std::string fakePluginPath();

private:
    std::filesystem::path folder;
    std::FILE* output = nullptr;
    std::FILE* diagnostics = nullptr;
};
