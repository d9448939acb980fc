#include "protocol/PluginPreferences.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace DararizudHost {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

/// Whether a line of the file sets the preference name: blanks, the name, blanks, '='.
bool lineSets(std::string_view line, std::string_view name) {
    size_t position = 0;
    while (position < line.size() && isBlank(line[position])) {
        ++position;
    }
    if (line.substr(position, name.size()) != name) {
        return false;
    }
    position += name.size();
    while (position < line.size() && isBlank(line[position])) {
        ++position;
    }
    return position < line.size() && line[position] == '=';
}

} // namespace

const char* const PluginPreferences::kEffectNames[7] = {"None",    "Flag",  "Cuboid", "Kaleidoscope",
                                                        "Vertigo", "Slide", "Plasma"};

bool PluginPreferences::isEffectName(std::string_view name) {
    for (const char* effect : kEffectNames) {
        if (name == effect) {
            return true;
        }
    }
    return false;
}

std::string PluginPreferences::filePath() {
    const std::string folder = settingsFolder();
    if (folder.empty()) {
        return std::string();
    }
    return (std::filesystem::path(folder) / "Vizizidud" / "Dararizud" / "Preferences.txt").string();
}

std::string PluginPreferences::withText(const std::string& text, const std::string& name,
                                        const std::string& value) {
    const std::string line = name + " = \"" + value + "\"";
    std::string result;
    bool replaced = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t next = end;
        if (next < text.size() && text[next] == '\r') {
            ++next;
        }
        if (next < text.size() && text[next] == '\n') {
            ++next;
        }
        const std::string_view current(text.data() + start, end - start);
        if (lineSets(current, name)) {
            if (!replaced) {
                result += line;
                result += "\r\n";
                replaced = true;
            }
        } else {
            result.append(current);
            result += next > end ? text.substr(end, next - end) : std::string("\r\n");
        }
        start = next;
    }
    if (!replaced) {
        result += line;
        result += "\r\n";
    }
    return result;
}

bool PluginPreferences::setText(const std::string& name, const std::string& value, std::string& error) {
    const std::string path = filePath();
    if (path.empty()) {
        error = "cannot find the settings folder for the visualizer's preferences";
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure);
    std::string text;
    {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } else if (std::filesystem::exists(path, failure)) {
            error = "cannot read the preferences file '" + path + "'";
            return false;
        }
    }
    // A whole new file takes the old one's place, so the plug-in never reads half of one.
    const std::string temporary = path + ".host-new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        const std::string updated = withText(text, name, value);
        if (!file || !file.write(updated.data(), static_cast<std::streamsize>(updated.size())) ||
            !file.flush()) {
            error = "cannot write the preferences file '" + path + "'";
            file.close();
            std::filesystem::remove(temporary, failure);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, failure);
    if (failure) {
        error = "cannot replace the preferences file '" + path + "': " + failure.message();
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

} // namespace DararizudHost
