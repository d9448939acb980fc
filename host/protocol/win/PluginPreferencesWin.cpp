// The visualizer's settings folder on Windows: the user's roaming application data, as the plug-in
// looks for it.
#include "protocol/PluginPreferences.h"

#include <windows.h>

#include <shlobj.h>

namespace DararizudHost {

std::string PluginPreferences::settingsFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return std::string();
    }
    return folder;
}

} // namespace DararizudHost
