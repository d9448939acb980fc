// libFuzzer target for the preferences file: the line parser over arbitrary bytes, then the whole
// read and rewrite by VisualPreferences over a file holding those bytes. A rewrite must be stable:
// once rewritten, rewriting again gives the same bytes.
#include "VisualPreferences.h"
#include "VisualPreferencesFileFormat.h"
#include "VisualPreferencesStorage.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <string_view>
#include <unistd.h>

// The plug-in logs unknown names and keys, one datagram each to the system's log socket; the fuzzer
// sends nothing anywhere.
extern "C" ssize_t sendto(int, const void*, size_t length, int, const sockaddr*, socklen_t) {
    return static_cast<ssize_t>(length);
}

using namespace Vavavo;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isInside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void checkParser(std::string_view text) {
    for (const auto& line : VisualPreferencesFileFormat::parseLines(text)) {
        check(!line.name.empty() && isInside(line.name, text), "name inside the text");
        check(!line.valueText.empty() && isInside(line.valueText, text), "value inside the text");
        check(line.name.find_first_of(" \t=\r\n") == std::string_view::npos, "a name is one word");
        check(std::string_view(line.valueText).find_first_of(std::string_view("\r\n\0", 3)) ==
                  std::string_view::npos,
              "a value stays within its line");
        PreferenceEntry::DataType type = PreferenceEntry::DataType::kInt;
        VisualPreferencesFileFormat::deduceType(line.valueText, type);
        VisualPreferencesFileFormat::parseInt(line.valueText);
        check(std::isfinite(VisualPreferencesFileFormat::parseFloat(line.valueText)), "floats are finite");
        VisualPreferencesFileFormat::parseBool(line.valueText);
        std::string_view inside;
        if (VisualPreferencesFileFormat::parseChar(line.valueText, inside)) {
            check(isInside(inside, line.valueText), "a text inside its value");
        }
        check(isInside(VisualPreferencesFileFormat::firstToken(line.valueText), line.valueText),
              "token inside");
    }
    const std::string_view whole = VisualPreferencesFileFormat::dropCutLine(text);
    check(whole.size() <= text.size() && whole.data() == text.data(), "whole lines are a prefix");
}

std::string theFilePath;
std::string theFolder;

void prepareFolder() {
    if (!theFilePath.empty()) {
        return;
    }
    // Memory-backed where there is such a folder: every store syncs the file.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("dararizud-fuzz-" + std::to_string(getpid()));
    theFolder = folder.string();
    VisualPreferencesStorage::setFolderOverride(theFolder);
    VisualPreferencesStorage::getFilePath(theFilePath);
}

std::string readWhole(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A new process's view of the file: defaults, optionally every key read, then a store. The unknown
// keys are not read: their one name stands for a key of each family, which no caller asks for.
std::string rewrite(const std::string& contents, bool readEveryKey) {
    {
        VisualPreferencesStorage::createFolders(theFilePath);
        std::ofstream stream(theFilePath, std::ios::binary | std::ios::trunc);
        stream << contents;
    }
    VisualPreferences::dispose();
    VisualPreferences::setDefaultValues();
    if (readEveryKey) {
        for (int key = 1; key <= kPreferencePane; ++key) {
            VisualPreferences::getValue(static_cast<PreferenceKeyInt>(key));
        }
        for (int key = 1; key <= kSurfaceBackgroundColorAlpha; ++key) {
            VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(key));
        }
        char text[VisualPreferences::kMaxCharValueLength + 1];
        for (int key = 1; key <= kCoverArtEffectPref; ++key) {
            VisualPreferences::getValue(static_cast<PreferenceKeyChar>(key), text);
            check(std::char_traits<char>::length(text) <= VisualPreferences::kMaxCharValueLength,
                  "text fits");
        }
        for (int key = 1; key <= kHideLyricsPref; ++key) {
            VisualPreferences::getValue(static_cast<PreferenceKeyBool>(key));
        }
    }
    VisualPreferences::storeValues();
    return readWhole(theFilePath);
}

void checkWrittenForm(const std::string& file) {
    size_t lineEnds = 0;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n') {
            check(i > 0 && file[i - 1] == '\r', "LF only after CR");
            ++lineEnds;
        }
    }
    check(file.empty() || (file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0),
          "ends with CR LF");
    check(VisualPreferencesFileFormat::parseLines(file).size() == lineEnds,
          "every written line is a preference");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkParser(input);

    prepareFolder();
    const bool readEveryKey = size > 0 && (data[0] & 1) != 0;
    const std::string first = rewrite(input, readEveryKey);
    checkWrittenForm(first);
    const std::string second = rewrite(first, readEveryKey);
    const std::string third = rewrite(second, readEveryKey);
    check(second == third, "a rewritten file rewrites to itself");
    // libFuzzer ends the process without running exit handlers: nothing is left behind per input.
    std::error_code ignored;
    std::filesystem::remove_all(theFolder, ignored);
    return 0;
}
