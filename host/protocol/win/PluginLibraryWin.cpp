// Windows: plug-ins are DLLs loaded with LoadLibrary.
#include "protocol/PluginLibrary.h"

#include <windows.h>

namespace DararizudHost {

PluginLibrary::~PluginLibrary() {
    unload();
}

bool PluginLibrary::load(const std::string& path, std::string& error) {
    // A library already held is released first, so a failed load leaves the object empty instead
    // of still on the old plug-in.
    unload();
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + ": error " + std::to_string(GetLastError());
        return false;
    }
    handle = module;
    mainProc = reinterpret_cast<PluginMainProc>(
        reinterpret_cast<void*>(GetProcAddress(module, DARARIZUD_ENTRY_POINT_NAME)));
    if (mainProc == nullptr) {
        error = path + " has no " DARARIZUD_ENTRY_POINT_NAME;
        unload();
        return false;
    }
    return true;
}

// Both pointers are cleared together, because mainProc points into the library and must not
// outlive it. A second call then does nothing.
void PluginLibrary::unload() {
    if (handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle));
    }
    handle = nullptr;
    mainProc = nullptr;
}

std::string PluginLibrary::defaultPath(const char* argv0) {
    std::string self = argv0 ? argv0 : "";
    // Either slash ends the folder: C:\tools/host.exe gives C:\tools\Dararizud.dll, and a bare
    // host.exe gives .\Dararizud.dll.
    const auto slash = self.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "\\Dararizud.dll";
}

} // namespace DararizudHost
