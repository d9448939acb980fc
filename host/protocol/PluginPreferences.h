#pragma once

#include <string>
#include <string_view>

namespace DararizudHost {

/// The visualizer's preferences file, as its settings would change it: the host sets a preference
/// (the cover effect of `--effect` and of the script command `effect`) before the plug-in reads it at
/// activation. The file is the plug-in's own "Preferences.txt" in the user's settings folder (the
/// roaming application data on Windows, the XDG configuration folder on Linux), one "name = value"
/// line per preference; every other line is kept as it is.
class PluginPreferences {
public:
    /// The seven effect names the visualizer knows, in its order.
    static const char* const kEffectNames[7];
    static bool isEffectName(std::string_view name);

    /// The file's full path; empty when the system names no settings folder.
    static std::string filePath();

    /// Writes name = "value" (a text preference) into the file, replacing the preference's line or
    /// adding one, and creating the folders and the file when missing, as the plug-in writes it
    /// (VisualPreferencesFile). False with the reason in error (naming the file), the file left as it
    /// is, when it cannot be read whole or written: not a regular file, read-only, too long.
    static bool setText(const std::string& name, const std::string& value, std::string& error);

    /// The file's text with name = "value" in place of the preference's line, or added at the end.
    static std::string withText(const std::string& text, const std::string& name, const std::string& value);

private:
    /// The user's settings folder (the vendor and product folders go inside).
    static std::string settingsFolder();
};

} // namespace DararizudHost
