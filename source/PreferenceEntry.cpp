/*
 * Holds one setting as a key, a value and a default of one of four kinds and can write it as a
 * line of text. The constructor called fixes dataType, and getKey, differsFromDefault and
 * appendLine use it to pick the one set of fields that counts; they ignore the fields of the other
 * kinds.
 */
#include "PreferenceEntry.h"

#include "VisualPreferencesFileFormat.h"

namespace Vavavo {

PreferenceEntry::PreferenceEntry(PreferenceKeyInt key) : intKey(key), dataType(DataType::kInt) {}

PreferenceEntry::PreferenceEntry(PreferenceKeyFloat key) : floatKey(key), dataType(DataType::kFloat) {}

PreferenceEntry::PreferenceEntry(PreferenceKeyChar key) : charKey(key), dataType(DataType::kChar) {}

PreferenceEntry::PreferenceEntry(PreferenceKeyBool key) : boolKey(key), dataType(DataType::kBool) {}

int PreferenceEntry::getKey() const {
    switch (dataType) {
    case DataType::kInt:
        return intKey;
    case DataType::kFloat:
        return floatKey;
    case DataType::kChar:
        return charKey;
    case DataType::kBool:
        return boolKey;
    }
    return 0;
}

// Empties the value of each kind without asking dataType and leaves the defaults alone, so an int
// entry with default 5 differs from its default afterwards.
void PreferenceEntry::clearValue() {
    intValue = 0;
    floatValue = 0.0f;
    charValue.clear();
    boolValue = false;
}

bool PreferenceEntry::differsFromDefault() const {
    switch (dataType) {
    case DataType::kInt:
        return intValue != intDefault;
    case DataType::kFloat:
        // Compared exactly, with no tolerance: the smallest deviation counts as a difference.
        return floatValue != floatDefault;
    case DataType::kChar:
        return charValue != charDefault;
    case DataType::kBool:
        return boolValue != boolDefault;
    }
    return false;
}

// A bool entry whose key name is Example gives Example = true, a text value stands in double
// quotes, and each line ends in CR LF.
void PreferenceEntry::appendLine(std::string& text) const {
    char name[128];
    switch (dataType) {
    case DataType::kInt:
        VisualPreferences::convertPreferenceKeyToString(intKey, name);
        break;
    case DataType::kFloat:
        VisualPreferences::convertPreferenceKeyToString(floatKey, name);
        break;
    case DataType::kChar:
        VisualPreferences::convertPreferenceKeyToString(charKey, name);
        break;
    case DataType::kBool:
        VisualPreferences::convertPreferenceKeyToString(boolKey, name);
        break;
    }
    text.append(name);
    text.append(" = ");
    switch (dataType) {
    case DataType::kInt:
        VisualPreferencesFileFormat::appendInt(text, intValue);
        break;
    case DataType::kFloat:
        VisualPreferencesFileFormat::appendFloat(text, floatValue);
        break;
    case DataType::kChar:
        text.append("\"").append(charValue).append("\"");
        break;
    case DataType::kBool:
        text.append(boolValue ? "true" : "false");
        break;
    }
    text.append("\r\n");
}

} // namespace Vavavo
