// The visualizer's settings folder on Linux: $XDG_CONFIG_HOME, or $HOME/.config when it is unset,
// empty or relative (the XDG rules ignore relative values), as the plug-in looks for it.
#include "protocol/PluginPreferences.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace DararizudHost {

std::string PluginPreferences::settingsFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        return configHome;
    }
    std::string home;
    const char* homeVariable = std::getenv("HOME");
    if (homeVariable != nullptr && homeVariable[0] == '/') {
        home = homeVariable;
    } else {
        const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd record{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        return std::string();
    }
    return home + (home.back() == '/' ? ".config" : "/.config");
}

} // namespace DararizudHost
