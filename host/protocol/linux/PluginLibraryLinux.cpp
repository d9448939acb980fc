// Linux: plug-ins are shared objects loaded with dlopen.
#include "protocol/PluginLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#ifndef DARARIZUD_PLUGIN_FOLDER_FROM_PROGRAM
#define DARARIZUD_PLUGIN_FOLDER_FROM_PROGRAM "../lib/dararizud"
#endif

namespace DararizudHost {

PluginLibrary::~PluginLibrary() {
    unload();
}

bool PluginLibrary::load(const std::string& path, std::string& error) {
    unload();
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
    mainProc = nullptr;
}

std::string PluginLibrary::defaultPath(const char* argv0) {
    // The program itself, wherever it was started from (a name found on PATH has no folder).
    std::string self;
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        self.assign(buffer, size_t(length));
    } else {
        self = argv0 ? argv0 : "";
    }
    const auto slash = self.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    const std::string beside = folder + "/Dararizud.so";
    // Built: beside the program. Installed: in the plug-in folder of the same prefix.
    const std::string installed = folder + "/" DARARIZUD_PLUGIN_FOLDER_FROM_PROGRAM "/Dararizud.so";
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) {
        return installed;
    }
    return beside;
}

} // namespace DararizudHost
