/*
 * Changes one text preference in the visualizer's settings file and leaves the other lines alone.
 * setText finds the path, creates the folders and hands VisualPreferencesFile::update a function
 * that rewrites the decoded contents. That rewriting is withText, which works on strings alone and
 * touches no file. The outcome of the update is then turned into a message for the caller.
 */
#include "protocol/PluginPreferences.h"

#include "VisualPreferencesFile.h"
#include "VisualPreferencesFileFormat.h"

#include <filesystem>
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

// Compares exactly, upper and lower case included: "Flag" is a name, "flag" is not.
bool PluginPreferences::isEffectName(std::string_view name) {
    for (const char* effect : kEffectNames) {
        if (name == effect) {
            return true;
        }
    }
    return false;
}

// The empty path is passed on rather than a relative one, so that setText can report it and
// nothing is written to the current folder.
std::string PluginPreferences::filePath() {
    const std::string folder = settingsFolder();
    if (folder.empty()) {
        return std::string();
    }
    return (std::filesystem::path(folder) / "Vizizidud" / "Dararizud" / "Preferences.txt").string();
}

// Walks the text line by line and copies each line with its own ending. Empty text skips the loop
// and gives just the new line.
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
        // One line ending is "\r\n", "\n" or "\r" alone. The text from end to next is that ending,
        // empty when the last line has none.
        size_t next = end;
        if (next < text.size() && text[next] == '\r') {
            ++next;
        }
        if (next < text.size() && text[next] == '\n') {
            ++next;
        }
        const std::string_view current(text.data() + start, end - start);
        if (lineSets(current, name)) {
            // Only the first line that sets the name is replaced; later duplicates are dropped, so
            // the file ends up with one value for it.
            if (!replaced) {
                result += line;
                result += "\r\n";
                replaced = true;
            }
        } else {
            result.append(current);
            // A last line without an ending gets one; otherwise a preference added after the loop
            // would be joined to it.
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
    using Vavavo::VisualPreferencesFile;
    const std::string path = filePath();
    if (path.empty()) {
        error = "cannot find the settings folder for the visualizer's preferences";
        return false;
    }
    // With an error code the call does not throw when a folder cannot be made; the outcome of the
    // update decides what is reported.
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure);
    // The plug-in's own reading and replacing: only a regular file is written, whole, in turn with the
    // plug-in and other hosts; UTF-16 is read as the text it is and written back as 8-bit text.
    int errorCode = 0;
    const VisualPreferencesFile::Outcome outcome = VisualPreferencesFile::update(
        path, VisualPreferencesFile::kMaxFileBytes,
        [&](const std::string& contents, std::string& replacement) {
            replacement = withText(Vavavo::VisualPreferencesFileFormat::decodeText(contents), name, value);
            return true;
        },
        errorCode);
    // Built ahead of the switch because several outcomes share these two parts; the reason is
    // added only where the system's error explains the failure.
    const std::string file = "the preferences file '" + path + "'";
    const std::string reason = " (" + VisualPreferencesFile::describeError(errorCode) + ")";
    switch (outcome) {
    case VisualPreferencesFile::Outcome::kDone:
        return true;
    case VisualPreferencesFile::Outcome::kNotRegular:
        error = file + " is not a regular file; it is left as it is";
        break;
    case VisualPreferencesFile::Outcome::kReadOnly:
        error = file + " is read-only; it is left as it is";
        break;
    case VisualPreferencesFile::Outcome::kTooLong:
        error = file + " is longer than " + std::to_string(VisualPreferencesFile::kMaxFileBytes) +
                " bytes; it is left as it is";
        break;
    case VisualPreferencesFile::Outcome::kMissing:
    case VisualPreferencesFile::Outcome::kOpenFailed:
    case VisualPreferencesFile::Outcome::kReadFailed:
        error = "cannot read " + file + reason;
        break;
    case VisualPreferencesFile::Outcome::kCreateFailed:
    case VisualPreferencesFile::Outcome::kWriteFailed:
    case VisualPreferencesFile::Outcome::kDeclined:
        error = "cannot write " + file + reason;
        break;
    case VisualPreferencesFile::Outcome::kReplaceFailed:
        error = "cannot replace " + file + reason;
        break;
    }
    // Every outcome but kDone leaves the switch by break and ends here with error set.
    return false;
}

} // namespace DararizudHost
