#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Vavavo {

/// The bytes of the preferences file on disk, read and replaced so that nothing but a regular file is
/// ever written: a folder, pipe, device or socket in its place (or at the end of a link) is neither
/// opened for writing nor replaced, and is opened for reading only without waiting (a pipe with no
/// writer never holds the caller). A link to a regular file is followed: the new file goes beside the
/// link's target and replaces the target, keeping its access rights. Reading stops at a limit. A file
/// the user made read-only is left alone. Writers of one file, in this process or others (the
/// plug-in and the host's own writer), take turns, each under a temporary name of its own, so that
/// none loses what another wrote. One implementation per platform; no state of its own, any thread.
class VisualPreferencesFile {
public:
    /// The program writes a few kilobytes; anything beyond this is not a preferences file and is not
    /// read past it (nor stored over).
    static constexpr size_t kMaxFileBytes = 1024 * 1024;

    enum class Outcome {
        kDone,         ///< read, or replaced
        kMissing,      ///< nothing at the path (read); update creates the file
        kNotRegular,   ///< a folder, pipe, device or socket, or a link to one or to nothing: left alone
        kReadOnly,     ///< the file cannot be written (read-only): left alone
        kOpenFailed,   ///< the file is there but could not be opened (errorCode)
        kReadFailed,   ///< it could not be read (errorCode)
        kTooLong,      ///< longer than the limit: read holds its first maxBytes; update leaves it alone
        kDeclined,     ///< update: the change made nothing to write; the file is as it was
        kCreateFailed, ///< update: the new file could not be made (errorCode); the old stays
        kWriteFailed,  ///< update: the new file could not be written whole (errorCode); the old stays
        kReplaceFailed ///< update: the new file could not take the old one's place (errorCode); the old stays
    };

    /// Reads at most maxBytes of the file at path into contents (cleared first). kDone, kMissing,
    /// kTooLong (contents holds the first maxBytes), kNotRegular, kOpenFailed or kReadFailed.
    static Outcome read(const std::string& path, size_t maxBytes, std::string& contents, int& errorCode);

    /// Makes the replacement from the file's contents ("" when it is missing); false writes nothing.
    using Change = std::function<bool(const std::string& contents, std::string& replacement)>;

    /// Reads the file as read() does, hands what it read to change and replaces the file with the
    /// replacement, holding the writers' turn from before the read until the new file is in place.
    /// A file that could not be read whole (any outcome of read but kDone and kMissing) or is
    /// read-only is returned as that outcome without calling change.
    static Outcome update(const std::string& path, size_t maxBytes, const Change& change, int& errorCode);

    /// The system's words for an error code of this class (errno on Linux, GetLastError on Windows).
    static std::string describeError(int errorCode);
};

} // namespace Vavavo
