// The preferences storage of the preferences fuzzer: the file is a string in memory, so that every
// input goes through the whole read, merge and rewrite of VisualPreferences without touching a disk.
// A write gives the file a new identity, as a rename over the old file does.
#include "VisualPreferencesStorageMemory.h"

#include "VisualPreferencesStorage.h"

namespace Vavavo {

namespace {

constexpr const char* kPath = "/memory/Preferences.txt";

bool theFileExists = false;
std::string theContents;
int64_t theGeneration = 0;
uint32_t theOpenCount = 0;

} // namespace

void VisualPreferencesStorageMemory::setContents(const std::string& contents) {
    theContents = contents;
    theFileExists = true;
    ++theGeneration;
}

const std::string& VisualPreferencesStorageMemory::getContents() {
    return theContents;
}

void VisualPreferencesStorage::setFolderOverride(const std::string&) {}

bool VisualPreferencesStorage::getFilePath(std::string& path) {
    path = kPath;
    return true;
}

bool VisualPreferencesStorage::createFolders(const std::string&) {
    return true;
}

bool VisualPreferencesStorage::getFileIdentity(const std::string& path, FileIdentity& identity) {
    if (path != kPath || !theFileExists) {
        return false;
    }
    identity = FileIdentity();
    identity.size = theContents.size();
    identity.modificationTime = theGeneration;
    return true;
}

bool VisualPreferencesStorage::isOtherThanAFile(const std::string&) {
    return false;
}

VisualPreferencesStorage::Outcome VisualPreferencesStorage::readFile(const std::string& path, size_t maxBytes,
                                                                     std::string& contents, int& errorCode) {
    ++theOpenCount;
    if (path != kPath || !theFileExists) {
        errorCode = 2;
        return Outcome::kMissing;
    }
    const bool cut = theContents.size() > maxBytes;
    contents.assign(theContents, 0, cut ? maxBytes : theContents.size());
    return cut ? Outcome::kTooLong : Outcome::kDone;
}

VisualPreferencesStorage::Outcome
VisualPreferencesStorage::updateFile(const std::string& path, size_t maxBytes,
                                     const VisualPreferencesFile::Change& change, int& errorCode) {
    ++theOpenCount;
    if (path != kPath) {
        errorCode = 2;
        return Outcome::kCreateFailed;
    }
    // As the file on disk: one longer than the limit is not stored over.
    if (theFileExists && theContents.size() > maxBytes) {
        return Outcome::kTooLong;
    }
    std::string replacement;
    if (!change(theFileExists ? theContents : std::string(), replacement)) {
        return Outcome::kDeclined;
    }
    VisualPreferencesStorageMemory::setContents(replacement);
    return Outcome::kDone;
}

std::string VisualPreferencesStorage::describeError(int errorCode) {
    return "error " + std::to_string(errorCode);
}

uint32_t VisualPreferencesStorage::getOpenCount() {
    return theOpenCount;
}

} // namespace Vavavo
