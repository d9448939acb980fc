// Linux preferences storage: $XDG_CONFIG_HOME (or $HOME/.config) / vendor / product / the file,
// POSIX file calls, and a new file renamed over the old one after fsync. It does not lock the file:
// the last writer wins, as with the Windows storage.
#include "VisualPreferencesStorage.h"

#include "VisualConfiguration.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vavavo {

namespace {

// Empty means no override. Any other value wins over the environment in settingsFolder() and is
// used as it stands, even when it is relative.
std::string theFolderOverride;
// Raised before each open() in readFile() and writeFile(), so failed attempts count too. The
// stat() calls and the folder sync do not count.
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
    // sysconf() gives -1 when the system names no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd record{};
    passwd* found = nullptr;
    // getpwuid_r() also returns 0 when the user has no entry; only a null found tells that case
    // apart.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir)) {
        // pw_dir points into buffer, so it is copied into the result before buffer is destroyed.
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

// A symbolic link (as dotfile managers make) keeps pointing at the file: the new file is written
// beside the link's target and replaces the target.
std::string resolvedTarget(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return path;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string target(resolved);
    // With a null second argument realpath() allocates the result with malloc(), so the caller
    // frees it.
    std::free(resolved);
    return target;
}

// write() may take fewer bytes than asked, so each round goes on from where the last one stopped.
// On failure errno is left for writeFile() to report.
bool writeAll(int descriptor, const std::string& contents) {
    size_t written = 0;
    while (written < contents.size()) {
        const ssize_t count = write(descriptor, contents.data() + written, contents.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// Syncing the folder makes the rename itself last through a power loss. Errors are ignored,
// because the new file is already in place by then.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

} // namespace

void VisualPreferencesStorage::setFolderOverride(const std::string& folder) {
    theFolderOverride = folder;
}

bool VisualPreferencesStorage::getFilePath(std::string& path) {
    std::string folder = settingsFolder();
    // "/cfg//" becomes "/cfg", while a lone "/" stays, so that the root is not mistaken for a
    // missing folder.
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

bool VisualPreferencesStorage::createFolders(const std::string& filePath) {
    const size_t lastSlash = filePath.rfind('/');
    if (lastSlash == std::string::npos || lastSlash == 0) {
        return true;
    }
    // For "/a/b/f.txt" this visits "/a" and then "/a/b"; the file name is never made a folder. A
    // prefix ending in a slash comes from a doubled slash and is skipped. EEXIST from mkdir() is
    // accepted if a folder is there now, as when another process made it in between.
    for (size_t slash = filePath.find('/', 1); slash != std::string::npos && slash <= lastSlash;
         slash = filePath.find('/', slash + 1)) {
        const std::string folder = filePath.substr(0, slash);
        if (folder.back() == '/' || isFolder(folder)) {
            continue;
        }
        // Private to the user, as the XDG rules ask of folders they make.
        if (mkdir(folder.c_str(), 0700) != 0 && !(errno == EEXIST && isFolder(folder))) {
            return false;
        }
    }
    return true;
}

bool VisualPreferencesStorage::getFileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    // stat() follows links, so the identity is that of the link's target. On failure identity is
    // left untouched.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    identity.size = static_cast<uint64_t>(status.st_size);
    identity.modificationTime = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                                static_cast<int64_t>(status.st_mtim.tv_nsec);
    identity.changeTime = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 +
                          static_cast<int64_t>(status.st_ctim.tv_nsec);
    // A file renamed over the old one has another inode, so a replacement shows even when size and
    // times match.
    identity.fileIndex = static_cast<uint64_t>(status.st_ino);
    identity.device = static_cast<uint64_t>(status.st_dev);
    return true;
}

bool VisualPreferencesStorage::readFile(const std::string& path, size_t maxBytes, std::string& contents,
                                        bool& cut, int& errorCode) {
    contents.clear();
    cut = false;
    errorCode = 0;
    ++theOpenCount;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        errorCode = errno;
        return false;
    }
    char buffer[4096];
    bool ok = true;
    // Reading goes on at exactly maxBytes to learn whether more follows. With maxBytes 4096, a
    // 4096-byte file gets a second read that returns 0 and is not cut; a 5000-byte file grows to
    // 5000, is trimmed to 4096 and sets cut.
    while (contents.size() <= maxBytes) {
        const ssize_t count = read(descriptor, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            errorCode = errno;
            ok = false;
            break;
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    if (ok && contents.size() > maxBytes) {
        contents.resize(maxBytes);
        cut = true;
    }
    return ok;
}

VisualPreferencesStorage::WriteResult
VisualPreferencesStorage::writeFile(const std::string& path, const std::string& contents, int& errorCode) {
    errorCode = 0;
    const std::string target = resolvedTarget(path);
    // The temporary file lies in the target's folder because rename() cannot cross file systems.
    // The process id keeps two processes from writing the same one.
    const std::string temporary = target + "." + std::to_string(getpid()) + ".tmp";
    ++theOpenCount;
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        errorCode = errno;
        return WriteResult::kOpenFailed;
    }
    // The new file keeps the access rights the user gave the old one.
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The mask drops the file type bits and keeps the permission bits. Without an old file,
        // the mode stays 0666 less the umask.
        fchmod(descriptor, old.st_mode & 07777);
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    bool ok = writeAll(descriptor, contents) && fsync(descriptor) == 0;
    if (!ok) {
        errorCode = errno;
    }
    // close() can still report a failed write; an earlier error code is kept.
    if (close(descriptor) != 0 && ok) {
        errorCode = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return WriteResult::kWriteFailed;
    }
    // The rename is atomic: a reader opens either the whole old file or the whole new one.
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        errorCode = errno;
        unlink(temporary.c_str());
        return WriteResult::kReplaceFailed;
    }
    syncFolderOf(target);
    return WriteResult::kWritten;
}

uint32_t VisualPreferencesStorage::getOpenCount() {
    return theOpenCount;
}

} // namespace Vavavo
