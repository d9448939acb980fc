#pragma once

#include "VisualHostProtocol.h"

#include <string>

namespace DararizudHost {

/// A plug-in library loaded by path. One implementation per platform: dlopen on Linux,
/// LoadLibrary on Windows.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    /// Loads the library and finds its entry point; on failure says why in error.
    bool load(const std::string& path, std::string& error);
    /// Takes an entry point linked into this process instead of a library (tests observe the plug-in's
    /// inside through it).
    void attach(PluginMainProc proc) {
        unload();
        mainProc = proc;
    }
    void unload();

    PluginMainProc entryPoint() const { return mainProc; }
    bool isLoaded() const { return mainProc != nullptr; }

    /// Where a library of this platform's plug-in is looked for when none is named: beside the host.
    static std::string defaultPath(const char* argv0);

private:
    void* handle = nullptr;
    PluginMainProc mainProc = nullptr;
};

} // namespace DararizudHost
