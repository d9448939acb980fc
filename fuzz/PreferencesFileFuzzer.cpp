// libFuzzer target for the preferences file as VisualPreferences reads and rewrites it: arbitrary bytes
// as the file (kept in memory by the fuzzer's own storage, so that a run costs no file operations), read
// with every key or none, merged and stored. A rewrite must be stable: once rewritten, rewriting again
// gives the same bytes. The line parser alone has its own, faster target (preferences_fuzzer).
#include "VisualPreferences.h"
#include "VisualPreferencesFileFormat.h"
#include "VisualPreferencesStorageMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>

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

// A new process's view of the file: defaults, optionally every key read, then a store. The unknown
// keys are not read: their one name stands for a key of each family, which no caller asks for.
std::string rewrite(const std::string& contents, bool readEveryKey) {
    VisualPreferencesStorageMemory::setContents(contents);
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
        for (int key = 1; key <= kFollowLyricsTimeTagsPref; ++key) {
            VisualPreferences::getValue(static_cast<PreferenceKeyBool>(key));
        }
    }
    VisualPreferences::storeValues();
    return VisualPreferencesStorageMemory::getContents();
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
    const bool readEveryKey = size > 0 && (data[0] & 1) != 0;
    const std::string first = rewrite(input, readEveryKey);
    checkWrittenForm(first);
    const std::string second = rewrite(first, readEveryKey);
    const std::string third = rewrite(second, readEveryKey);
    check(second == third, "a rewritten file rewrites to itself");
    return 0;
}
