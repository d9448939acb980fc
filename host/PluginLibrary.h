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
    void unload();

    PluginMainProc entryPoint() const { return mainProc; }
    bool isLoaded() const { return handle != nullptr; }

    /// Where a library of this platform's plug-in is looked for when none is named: beside the host.
    static std::string defaultPath(const char* argv0);

private:
    void* handle = nullptr;
    PluginMainProc mainProc = nullptr;
};

} // namespace DararizudHost
