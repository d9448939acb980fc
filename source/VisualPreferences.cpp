/*
 * Keeps int, float, char and bool preferences in one in-memory list and reconciles that list with
 * a text file. The public overloads forward to templates, and the Family specialisations tell
 * these which name table, entry fields and parser go with a key type. A read takes a Stored or
 * Unsaved value from memory, else looks in the file through loadFile, else falls back to the
 * default. setValue changes the entry in memory and marks it Changed; storeValues merges the
 * file's lines into the list, writes what differs from the defaults and turns the mark into Stored
 * or Unsaved. Defaults belong before values, because setting a default drops the entry's value.
 */
#include "VisualPreferences.h"

#include "PreferenceEntry.h"
#include "Tools/VisualErrorHandling.h"
#include "VisualPreferencesFileFormat.h"
#include "VisualPreferencesStorage.h"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Vavavo {

namespace {

using DataType = PreferenceEntry::DataType;
using Status = PreferenceEntry::Status;
using Line = VisualPreferencesFileFormat::Line;

constexpr const char* kSourcePath = "..\\..\\source\\VisualPreferences";

// Reading and storing share this limit, so a file that loadFile has to cut is measured by the same
// number when storeValues updates it.
constexpr size_t kMaxFileBytes = VisualPreferencesFile::kMaxFileBytes;

// Names by key value; 0 is the unknown key of each family.
const char* const kIntKeyNames[] = {nullptr,
                                    "kFadeInTimeOnPlayInMS",
                                    "kFadeInTimeOnResumeInMS",
                                    "kFadeOutTimeBeforeEndOfTrackInMS",
                                    "kFadeOutTimeOnPauseInMS",
                                    "kFadeInOutTimeOnShowInMS",
                                    "kTrackInfoFontSize",
                                    "kTrackLyricsFontSize",
                                    "kPreferencePane"};

// The position in the array is the key's value, so a new name must go where its enum value points.
// The names are also what file lines are matched against: a renamed key no longer finds its old
// line. Each colour takes four neighbouring places in the order red, green, blue, alpha, which
// setVisualizerDefaultValues relies on.
const char* const kFloatKeyNames[] = {nullptr,
                                      "kTrackInfoFontColorRedFloat",
                                      "kTrackInfoFontColorGreenFloat",
                                      "kTrackInfoFontColorBlueFloat",
                                      "kTrackInfoFontColorAlphaFloat",
                                      "kTrackInfoTextureColorTopLeftRed",
                                      "kTrackInfoTextureColorTopLeftGreen",
                                      "kTrackInfoTextureColorTopLeftBlue",
                                      "kTrackInfoTextureColorTopLeftAlpha",
                                      "kTrackInfoTextureColorBottomLeftRed",
                                      "kTrackInfoTextureColorBottomLeftGreen",
                                      "kTrackInfoTextureColorBottomLeftBlue",
                                      "kTrackInfoTextureColorBottomLeftAlpha",
                                      "kTrackInfoTextureColorBottomRightRed",
                                      "kTrackInfoTextureColorBottomRightGreen",
                                      "kTrackInfoTextureColorBottomRightBlue",
                                      "kTrackInfoTextureColorBottomRightAlpha",
                                      "kTrackInfoTextureColorTopRightRed",
                                      "kTrackInfoTextureColorTopRightGreen",
                                      "kTrackInfoTextureColorTopRightBlue",
                                      "kTrackInfoTextureColorTopRightAlpha",
                                      "kTrackLyricsFontColorRedFloat",
                                      "kTrackLyricsFontColorGreenFloat",
                                      "kTrackLyricsFontColorBlueFloat",
                                      "kTrackLyricsFontColorAlphaFloat",
                                      "kCanvasBackgroundColorRed",
                                      "kCanvasBackgroundColorGreen",
                                      "kCanvasBackgroundColorBlue",
                                      "kCanvasBackgroundColorAlpha",
                                      "kSurfaceBackgroundColorRed",
                                      "kSurfaceBackgroundColorGreen",
                                      "kSurfaceBackgroundColorBlue",
                                      "kSurfaceBackgroundColorAlpha"};

const char* const kCharKeyNames[] = {nullptr,
                                     "kTrackInfoDisplayItemsDelimiterCharacters",
                                     "kTrackInfoFont",
                                     "kTrackLyricsFont",
                                     "kFallbackSystemFont",
                                     "kTrackLyricsAlignment",
                                     "kCoverArtEffectPref"};

// Place 0 has a name here, unlike in the other three tables, so "kUnknownPrefBool" converts to key
// 0 and back without a log line.
const char* const kBoolKeyNames[] = {
    "kUnknownPrefBool",  "kCheckForUpdate", "kShowReflectionCoverArtPref", "kHideTrackInfoPref",
    "kHideCoverArtPref", "kHideLyricsPref", "kFollowLyricsTimeTagsPref"};

// Null for a key outside the table or for an unnamed place. The sign is tested first because a
// negative key cast to size_t would become a huge number. With the 9 places of the int table, key
// 8 gives "kPreferencePane" and key 9 gives null.
template <size_t N> const char* lookUpName(const char* const (&names)[N], int key) {
    return key >= 0 && static_cast<size_t>(key) < N ? names[key] : nullptr;
}

// Exact, case-sensitive search. The result for a missing name is -1 and not 0, because 0 is a real
// place in the bool table.
template <size_t N> int lookUpKey(const char* const (&names)[N], const char* name) {
    if (name == nullptr) {
        return -1;
    }
    for (size_t key = 0; key < N; ++key) {
        // Unnamed places are skipped before strcmp, which must not be given a null pointer.
        if (names[key] != nullptr && std::strcmp(names[key], name) == 0) {
            return static_cast<int>(key);
        }
    }
    return -1;
}

// What every key family has in common, so that each operation is written once.
template <typename Key> struct Family;

// Each specialisation offers the same members, so the templates below work for it unchanged; a new
// key type needs all of them. The value accessors return references, which lets one function serve
// both reading and writing an entry.
template <> struct Family<PreferenceKeyInt> {
    using Value = int32_t;
    static constexpr DataType kType = DataType::kInt;
    static constexpr const char* kTypeWord = "Int";
    // Used as a format string: it needs the path and the error code, in that order, as getValueOf
    // passes them.
    static constexpr const char* kReadFailure =
        "Could not open file %s for reading pref int val (error %d)\n";
    static const char* name(int key) { return lookUpName(kIntKeyNames, key); }
    static Value& value(PreferenceEntry& entry) { return entry.intValue; }
    static Value& defaultValue(PreferenceEntry& entry) { return entry.intDefault; }
    // Reports success whatever the text is, so a number line is not rejected here; only the char
    // family can refuse a line.
    static bool parse(std::string_view text, Value& value) {
        value = VisualPreferencesFileFormat::parseInt(text);
        return true;
    }
    // Goes through the public converter, which logs an unknown name and returns key 0, instead of
    // the silent lookUpKey.
    static PreferenceKeyInt keyFromName(const char* name) {
        return VisualPreferences::convertPreferenceKeyIntStringToKey(name);
    }
};

template <> struct Family<PreferenceKeyFloat> {
    using Value = float;
    static constexpr DataType kType = DataType::kFloat;
    static constexpr const char* kTypeWord = "Float";
    static constexpr const char* kReadFailure =
        "Could not open file %s for reading pref float val (error %d)\n";
    static const char* name(int key) { return lookUpName(kFloatKeyNames, key); }
    static Value& value(PreferenceEntry& entry) { return entry.floatValue; }
    static Value& defaultValue(PreferenceEntry& entry) { return entry.floatDefault; }
    static bool parse(std::string_view text, Value& value) {
        value = VisualPreferencesFileFormat::parseFloat(text);
        return true;
    }
    static PreferenceKeyFloat keyFromName(const char* name) {
        return VisualPreferences::convertPreferenceKeyFloatStringToKey(name);
    }
};

template <> struct Family<PreferenceKeyChar> {
    using Value = std::string;
    static constexpr DataType kType = DataType::kChar;
    static constexpr const char* kTypeWord = "Char";
    static constexpr const char* kReadFailure =
        "Could not open file %s for reading pref char val (error %d)\n";
    static const char* name(int key) { return lookUpName(kCharKeyNames, key); }
    static Value& value(PreferenceEntry& entry) { return entry.charValue; }
    static Value& defaultValue(PreferenceEntry& entry) { return entry.charDefault; }
    // False when parseChar finds no char value in the text; value is then left as it was. The
    // characters are copied out of the view, so the result outlives the file text it came from.
    static bool parse(std::string_view text, Value& value) {
        std::string_view inside;
        if (!VisualPreferencesFileFormat::parseChar(text, inside)) {
            return false;
        }
        value.assign(inside.data(), inside.size());
        return true;
    }
    static PreferenceKeyChar keyFromName(const char* name) {
        return VisualPreferences::convertPreferenceKeyCharStringToKey(name);
    }
};

template <> struct Family<PreferenceKeyBool> {
    using Value = bool;
    static constexpr DataType kType = DataType::kBool;
    static constexpr const char* kTypeWord = "Bool";
    static constexpr const char* kReadFailure =
        "Could not open file %s for reading pref bool val (error %d)\n";
    static const char* name(int key) { return lookUpName(kBoolKeyNames, key); }
    static Value& value(PreferenceEntry& entry) { return entry.boolValue; }
    static Value& defaultValue(PreferenceEntry& entry) { return entry.boolDefault; }
    static bool parse(std::string_view text, Value& value) {
        value = VisualPreferencesFileFormat::parseBool(text);
        return true;
    }
    static PreferenceKeyBool keyFromName(const char* name) {
        return VisualPreferences::convertPreferenceKeyBoolStringToKey(name);
    }
};

// The name a key goes by in the file and in log lines, without logging unhandled keys.
template <typename Key> const char* keyName(Key key) {
    // Key 0 of the int, float and char families has no name and so ends up as "kUnknownPref", as
    // does a key beyond its table.
    const char* name = Family<Key>::name(key);
    if (name != nullptr) {
        return name;
    }
    return "kUnknownPref";
}

// The data type decides which of the entry's key fields is read. The return after the switch
// covers a type value that is none of the four.
const char* entryName(const PreferenceEntry& entry) {
    switch (entry.getDataType()) {
    case DataType::kInt:
        return keyName(entry.intKey);
    case DataType::kFloat:
        return keyName(entry.floatKey);
    case DataType::kChar:
        return keyName(entry.charKey);
    case DataType::kBool:
        return keyName(entry.boolKey);
    }
    return "kUnknownPref";
}

// Made on first use and deleted by dispose, after which the next use starts an empty list. No lock
// guards it or the two pointers further down, so calls into this class must not overlap.
std::vector<PreferenceEntry>* thePreferenceList = nullptr;

std::vector<PreferenceEntry>& preferenceList() {
    if (thePreferenceList == nullptr) {
        thePreferenceList = new std::vector<PreferenceEntry>();
    }
    return *thePreferenceList;
}

// Type and key must both match, because the families count from 0 independently: key 1 is
// kFadeInTimeOnPlayInMS as an int and kTrackInfoFontColorRedFloat as a float. The pointer is into
// the vector and holds only until an entry is added.
template <typename Key> PreferenceEntry* findEntry(Key key) {
    for (auto& entry : preferenceList()) {
        if (entry.getDataType() == Family<Key>::kType && entry.getKey() == static_cast<int>(key)) {
            return &entry;
        }
    }
    return nullptr;
}

// Compares with the name from entryName, so an entry under an unnamed key is found as
// "kUnknownPref".
PreferenceEntry* findEntryByName(DataType type, std::string_view name) {
    for (auto& entry : preferenceList()) {
        if (entry.getDataType() == type && name == entryName(entry)) {
            return &entry;
        }
    }
    return nullptr;
}

// Finds the entry or appends a new one. Appending may move the whole vector, so earlier pointers
// and references to entries are invalid afterwards; callers use the result at once and don't keep
// it.
template <typename Key> PreferenceEntry& obtainEntry(Key key) {
    if (PreferenceEntry* entry = findEntry(key)) {
        return *entry;
    }
    auto& list = preferenceList();
    list.emplace_back(key);
    return list.back();
}

// The lines of the last file read, kept with the identity the file had then: a read of a key that is
// not in memory looks at the file's identity (no open) and opens the file only when it changed.
struct FileCache {
    bool valid = false;
    std::string path;
    VisualPreferencesStorage::FileIdentity identity;
    std::string text;
    std::vector<Line> lines; // views into text
    // Something other than a file in the file's place is told once, not at every read of a key.
    std::string reportedOtherThanAFile;
};

FileCache* theFileCache = nullptr;
std::string* theStoreFailure = nullptr;

// The cache stays at one heap address, and its lines are views into its own text, so text must not
// change while lines are still in use.
FileCache& fileCache() {
    if (theFileCache == nullptr) {
        theFileCache = new FileCache();
    }
    return *theFileCache;
}

// Clears only the flag; the text and lines stay allocated until the next load replaces them.
void forgetFile() {
    if (theFileCache != nullptr) {
        theFileCache->valid = false;
    }
}

std::string& storeFailure() {
    if (theStoreFailure == nullptr) {
        theStoreFailure = new std::string();
    }
    return *theStoreFailure;
}

// The file's text: UTF-16 with a byte order mark (Notepad's "Unicode") is read as the text it is.
std::string decodeFile(const std::string& path, const std::string& bytes) {
    if (VisualPreferencesFileFormat::detectEncoding(bytes) !=
        VisualPreferencesFileFormat::Encoding::kEightBit) {
        VisualErrorHandling::writeLogFormat(
            "Prefs file %s is UTF-16 text; it is read as such and stored as 8-bit text", path.c_str());
    }
    return VisualPreferencesFileFormat::decodeText(bytes);
}

// Only kRead comes with lines. getValueOf goes on to the default for kNoFile and kOtherThanAFile,
// but not for kOpenFailed.
enum class FileState { kNoFile, kRead, kOpenFailed, kOtherThanAFile };

// Logs once for a path and stays quiet until a different path is reported, as only the last one is
// remembered.
FileState otherThanAFile(const std::string& path) {
    FileCache& cache = fileCache();
    if (cache.reportedOtherThanAFile != path) {
        cache.reportedOtherThanAFile = path;
        VisualErrorHandling::writeLogFormat(
            "Prefs file %s is not a regular file; it is not read, and prefs are not stored there",
            path.c_str());
    }
    return FileState::kOtherThanAFile;
}

// The preference lines of the file at path. Without a file the missing folders are made, the file is not.
FileState loadFile(const std::string& path, bool forceRead, const std::vector<Line>*& lines, int& errorCode) {
    // lines is set only when kRead is returned. It points into the cache, so it is good until the
    // next load or dispose.
    FileCache& cache = fileCache();
    VisualPreferencesStorage::FileIdentity identity;
    // No identity means either that nothing is there or that something other than a file is; the
    // two are told apart before folders are made.
    if (!VisualPreferencesStorage::getFileIdentity(path, identity)) {
        cache.valid = false;
        if (VisualPreferencesStorage::isOtherThanAFile(path)) {
            return otherThanAFile(path);
        }
        VisualPreferencesStorage::createFolders(path);
        return FileState::kNoFile;
    }
    // Path and identity must both match: then the lines parsed earlier are handed out without
    // opening the file.
    if (!forceRead && cache.valid && cache.path == path && cache.identity == identity) {
        lines = &cache.lines;
        return FileState::kRead;
    }
    // Invalid from here until the new lines are complete, so a failed read is tried again next
    // time instead of serving old lines. The lines are cleared before the text they point into is
    // replaced.
    cache.valid = false;
    cache.lines.clear();
    std::string bytes;
    const VisualPreferencesStorage::Outcome read =
        VisualPreferencesStorage::readFile(path, kMaxFileBytes, bytes, errorCode);
    switch (read) {
    case VisualPreferencesStorage::Outcome::kDone:
    case VisualPreferencesStorage::Outcome::kTooLong:
        break;
    // The file was there when its identity was taken but is gone now; this counts as having no
    // file.
    case VisualPreferencesStorage::Outcome::kMissing:
        return FileState::kNoFile;
    case VisualPreferencesStorage::Outcome::kNotRegular:
        return otherThanAFile(path);
    default:
        return FileState::kOpenFailed;
    }
    const bool cut = read == VisualPreferencesStorage::Outcome::kTooLong;
    cache.text = decodeFile(path, bytes);
    if (cut) {
        // A line cut at the limit would read as a different value; only whole lines count. The keys
        // past the limit are not known, so the file is not stored over (see storeValues).
        cache.text.resize(VisualPreferencesFileFormat::dropCutLine(cache.text).size());
        VisualErrorHandling::writeLogFormat(
            "Prefs file %s is longer than %u bytes; the rest is ignored and the file is not stored over",
            path.c_str(), static_cast<unsigned>(kMaxFileBytes));
    }
    // Parsing comes after decoding and cutting, since the lines are views and must point into the
    // final text.
    cache.lines = VisualPreferencesFileFormat::parseLines(cache.text);
    cache.path = path;
    // This is the identity taken before the read. If the file changed in between, the next look
    // finds a different identity and reads again, so newer contents are not missed.
    cache.identity = identity;
    cache.valid = true;
    lines = &cache.lines;
    return FileState::kRead;
}

// Only char values have a length limit. The check is made at compile time per key type, as the
// numeric values have no size().
template <typename Key> bool fitsEntry(const typename Family<Key>::Value& value) {
    if constexpr (std::is_same_v<Key, PreferenceKeyChar>) {
        return value.size() <= static_cast<size_t>(VisualPreferences::kMaxCharValueLength);
    } else {
        (void)value;
        return true;
    }
}

// Also throws away a value the entry held: with the status DefaultOnly the next getValue looks in
// the file again, and storeValues lets the file's line fill the entry.
template <typename Key> void setDefaultValueOf(Key key, const typename Family<Key>::Value& value) {
    PreferenceEntry& entry = obtainEntry(key);
    Family<Key>::defaultValue(entry) = value;
    entry.clearValue();
    entry.setStatus(Status::DefaultOnly);
}

// A new entry made here has no default set by this function. The status Changed makes storeValues
// consider the entry and keeps mergeLine from replacing the value with the file's.
template <typename Key> void setValueOf(Key key, const typename Family<Key>::Value& value) {
    PreferenceEntry& entry = obtainEntry(key);
    Family<Key>::value(entry) = value;
    entry.setStatus(Status::Changed);
}

// A missing entry is logged and gives 0, 0.0, an empty string or false; found is what tells this
// apart from a default that has the same value.
template <typename Key> typename Family<Key>::Value getDefaultValueOf(Key key, bool& found) {
    if (PreferenceEntry* entry = findEntry(key)) {
        found = true;
        return Family<Key>::defaultValue(*entry);
    }
    found = false;
    VisualErrorHandling::writeLogFormat("Default Preference %s not found: %s", Family<Key>::kTypeWord,
                                        keyName(key));
    return typename Family<Key>::Value();
}

template <typename Key> typename Family<Key>::Value getValueOf(Key key, bool* isDefault) {
    using Value = typename Family<Key>::Value;
    // Set before the early returns, so a value from memory or from the file, and also a failed
    // open, leave the flag false.
    if (isDefault != nullptr) {
        *isDefault = false;
    }
    // A value that could not be stored is what the show uses until it can be.
    if (PreferenceEntry* entry = findEntry(key);
        entry != nullptr && (entry->getStatus() == Status::Stored || entry->getStatus() == Status::Unsaved)) {
        return Family<Key>::value(*entry);
    }
    std::string path;
    // Without a path the file step is skipped and the default is returned.
    if (VisualPreferencesStorage::getFilePath(path)) {
        const std::vector<Line>* lines = nullptr;
        int errorCode = 0;
        switch (loadFile(path, false, lines, errorCode)) {
        case FileState::kOpenFailed:
            VisualErrorHandling::writeLogFormat(Family<Key>::kReadFailure, path.c_str(), errorCode);
            // A file that is there but can't be opened gives the zero or empty value, not the
            // default.
            return Value();
        case FileState::kRead: {
            const char* name = keyName(key);
            bool inFile = false;
            Value fileValue{};
            // All lines are gone through and the last usable one wins: with 32 and then 48 for the
            // same key the result is 48. A char line that can't be parsed or is too long is passed
            // over and doesn't undo an earlier good one.
            for (const Line& line : *lines) {
                Value value{};
                if (line.name == name && Family<Key>::parse(line.valueText, value) && fitsEntry<Key>(value)) {
                    fileValue = value;
                    inFile = true;
                }
            }
            if (inFile) {
                // From now on the entry answers from memory without a look at the file. A later
                // edit of the file therefore isn't seen by this key until its default is set again
                // or the list is disposed of.
                PreferenceEntry& entry = obtainEntry(key);
                Family<Key>::value(entry) = fileValue;
                entry.setStatus(Status::Stored);
                return fileValue;
            }
            break;
        }
        case FileState::kNoFile:
        case FileState::kOtherThanAFile:
            break;
        }
    }
    bool found = false;
    // Reports found as false when the key has no entry, so isDefault is true only for a default
    // that really exists.
    Value value = getDefaultValueOf(key, found);
    if (isDefault != nullptr) {
        *isDefault = found;
    }
    return value;
}

// A char value must fit an entry and must not break the file's lines.
bool acceptsCharValue(std::string_view value) {
    if (value.size() > static_cast<size_t>(VisualPreferences::kMaxCharValueLength)) {
        VisualErrorHandling::writeLog("pref char value too long");
        return false;
    }
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        VisualErrorHandling::writeLog("pref char value contains a line end");
        return false;
    }
    return true;
}

// A refused char value leaves the entry untouched. An accepted one is marked Changed like a value
// set by the program, which is what gets the file's line written out again by storeValues.
template <typename Key> void setFromFile(Key key, const typename Family<Key>::Value& value) {
    if constexpr (std::is_same_v<Key, PreferenceKeyChar>) {
        if (!acceptsCharValue(value)) {
            return;
        }
    }
    setValueOf(key, value);
}

// A file line whose name no entry of its type has is kept under the key its name converts to.
template <typename Key> void mergeLine(const Line& line) {
    // Parsed before the list is searched, so a line without a usable value neither changes nor
    // creates an entry.
    typename Family<Key>::Value value{};
    if (!Family<Key>::parse(line.valueText, value)) {
        return;
    }
    if (PreferenceEntry* entry = findEntryByName(Family<Key>::kType, line.name)) {
        // Memory wins over the file: only an entry with nothing but its default takes the line's
        // value. If the font size was set to 40 and the file says 48, 40 stays and is what gets
        // stored.
        if (entry->getStatus() == Status::DefaultOnly) {
            setFromFile(static_cast<Key>(entry->getKey()), value);
        }
        return;
    }
    // The converter needs a terminated string, which a view into the file's text is not.
    const std::string name(line.name);
    setFromFile(Family<Key>::keyFromName(name.c_str()), value);
}

// The type is deduced from how the value is written, not from the name, so a line reaches only the
// family its value looks like. Lines without a recognisable type are skipped and add nothing to
// the list.
void mergeFileLines(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        DataType type = DataType::kInt;
        if (!VisualPreferencesFileFormat::deduceType(line.valueText, type)) {
            continue;
        }
        switch (type) {
        case DataType::kInt:
            mergeLine<PreferenceKeyInt>(line);
            break;
        case DataType::kFloat:
            mergeLine<PreferenceKeyFloat>(line);
            break;
        case DataType::kChar:
            mergeLine<PreferenceKeyChar>(line);
            break;
        case DataType::kBool:
            mergeLine<PreferenceKeyBool>(line);
            break;
        }
    }
}

// Copies the terminator too. The caller's buffer must hold the longest name plus one byte, as its
// size isn't known here; null is accepted and nothing is written.
void copyName(const char* name, char* buffer) {
    if (buffer != nullptr) {
        std::memcpy(buffer, name, std::strlen(name) + 1);
    }
}

// line is handed in by the public overload, so the log shows the place of that overload and not of
// this shared template.
template <typename Key> void convertKeyToString(Key key, char* buffer, int line) {
    if (const char* name = Family<Key>::name(key)) {
        copyName(name, buffer);
        return;
    }
    VisualErrorHandling::writeLogFormat("unhandled PreferenceKey %d in file: %s (line: %d) [%s])",
                                        static_cast<int>(key), kSourcePath, line,
                                        "Vavavo::VisualPreferences::convertPreferenceKeyToString");
    copyName("kUnknownPref", buffer);
}

// Key is given by the caller and N is deduced from the table. A name that isn't found is logged
// and becomes key 0; a null name is logged as an empty string because %s must not get a null
// pointer.
template <typename Key, size_t N>
Key convertStringToKey(const char* const (&names)[N], const char* name, int line, const char* function) {
    const int key = lookUpKey(names, name);
    if (key >= 0) {
        return static_cast<Key>(key);
    }
    VisualErrorHandling::writeLogFormat("unknown PreferenceKeyStr %s in file: %s (line: %d) [%s])",
                                        name != nullptr ? name : "", kSourcePath, line, function);
    return static_cast<Key>(0);
}

} // namespace

// Puts every entry it touches back to DefaultOnly, so it has to run before values are set.
void VisualPreferences::setDefaultValues() {
    setDefaultValue(kFadeInTimeOnPlayInMS, 5000);
    setDefaultValue(kFadeInTimeOnResumeInMS, 2000);
    setDefaultValue(kFadeOutTimeBeforeEndOfTrackInMS, 5000);
    setDefaultValue(kFadeOutTimeOnPauseInMS, 2000);
    setDefaultValue(kFadeInOutTimeOnShowInMS, 1000);

    setDefaultValue(kTrackInfoDisplayItemsDelimiterCharacters, " : ");
    setDefaultValue(kTrackInfoFont, "Zivevov");
    setDefaultValue(kTrackInfoFontSize, 48);

    setDefaultValue(kTrackInfoFontColorRedFloat, 1.0f);
    setDefaultValue(kTrackInfoFontColorGreenFloat, 1.0f);
    setDefaultValue(kTrackInfoFontColorBlueFloat, 1.0f);
    setDefaultValue(kTrackInfoFontColorAlphaFloat, 1.0f);

    setDefaultValue(kTrackInfoTextureColorTopLeftRed, 1.0f);
    setDefaultValue(kTrackInfoTextureColorTopLeftGreen, 0.0f);
    setDefaultValue(kTrackInfoTextureColorTopLeftBlue, 0.0f);
    setDefaultValue(kTrackInfoTextureColorTopLeftAlpha, 1.0f);
    setDefaultValue(kTrackInfoTextureColorBottomLeftRed, 1.0f);
    setDefaultValue(kTrackInfoTextureColorBottomLeftGreen, 0.0f);
    setDefaultValue(kTrackInfoTextureColorBottomLeftBlue, 0.0f);
    setDefaultValue(kTrackInfoTextureColorBottomLeftAlpha, 1.0f);
    setDefaultValue(kTrackInfoTextureColorBottomRightRed, 1.0f);
    setDefaultValue(kTrackInfoTextureColorBottomRightGreen, 1.0f);
    setDefaultValue(kTrackInfoTextureColorBottomRightBlue, 0.0f);
    setDefaultValue(kTrackInfoTextureColorBottomRightAlpha, 1.0f);
    setDefaultValue(kTrackInfoTextureColorTopRightRed, 1.0f);
    setDefaultValue(kTrackInfoTextureColorTopRightGreen, 1.0f);
    setDefaultValue(kTrackInfoTextureColorTopRightBlue, 0.0f);
    setDefaultValue(kTrackInfoTextureColorTopRightAlpha, 1.0f);

    setDefaultValue(kTrackLyricsFont, "Tahoma");
    setDefaultValue(kTrackLyricsFontSize, 18);
    setDefaultValue(kTrackLyricsFontColorRedFloat, 1.0f);
    setDefaultValue(kTrackLyricsFontColorGreenFloat, 1.0f);
    setDefaultValue(kTrackLyricsFontColorBlueFloat, 1.0f);
    setDefaultValue(kTrackLyricsFontColorAlphaFloat, 1.0f);
    setDefaultValue(kTrackLyricsAlignment, "center");
    setDefaultValue(kFallbackSystemFont, "Tahoma");

    // 12/255, 9/255, 172/255.
    setDefaultValue(kCanvasBackgroundColorRed, 0.047058824f);
    setDefaultValue(kCanvasBackgroundColorGreen, 0.03529412f);
    setDefaultValue(kCanvasBackgroundColorBlue, 0.6745098f);
    setDefaultValue(kCanvasBackgroundColorAlpha, 1.0f);

    setDefaultValue(kPreferencePane, 0);
    setDefaultValue(kCheckForUpdate, true);

    // Must stay last, as the later default replaces the earlier one. The track info font size, for
    // example, is first set to 48 above and ends as 32, and the canvas background ends as black.
    setVisualizerDefaultValues();
}

void VisualPreferences::setVisualizerDefaultValues() {
    setDefaultValue(kTrackInfoFont, "Verdana");
    setDefaultValue(kTrackInfoFontSize, 32);

    // Only the red key of each corner is listed; green, blue and alpha are the next three values.
    // For the top left corner red is 5 in the name table, so 6, 7 and 8 are its green, blue and
    // alpha.
    const PreferenceKeyFloat textureCorners[] = {
        kTrackInfoTextureColorTopLeftRed, kTrackInfoTextureColorBottomLeftRed,
        kTrackInfoTextureColorBottomRightRed, kTrackInfoTextureColorTopRightRed};
    for (const PreferenceKeyFloat red : textureCorners) {
        setDefaultValue(red, 0.1f);
        setDefaultValue(static_cast<PreferenceKeyFloat>(red + 1), 0.5f);
        setDefaultValue(static_cast<PreferenceKeyFloat>(red + 2), 1.0f);
        setDefaultValue(static_cast<PreferenceKeyFloat>(red + 3), 1.0f);
    }

    setDefaultValue(kCanvasBackgroundColorRed, 0.0f);
    setDefaultValue(kCanvasBackgroundColorGreen, 0.0f);
    setDefaultValue(kCanvasBackgroundColorBlue, 0.0f);
    setDefaultValue(kCanvasBackgroundColorAlpha, 1.0f);

    setDefaultValue(kSurfaceBackgroundColorRed, 0.0f);
    setDefaultValue(kSurfaceBackgroundColorGreen, 0.0f);
    setDefaultValue(kSurfaceBackgroundColorBlue, 0.0f);
    setDefaultValue(kSurfaceBackgroundColorAlpha, 1.0f);

    setDefaultValue(kShowReflectionCoverArtPref, false);
    setDefaultValue(kHideTrackInfoPref, false);
    setDefaultValue(kHideCoverArtPref, false);
    setDefaultValue(kHideLyricsPref, false);
    setDefaultValue(kCoverArtEffectPref, "None");
    setDefaultValue(kFollowLyricsTimeTagsPref, true);
}

void VisualPreferences::setDefaultValue(PreferenceKeyInt key, int32_t value) {
    setDefaultValueOf(key, value);
}

void VisualPreferences::setDefaultValue(PreferenceKeyFloat key, float value) {
    setDefaultValueOf(key, value);
}

// Null counts as an empty string. A refused value is logged and the default set before remains in
// force, along with its entry's value and status.
void VisualPreferences::setDefaultValue(PreferenceKeyChar key, const char* value) {
    const std::string text = value != nullptr ? value : "";
    if (acceptsCharValue(text)) {
        setDefaultValueOf(key, text);
    }
}

void VisualPreferences::setDefaultValue(PreferenceKeyBool key, bool value) {
    setDefaultValueOf(key, value);
}

// Changes memory only; the file is not touched until storeValues runs.
void VisualPreferences::setValue(PreferenceKeyInt key, int32_t value) {
    setValueOf(key, value);
}

void VisualPreferences::setValue(PreferenceKeyFloat key, float value) {
    setValueOf(key, value);
}

// Null stores an empty string. A value that is too long or has a line end is logged and ignored,
// so the entry keeps what it had.
void VisualPreferences::setValue(PreferenceKeyChar key, const char* value) {
    const std::string text = value != nullptr ? value : "";
    if (acceptsCharValue(text)) {
        setValueOf(key, text);
    }
}

void VisualPreferences::setValue(PreferenceKeyBool key, bool value) {
    setValueOf(key, value);
}

int32_t VisualPreferences::getValue(PreferenceKeyInt key, bool* isDefault) {
    return getValueOf(key, isDefault);
}

float VisualPreferences::getValue(PreferenceKeyFloat key, bool* isDefault) {
    return getValueOf(key, isDefault);
}

// The buffer must hold kMaxCharValueLength + 1 bytes, all of which are written. Clearing it first
// supplies the terminator, since the copy below brings none.
void VisualPreferences::getValue(PreferenceKeyChar key, char* value, bool* isDefault) {
    if (value != nullptr) {
        std::memset(value, 0, kMaxCharValueLength + 1);
    }
    const std::string text = getValueOf(key, isDefault);
    if (value != nullptr) {
        // Can't run over the end: setters, merged lines and file reads all check the length before
        // a char value gets into an entry.
        std::memcpy(value, text.data(), text.size());
    }
}

bool VisualPreferences::getValue(PreferenceKeyBool key, bool* isDefault) {
    return getValueOf(key, isDefault);
}

int32_t VisualPreferences::getDefaultValue(PreferenceKeyInt key, bool& found) {
    return getDefaultValueOf(key, found);
}

float VisualPreferences::getDefaultValue(PreferenceKeyFloat key, bool& found) {
    return getDefaultValueOf(key, found);
}

// Same buffer rule as getValue for chars. This one never looks at the file, and a missing default
// leaves the buffer all zero with found false.
void VisualPreferences::getDefaultValue(PreferenceKeyChar key, char* value, bool& found) {
    if (value != nullptr) {
        std::memset(value, 0, kMaxCharValueLength + 1);
    }
    const std::string text = getDefaultValueOf(key, found);
    if (value != nullptr) {
        std::memcpy(value, text.data(), text.size());
    }
}

bool VisualPreferences::getDefaultValue(PreferenceKeyBool key, bool& found) {
    return getDefaultValueOf(key, found);
}

namespace {

// The user's words for why the file was not stored, and the log line that says it.
std::string storeFailureReason(VisualPreferencesStorage::Outcome outcome, const std::string& path,
                               int errorCode) {
    using Outcome = VisualPreferencesStorage::Outcome;
    // Only the outcomes caused by a system error append this; read-only, too long and not regular
    // explain themselves.
    const std::string error = " (" + VisualPreferencesStorage::describeError(errorCode) + ")";
    switch (outcome) {
    case Outcome::kNotRegular:
        VisualErrorHandling::writeLogFormat(
            "Prefs file %s is not a regular file; the prefs are not stored there and stay in memory",
            path.c_str());
        return path + " is not a regular file";
    case Outcome::kReadOnly:
        VisualErrorHandling::writeLogFormat(
            "Prefs file %s is read-only; the prefs are not stored and stay in memory", path.c_str());
        return path + " is read-only";
    case Outcome::kTooLong:
        VisualErrorHandling::writeLogFormat(
            "Prefs file %s is longer than %u bytes; it is not stored over, and the prefs stay in memory",
            path.c_str(), static_cast<unsigned>(kMaxFileBytes));
        return path + " is longer than " + std::to_string(kMaxFileBytes) + " bytes";
    case Outcome::kOpenFailed:
    case Outcome::kReadFailed:
        VisualErrorHandling::writeLogFormat(
            "Could not open file %s for reading prefs before storing (error %d)\n", path.c_str(), errorCode);
        return path + " could not be read" + error;
    case Outcome::kCreateFailed:
        VisualErrorHandling::writeLogFormat("Could not open file %s for writing prefs (error %d)\n",
                                            path.c_str(), errorCode);
        return "no new file could be made beside " + path + error;
    case Outcome::kWriteFailed:
        VisualErrorHandling::writeLogFormat("Could not write file %s for storing prefs (error %d)\n",
                                            path.c_str(), errorCode);
        return path + " could not be written" + error;
    case Outcome::kReplaceFailed:
        VisualErrorHandling::writeLogFormat("Could not replace file %s with the stored prefs (error %d)\n",
                                            path.c_str(), errorCode);
        return path + " could not be replaced" + error;
    // These three give an empty reason. storeValues therefore also tests the outcome itself, and
    // only kDone counts as stored.
    case Outcome::kDone:
    case Outcome::kMissing:
    case Outcome::kDeclined:
        break;
    }
    return std::string();
}

} // namespace

void VisualPreferences::storeValues() {
    std::string path;
    int errorCode = 0;
    // Stays kDone when the folder is unknown, as no update is tried then; the reason text is what
    // marks that case as a failure.
    auto outcome = VisualPreferencesStorage::Outcome::kDone;
    std::string reason;
    if (!VisualPreferencesStorage::getFilePath(path)) {
        VisualErrorHandling::writeLog("Could not find the user's settings folder for storing prefs");
        reason = "the user's settings folder is not known";
    } else {
        VisualPreferencesStorage::createFolders(path);
        // The cached lines describe the file before the update, so the next read of a key must
        // load it afresh.
        forgetFile();
        // Read, merged and replaced in one turn: another writer's lines are merged, never lost.
        outcome = VisualPreferencesStorage::updateFile(
            path, kMaxFileBytes,
            [&path](const std::string& bytes, std::string& text) {
                // Kept in a named variable because the parsed lines are views into it and are used
                // throughout the merge.
                const std::string decoded = decodeFile(path, bytes);
                mergeFileLines(VisualPreferencesFileFormat::parseLines(decoded));
                // Runs after the merge so that the new text also carries what only the file knew.
                // A value equal to its default gets no line: with a default of 32, setting 48
                // writes a line, and setting 32 again makes it disappear, because the Changed
                // entry keeps the old line from being merged.
                for (const PreferenceEntry& entry : preferenceList()) {
                    if (entry.getStatus() != Status::DefaultOnly && entry.differsFromDefault()) {
                        entry.appendLine(text);
                    }
                }
                return true;
            },
            errorCode);
        reason = storeFailureReason(outcome, path, errorCode);
    }
    const bool stored = outcome == VisualPreferencesStorage::Outcome::kDone && reason.empty();
    // Covers the values set by the program, those just merged from the file and those left over
    // from a failed attempt. Unsaved values go on being returned by getValue and are tried again
    // by the next storeValues.
    for (PreferenceEntry& entry : preferenceList()) {
        if (entry.getStatus() == Status::Changed || entry.getStatus() == Status::Unsaved) {
            entry.setStatus(stored ? Status::Stored : Status::Unsaved);
        }
    }
    // Overwritten on each attempt, so a success clears the text of an earlier failure.
    storeFailure() = reason;
}

// Refers to the shared text: the next storeValues changes it and dispose deletes it, so a caller
// that needs it longer must copy it.
const std::string& VisualPreferences::getStoreFailure() {
    return storeFailure();
}

// An unknown key is logged and writes "kUnknownPref". Key 0 is treated that way too, except in the
// bool overload, whose table names it.
void VisualPreferences::convertPreferenceKeyToString(PreferenceKeyInt key, char* buffer) {
    convertKeyToString(key, buffer, __LINE__);
}

void VisualPreferences::convertPreferenceKeyToString(PreferenceKeyFloat key, char* buffer) {
    convertKeyToString(key, buffer, __LINE__);
}

void VisualPreferences::convertPreferenceKeyToString(PreferenceKeyChar key, char* buffer) {
    convertKeyToString(key, buffer, __LINE__);
}

void VisualPreferences::convertPreferenceKeyToString(PreferenceKeyBool key, char* buffer) {
    convertKeyToString(key, buffer, __LINE__);
}

// Returns key 0 for a null or unknown name, after logging it; mergeLine gets its key this way when
// no entry has the line's name.
PreferenceKeyInt VisualPreferences::convertPreferenceKeyIntStringToKey(const char* name) {
    return convertStringToKey<PreferenceKeyInt>(
        kIntKeyNames, name, __LINE__, "Vavavo::VisualPreferences::convertPreferenceKeyIntStringToKey");
}

PreferenceKeyFloat VisualPreferences::convertPreferenceKeyFloatStringToKey(const char* name) {
    return convertStringToKey<PreferenceKeyFloat>(
        kFloatKeyNames, name, __LINE__, "Vavavo::VisualPreferences::convertPreferenceKeyFloatStringToKey");
}

PreferenceKeyChar VisualPreferences::convertPreferenceKeyCharStringToKey(const char* name) {
    return convertStringToKey<PreferenceKeyChar>(
        kCharKeyNames, name, __LINE__, "Vavavo::VisualPreferences::convertPreferenceKeyCharStringToKey");
}

PreferenceKeyBool VisualPreferences::convertPreferenceKeyBoolStringToKey(const char* name) {
    return convertStringToKey<PreferenceKeyBool>(
        kBoolKeyNames, name, __LINE__, "Vavavo::VisualPreferences::convertPreferenceKeyBoolStringToKey");
}

void VisualPreferences::dispose() {
    // Values that could not be stored get one more chance (the user may have made the file writable).
    if (thePreferenceList != nullptr) {
        // One Unsaved entry is enough, as storeValues handles the whole list. The loop must end
        // right after the call: merging may add entries and move the vector that is being
        // iterated.
        for (const PreferenceEntry& entry : *thePreferenceList) {
            if (entry.getStatus() == Status::Unsaved) {
                storeValues();
                break;
            }
        }
    }
    // Freed only after the last store, which uses all three objects. Setting each pointer to null
    // lets a later call create it anew instead of using freed memory.
    delete theStoreFailure;
    theStoreFailure = nullptr;
    delete thePreferenceList;
    thePreferenceList = nullptr;
    delete theFileCache;
    theFileCache = nullptr;
}

} // namespace Vavavo
