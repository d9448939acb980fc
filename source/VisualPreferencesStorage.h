#pragma once

#include "VisualPreferencesFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vavavo {

/// Where the preferences file lives and the file operations on it. The folder is the user's settings
/// folder (the roaming application data on Windows, the XDG configuration folder on Linux) with the
/// vendor and product folders inside. One implementation per platform. Host thread only.
class VisualPreferencesStorage {
public:
    /// What tells one version of the file from another without opening it.
    struct FileIdentity {
        uint64_t size = 0;
        int64_t modificationTime = 0; ///< in the finest unit the platform gives
        int64_t changeTime = 0;       ///< status change time where the platform has one, else 0
        uint64_t fileIndex = 0;       ///< inode where the platform gives it without an open, else 0
        uint64_t device = 0;

        bool operator==(const FileIdentity& other) const {
            return size == other.size && modificationTime == other.modificationTime &&
                   changeTime == other.changeTime && fileIndex == other.fileIndex && device == other.device;
        }
        bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    };

    using Outcome = VisualPreferencesFile::Outcome;

    /// Replaces the user's settings folder (the vendor and product folders still go inside it); an
    /// empty folder restores the normal one. For tests.
    static void setFolderOverride(const std::string& folder);

    /// The file's full path. False when the system names no settings folder.
    static bool getFilePath(std::string& path);

    /// Creates every missing folder above the file, one after another. False when one could not be made.
    static bool createFolders(const std::string& filePath);

    /// Whether a regular file (or a link to one) is at the path, and its identity. Does not open the file.
    static bool getFileIdentity(const std::string& path, FileIdentity& identity);

    /// Whether something other than a regular file is at the path: a folder, pipe, device or socket, or
    /// a link to one of them or to nothing. Does not open it.
    static bool isOtherThanAFile(const std::string& path);

    /// Reads at most maxBytes, sharing the file with other readers and writers (VisualPreferencesFile::read).
    static Outcome readFile(const std::string& path, size_t maxBytes, std::string& contents, int& errorCode);

    /// Reads the file, makes its replacement and puts it in the old one's place whole, taking turns with
    /// other writers (VisualPreferencesFile::update).
    static Outcome updateFile(const std::string& path, size_t maxBytes,
                              const VisualPreferencesFile::Change& change, int& errorCode);

    /// The system's words for an error code of readFile or updateFile.
    static std::string describeError(int errorCode);

    /// How many times the file was opened (reads and writes) since the process started.
    static uint32_t getOpenCount();
};

} // namespace Vavavo
