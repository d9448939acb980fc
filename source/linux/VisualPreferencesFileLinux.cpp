// Linux preferences file: the kind of file is told by stat before any open and by fstat of the
// descriptor after it (the path may change in between); opens never wait (O_NONBLOCK) and never make
// a terminal ours. Writers take turns by an flock on the folder that holds the file (the file itself
// is replaced at every write, so a lock on it would not be one), waiting at most a few seconds for a
// writer that hangs. The new file is created exclusively under a random name beside its target.
#include "VisualPreferencesFile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Vavavo {

namespace {

constexpr auto kTurnWait = std::chrono::seconds(3);

using Outcome = VisualPreferencesFile::Outcome;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The regular file a path names, following links: the target of a link, else the path itself.
// kNotRegular for a link to nothing.
Outcome resolve(const std::string& path, std::string& target, int& errorCode) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        target = path;
        return Outcome::kDone;
    }
    if (!S_ISLNK(status.st_mode)) {
        target = path;
        return Outcome::kDone;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        errorCode = errno;
        return errno == ENOENT || errno == ELOOP ? Outcome::kNotRegular : Outcome::kOpenFailed;
    }
    target = resolved;
    std::free(resolved);
    return Outcome::kDone;
}

// Opens the regular file at path for reading without waiting; status is the descriptor's.
Outcome openRegular(const std::string& path, int& descriptor, struct stat& status, int& errorCode) {
    descriptor = -1;
    if (stat(path.c_str(), &status) != 0) {
        errorCode = errno;
        if (errno != ENOENT) {
            return Outcome::kOpenFailed;
        }
        // A link whose target is gone is not a missing file: writing would replace the link.
        struct stat link {};
        return lstat(path.c_str(), &link) == 0 ? Outcome::kNotRegular : Outcome::kMissing;
    }
    if (!S_ISREG(status.st_mode)) {
        return Outcome::kNotRegular;
    }
    descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        errorCode = errno;
        return errno == ENOENT ? Outcome::kMissing : Outcome::kOpenFailed;
    }
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        descriptor = -1;
        return Outcome::kNotRegular;
    }
    return Outcome::kDone;
}

Outcome readOpen(int descriptor, size_t maxBytes, std::string& contents, int& errorCode) {
    char buffer[16384];
    while (contents.size() <= maxBytes) {
        const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            errorCode = errno;
            return Outcome::kReadFailed;
        }
        if (count == 0) {
            return Outcome::kDone;
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
    contents.resize(maxBytes);
    return Outcome::kTooLong;
}

Outcome readPath(const std::string& path, size_t maxBytes, std::string& contents, struct stat& status,
                 int& errorCode) {
    contents.clear();
    int descriptor = -1;
    const Outcome opened = openRegular(path, descriptor, status, errorCode);
    if (opened != Outcome::kDone) {
        return opened;
    }
    const Outcome outcome = readOpen(descriptor, maxBytes, contents, errorCode);
    close(descriptor);
    return outcome;
}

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

void syncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

// A new file of our own beside target, as mkstemp makes one, but with the mode the process's umask
// gives a new file (mkstemp's is always 0600).
int createTemporary(const std::string& target, std::string& temporary, int& errorCode) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::mt19937_64 random(
        (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, 'x');
        for (char& letter : suffix) {
            letter = kLetters[random() % (sizeof(kLetters) - 1)];
        }
        temporary = target + "." + suffix + ".tmp";
        const int descriptor =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            return descriptor;
        }
        if (errno != EEXIST) {
            errorCode = errno;
            return -1;
        }
    }
    errorCode = EEXIST;
    return -1;
}

// The writers' turn: an exclusive flock on the folder, released when the object goes.
class Turn {
public:
    explicit Turn(const std::string& folder) {
        descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return;
        }
        // A writer that hangs holds the others up for a while, not for ever.
        const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
        while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Turn() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    int descriptor = -1;
};

Outcome writeBeside(const std::string& target, const std::string& contents, const struct stat* old,
                    int& errorCode) {
    std::string temporary;
    const int descriptor = createTemporary(target, temporary, errorCode);
    if (descriptor < 0) {
        return Outcome::kCreateFailed;
    }
    if (old != nullptr) {
        // The new file keeps the access rights (and, where we may, the owner) of the old one.
        fchmod(descriptor, old->st_mode & 07777);
        if (old->st_uid != geteuid() || old->st_gid != getegid()) {
            if (fchown(descriptor, old->st_uid, old->st_gid) != 0) {
                fchmod(descriptor, old->st_mode & 0777);
            }
        }
    }
    bool ok = writeAll(descriptor, contents) && fsync(descriptor) == 0;
    if (!ok) {
        errorCode = errno;
    }
    if (close(descriptor) != 0 && ok) {
        errorCode = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return Outcome::kWriteFailed;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        errorCode = errno;
        unlink(temporary.c_str());
        return Outcome::kReplaceFailed;
    }
    syncFolder(folderOf(target));
    return Outcome::kDone;
}

} // namespace

VisualPreferencesFile::Outcome VisualPreferencesFile::read(const std::string& path, size_t maxBytes,
                                                           std::string& contents, int& errorCode) {
    errorCode = 0;
    struct stat status {};
    return readPath(path, maxBytes, contents, status, errorCode);
}

VisualPreferencesFile::Outcome VisualPreferencesFile::update(const std::string& path, size_t maxBytes,
                                                             const Change& change, int& errorCode) {
    errorCode = 0;
    std::string target;
    const Outcome resolved = resolve(path, target, errorCode);
    if (resolved != Outcome::kDone) {
        return resolved;
    }
    Turn turn(folderOf(target));
    std::string contents;
    struct stat old {};
    const Outcome read = readPath(target, maxBytes, contents, old, errorCode);
    if (read != Outcome::kDone && read != Outcome::kMissing) {
        return read;
    }
    const bool exists = read == Outcome::kDone;
    // No write permission for anyone, or none for us: the user wants the file as it is. (A read-only
    // file system shows as the failure to make the new file.)
    if (exists && ((old.st_mode & 0222) == 0 || (access(target.c_str(), W_OK) != 0 && errno == EACCES))) {
        errorCode = EACCES;
        return Outcome::kReadOnly;
    }
    std::string replacement;
    if (!change(contents, replacement)) {
        return Outcome::kDeclined;
    }
    return writeBeside(target, replacement, exists ? &old : nullptr, errorCode);
}

std::string VisualPreferencesFile::describeError(int errorCode) {
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which need not be in the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    return text != nullptr ? text : "error " + std::to_string(errorCode);
}

} // namespace Vavavo
