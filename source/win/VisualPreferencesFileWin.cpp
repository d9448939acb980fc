// Windows preferences file: a folder is told by its attributes before any open, a device or pipe by
// the type of the opened handle (only a disk file is read or replaced); a symbolic link is followed to
// its final path, where the new file goes. Writers take turns by a named mutex of the session whose
// name is made from the target's path, waiting at most a few seconds. The new file is created
// exclusively under a random name beside its target and moved over it with write-through.
// Paths are in the ANSI code page, as the shell gives them.
#include "VisualPreferencesFile.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <random>

namespace Vavavo {

namespace {

constexpr DWORD kTurnWaitMilliseconds = 3000;

using Outcome = VisualPreferencesFile::Outcome;

bool isMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opens the disk file at path for reading, shared with other readers and writers.
Outcome openRegular(const std::string& path, HANDLE& file, DWORD& attributes, int& errorCode) {
    file = INVALID_HANDLE_VALUE;
    attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        errorCode = static_cast<int>(error);
        return isMissingError(error) ? Outcome::kMissing : Outcome::kOpenFailed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Outcome::kNotRegular;
    }
    file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errorCode = static_cast<int>(error);
        // A link to nothing is not a missing file: writing would replace the link.
        if (isMissingError(error)) {
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Outcome::kNotRegular
                                                                    : Outcome::kMissing;
        }
        return Outcome::kOpenFailed;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        return Outcome::kNotRegular;
    }
    return Outcome::kDone;
}

Outcome readOpen(HANDLE file, size_t maxBytes, std::string& contents, int& errorCode) {
    char buffer[16384];
    while (contents.size() <= maxBytes) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, sizeof(buffer), &count, nullptr)) {
            errorCode = static_cast<int>(GetLastError());
            return Outcome::kReadFailed;
        }
        if (count == 0) {
            return Outcome::kDone;
        }
        contents.append(buffer, count);
    }
    contents.resize(maxBytes);
    return Outcome::kTooLong;
}

Outcome readPath(const std::string& path, size_t maxBytes, std::string& contents, DWORD& attributes,
                 int& errorCode) {
    contents.clear();
    HANDLE file = INVALID_HANDLE_VALUE;
    const Outcome opened = openRegular(path, file, attributes, errorCode);
    if (opened != Outcome::kDone) {
        return opened;
    }
    const Outcome outcome = readOpen(file, maxBytes, contents, errorCode);
    CloseHandle(file);
    return outcome;
}

// The file a symbolic link leads to; the path itself for anything else.
Outcome resolve(const std::string& path, std::string& target, int& errorCode) {
    target = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return Outcome::kDone;
    }
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errorCode = static_cast<int>(GetLastError());
        return isMissingError(GetLastError()) ? Outcome::kNotRegular : Outcome::kOpenFailed;
    }
    char buffer[MAX_PATH * 4] = {};
    const DWORD length = GetFinalPathNameByHandleA(file, buffer, sizeof(buffer), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= sizeof(buffer)) {
        return Outcome::kDone;
    }
    std::string resolved(buffer, length);
    if (resolved.rfind("\\\\?\\UNC\\", 0) == 0) {
        resolved = "\\\\" + resolved.substr(8);
    } else if (resolved.rfind("\\\\?\\", 0) == 0) {
        resolved = resolved.substr(4);
    }
    target = resolved;
    return Outcome::kDone;
}

// The writers' turn: a mutex of the session named after the target, released when the object goes.
class Turn {
public:
    explicit Turn(const std::string& target) {
        // FNV-1a of the path, case folded as the file system folds it.
        uint64_t hash = 1469598103934665603ull;
        for (char c : target) {
            const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
            hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
        }
        char name[64] = {};
        wsprintfA(name, "Local\\DararizudPreferences-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xffffffffu));
        mutex = CreateMutexA(nullptr, FALSE, name);
        if (mutex == nullptr) {
            return;
        }
        // A writer that hangs holds the others up for a while, not for ever.
        const DWORD waited = WaitForSingleObject(mutex, kTurnWaitMilliseconds);
        owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~Turn() {
        if (mutex != nullptr) {
            if (owned) {
                ReleaseMutex(mutex);
            }
            CloseHandle(mutex);
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    HANDLE mutex = nullptr;
    bool owned = false;
};

bool writeAll(HANDLE file, const std::string& contents) {
    size_t written = 0;
    while (written < contents.size()) {
        const size_t remaining = contents.size() - written;
        const DWORD chunk = remaining > 0x40000000u ? 0x40000000u : static_cast<DWORD>(remaining);
        DWORD count = 0;
        if (!WriteFile(file, contents.data() + written, chunk, &count, nullptr) || count == 0) {
            return false;
        }
        written += count;
    }
    return true;
}

HANDLE createTemporary(const std::string& target, DWORD attributes, std::string& temporary, int& errorCode) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937_64 random(
        (static_cast<uint64_t>(device()) << 32) ^ GetCurrentProcessId() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, 'x');
        for (char& letter : suffix) {
            letter = kLetters[random() % (sizeof(kLetters) - 1)];
        }
        temporary = target + "." + suffix + ".tmp";
        HANDLE file =
            CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            errorCode = static_cast<int>(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    errorCode = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
}

} // namespace

VisualPreferencesFile::Outcome VisualPreferencesFile::read(const std::string& path, size_t maxBytes,
                                                           std::string& contents, int& errorCode) {
    errorCode = 0;
    DWORD attributes = 0;
    return readPath(path, maxBytes, contents, attributes, errorCode);
}

VisualPreferencesFile::Outcome VisualPreferencesFile::update(const std::string& path, size_t maxBytes,
                                                             const Change& change, int& errorCode) {
    errorCode = 0;
    std::string target;
    const Outcome resolved = resolve(path, target, errorCode);
    if (resolved != Outcome::kDone) {
        return resolved;
    }
    Turn turn(target);
    std::string contents;
    DWORD attributes = 0;
    const Outcome read = readPath(target, maxBytes, contents, attributes, errorCode);
    if (read != Outcome::kDone && read != Outcome::kMissing) {
        return read;
    }
    const bool exists = read == Outcome::kDone;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errorCode = ERROR_ACCESS_DENIED;
        return Outcome::kReadOnly;
    }
    std::string replacement;
    if (!change(contents, replacement)) {
        return Outcome::kDeclined;
    }
    // The new file keeps the old one's hidden and system marks.
    const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) : 0;
    std::string temporary;
    HANDLE file = createTemporary(target, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, temporary, errorCode);
    if (file == INVALID_HANDLE_VALUE) {
        return Outcome::kCreateFailed;
    }
    bool ok = writeAll(file, replacement) && FlushFileBuffers(file);
    if (!ok) {
        errorCode = static_cast<int>(GetLastError());
    }
    if (!CloseHandle(file) && ok) {
        errorCode = static_cast<int>(GetLastError());
        ok = false;
    }
    if (!ok) {
        DeleteFileA(temporary.c_str());
        return Outcome::kWriteFailed;
    }
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errorCode = static_cast<int>(GetLastError());
        DeleteFileA(temporary.c_str());
        return Outcome::kReplaceFailed;
    }
    return Outcome::kDone;
}

std::string VisualPreferencesFile::describeError(int errorCode) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(errorCode), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!result.empty() &&
           (result.back() == '\r' || result.back() == '\n' || result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    return result.empty() ? "error " + std::to_string(errorCode) : result;
}

} // namespace Vavavo
