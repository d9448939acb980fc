#pragma once

#include "VisualPreferences.h"

#include <cstdint>
#include <string>

namespace Vavavo {

/// One preference: the key of one family with its default and current value, and whether the current
/// value is in step with the preferences file. Only the fields of the entry's own data type are used.
class PreferenceEntry {
public:
    enum class DataType { kInt = 0, kChar = 1, kFloat = 2, kBool = 3 };

    enum class Status {
        DefaultOnly = 0, ///< only the default is known; the current value is cleared
        Changed = 1,     ///< the current value was set in memory and is still to be written
        Stored = 2,      ///< the current value is in step with the file
        Unsaved = 3      ///< the current value could not be written: it is served from memory and
                         ///< written by the next store that can write the file
    };

    explicit PreferenceEntry(PreferenceKeyInt key);
    explicit PreferenceEntry(PreferenceKeyFloat key);
    explicit PreferenceEntry(PreferenceKeyChar key);
    explicit PreferenceEntry(PreferenceKeyBool key);

    DataType getDataType() const { return dataType; }
    Status getStatus() const { return status; }
    void setStatus(Status newStatus) { status = newStatus; }

    /// The key as a number within the entry's own family.
    int getKey() const;

    /// Clears the current value (0, 0.0, empty, false).
    void clearValue();

    /// Whether the current value differs from the default: text comparison for char, exact otherwise.
    bool differsFromDefault() const;

    /// Appends the entry's line in the file's form: name, " = ", the value, CR LF.
    void appendLine(std::string& text) const;

    PreferenceKeyInt intKey = kUnknownPrefInt;
    PreferenceKeyFloat floatKey = kUnknownPrefFloat;
    PreferenceKeyChar charKey = kUnknownPrefChar;
    PreferenceKeyBool boolKey = kUnknownPrefBool;

    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string charValue;
    bool boolValue = false;

    int32_t intDefault = 0;
    float floatDefault = 0.0f;
    std::string charDefault;
    bool boolDefault = false;

private:
    DataType dataType;
    Status status = Status::DefaultOnly;
};

} // namespace Vavavo
