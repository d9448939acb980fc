#pragma once

#include <string>

namespace Vavavo {

/// The preferences fuzzer's stand-in for the preferences file: VisualPreferencesStorage over a string.
class VisualPreferencesStorageMemory {
public:
    /// The file's whole contents; the file exists from then on, with a new identity.
    static void setContents(const std::string& contents);
    static const std::string& getContents();
};

} // namespace Vavavo
