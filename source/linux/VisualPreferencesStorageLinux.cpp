// Linux preferences storage: $XDG_CONFIG_HOME (or $HOME/.config) / vendor / product / the file; the
// file itself is read and replaced by VisualPreferencesFile.
#include "VisualPreferencesStorage.h"

#include "VisualConfiguration.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vavavo {

namespace {

// Works out where the preferences file lives, makes the folders above it and reports on what lies
// at that path. The base folder comes from the override, else the environment, else the user's
// account record; an empty string means none was found and makes getFilePath fail. Building a path
// creates nothing on disk: createFolders is a separate step. The override and the open counter are
// shared by the whole process.
std::string theFolderOverride;
uint32_t theOpenCount = 0;

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string userHomeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd record{};
    passwd* found = nullptr;
    // A user without a record gives 0 with found left null, so both are tested. pw_dir points into
    // buffer and is returned as a string copy.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return std::string();
}

std::string settingsFolder() {
    if (!theFolderOverride.empty()) {
        return theFolderOverride;
    }
    // Relative values are invalid by the XDG rules and are ignored.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (isAbsolute(configHome)) {
        return configHome;
    }
    const std::string home = userHomeFolder();
    if (home.empty()) {
        return std::string();
    }
    return home + (home.back() == '/' ? ".config" : "/.config");
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

void VisualPreferencesStorage::setFolderOverride(const std::string& folder) {
    theFolderOverride = folder;
}

bool VisualPreferencesStorage::getFilePath(std::string& path) {
    std::string folder = settingsFolder();
    // "/home/u/cfg//" becomes "/home/u/cfg". A lone "/" stays, since an empty folder means failure
    // below.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        return false;
    }
    path = folder + "/" + VisualConfiguration::getVendorName() + "/" + VisualConfiguration::getProductName() +
           "/Preferences.txt";
    return true;
}

// Makes each missing parent from the top down, leaving out the file name: for "/a/b/f.txt" it
// tries "/a", then "/a/b". On failure, folders made so far stay.
bool VisualPreferencesStorage::createFolders(const std::string& filePath) {
    const size_t lastSlash = filePath.rfind('/');
    if (lastSlash == std::string::npos || lastSlash == 0) {
        return true;
    }
    for (size_t slash = filePath.find('/', 1); slash != std::string::npos && slash <= lastSlash;
         slash = filePath.find('/', slash + 1)) {
        const std::string folder = filePath.substr(0, slash);
        // A doubled slash gives a prefix ending in '/', such as "/a/" from "/a//b/f", whose folder
        // was already handled.
        if (folder.back() == '/' || isFolder(folder)) {
            continue;
        }
        // Private to the user, as the XDG rules ask of folders they make.
        if (mkdir(folder.c_str(), 0700) != 0 && !(errno == EEXIST && isFolder(folder))) {
            // Another process may make the folder between the check and mkdir; that is accepted
            // above and does not end here.
            return false;
        }
    }
    return true;
}

// Leaves identity untouched unless the path leads to a regular file. Inode and device help to tell
// a replaced file from the old one when size and times agree.
bool VisualPreferencesStorage::getFileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    identity.size = static_cast<uint64_t>(status.st_size);
    identity.modificationTime = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                                static_cast<int64_t>(status.st_mtim.tv_nsec);
    identity.changeTime = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 +
                          static_cast<int64_t>(status.st_ctim.tv_nsec);
    identity.fileIndex = static_cast<uint64_t>(status.st_ino);
    identity.device = static_cast<uint64_t>(status.st_dev);
    return true;
}

// True for a folder, a device or a dangling link; false for a regular file and where nothing is
// found.
bool VisualPreferencesStorage::isOtherThanAFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        return !S_ISREG(status.st_mode);
    }
    // A link to nothing.
    return lstat(path.c_str(), &status) == 0;
}

VisualPreferencesStorage::Outcome VisualPreferencesStorage::readFile(const std::string& path, size_t maxBytes,
                                                                     std::string& contents, int& errorCode) {
    // Counts attempts, so a failed read counts too; updateFile adds to the same number.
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
