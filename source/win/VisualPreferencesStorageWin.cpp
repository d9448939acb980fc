// Windows preferences storage: the shell's roaming application-data folder \ vendor \ product \ the
// file; the file itself is read and replaced by VisualPreferencesFile. Paths are in the ANSI code
// page, as the shell gives them.
#include "VisualPreferencesStorage.h"

#include "VisualConfiguration.h"

#include <windows.h>

#include <shlobj.h>

namespace Vavavo {

namespace {

// Works out where the preferences file lives, creates the folders above it, and reports the size
// and times by which one state of the file can be told from another. Reading and updating are
// handed to VisualPreferencesFile with the caller's path, limit and error code passed straight
// through. State kept between calls is just the folder override, consulted each time a path is
// built, and a running count of reads and updates.
std::string theFolderOverride;
uint32_t theOpenCount = 0;

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// A non-empty override wins; setting it back to empty restores the shell's folder. An empty result
// means the shell call failed, which getFilePath turns into false.
std::string settingsFolder() {
    if (!theFolderOverride.empty()) {
        return theFolderOverride;
    }
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return std::string();
    }
    return folder;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the first folder below the root starts: after "C:\" or after "\\server\share\".
size_t rootLength(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        size_t position = 2;
        // Skips the server and share names, which cannot be created as folders: "\\srv\share\a"
        // gives 12, the index of "a". Without a separator after the share the result is one past
        // the end, so callers must compare it with a bound before indexing.
        for (int part = 0; part < 2 && position < path.size(); ++part) {
            while (position < path.size() && !isSeparator(path[position])) {
                ++position;
            }
            ++position;
        }
        return position;
    }
    if (path.size() >= 2 && path[1] == ':') {
        return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    }
    return isSeparator(path[0]) ? 1 : 0;
}

int64_t toInteger(const FILETIME& time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

} // namespace

void VisualPreferencesStorage::setFolderOverride(const std::string& folder) {
    theFolderOverride = folder;
}

bool VisualPreferencesStorage::getFilePath(std::string& path) {
    std::string folder = settingsFolder();
    // Trailing separators go, but "C:\" keeps its own: bare "C:" would mean the drive's current
    // folder.
    while (folder.size() > 1 && isSeparator(folder.back()) && folder[folder.size() - 2] != ':') {
        folder.pop_back();
    }
    if (folder.empty()) {
        return false;
    }
    if (!isSeparator(folder.back())) {
        folder += '\\';
    }
    path = folder + VisualConfiguration::getVendorName() + "\\" + VisualConfiguration::getProductName() +
           "\\Preferences.txt";
    return true;
}

bool VisualPreferencesStorage::createFolders(const std::string& filePath) {
    // Ends one past the last separator, so the file name itself is never made into a folder.
    size_t lastSeparator = filePath.size();
    while (lastSeparator > 0 && !isSeparator(filePath[lastSeparator - 1])) {
        --lastSeparator;
    }
    if (lastSeparator == 0) {
        return true;
    }
    // Parents come before children: "C:\a\b\f.txt" starts at 3 and tries "C:\a", then "C:\a\b".
    // Folders already made stay if a later one fails.
    for (size_t position = rootLength(filePath); position < lastSeparator; ++position) {
        // The second of two adjacent separators would only name the same folder again.
        if (!isSeparator(filePath[position]) || (position > 0 && isSeparator(filePath[position - 1]))) {
            continue;
        }
        const std::string folder = filePath.substr(0, position);
        if (isFolder(folder)) {
            continue;
        }
        // Another process may create the folder after the check above. A plain file of that name
        // gives the same error, so isFolder decides.
        if (!CreateDirectoryA(folder.c_str(), nullptr) &&
            !(GetLastError() == ERROR_ALREADY_EXISTS && isFolder(folder))) {
            return false;
        }
    }
    return true;
}

bool VisualPreferencesStorage::getFileIdentity(const std::string& path, FileIdentity& identity) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    identity.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.modificationTime = toInteger(data.ftLastWriteTime);
    // A file moved into place has its own creation time.
    identity.changeTime = toInteger(data.ftCreationTime);
    // The attribute query supplies neither value, so only size and the two times can differ.
    identity.fileIndex = 0;
    identity.device = 0;
    return true;
}

bool VisualPreferencesStorage::isOtherThanAFile(const std::string& path) {
    return isFolder(path);
}

VisualPreferencesStorage::Outcome VisualPreferencesStorage::readFile(const std::string& path, size_t maxBytes,
                                                                     std::string& contents, int& errorCode) {
    // Counted before the attempt, so failed reads count too.
    ++theOpenCount;
    return VisualPreferencesFile::read(path, maxBytes, contents, errorCode);
}

VisualPreferencesStorage::Outcome
VisualPreferencesStorage::updateFile(const std::string& path, size_t maxBytes,
                                     const VisualPreferencesFile::Change& change, int& errorCode) {
    ++theOpenCount;
    return VisualPreferencesFile::update(path, maxBytes, change, errorCode);
}

std::string VisualPreferencesStorage::describeError(int errorCode) {
    return VisualPreferencesFile::describeError(errorCode);
}

uint32_t VisualPreferencesStorage::getOpenCount() {
    return theOpenCount;
}

} // namespace Vavavo
