// Linux: plug-ins are shared objects loaded with dlopen.
#include "PluginLibrary.h"

#include <dlfcn.h>

namespace DararizudHost {

PluginLibrary::~PluginLibrary() {
    unload();
}

// Drops a library loaded earlier first, so a failed load leaves nothing loaded.
bool PluginLibrary::load(const std::string& path, std::string& error) {
    unload();
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a show.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    mainProc = reinterpret_cast<PluginMainProc>(dlsym(handle, DARARIZUD_ENTRY_POINT_NAME));
    if (mainProc == nullptr) {
        error = path + " has no " DARARIZUD_ENTRY_POINT_NAME;
        unload();
        return false;
    }
    return true;
}

void PluginLibrary::unload() {
    if (handle != nullptr) {
        dlclose(handle);
    }
    handle = nullptr;
    // The entry point lies inside the library, so it must not outlive the handle.
    mainProc = nullptr;
}

// Looks beside the program as it was called: "build/host" gives "build/Dararizud.so", a bare
// "host" gives "./Dararizud.so".
std::string PluginLibrary::defaultPath(const char* argv0) {
    std::string self = argv0 ? argv0 : "";
    const auto slash = self.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/Dararizud.so";
}

} // namespace DararizudHost
