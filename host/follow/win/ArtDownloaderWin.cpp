// Windows: the host follows no players there, so it downloads no cover art; files are read with the
// standard library's streams.
#include "follow/ArtDownloader.h"

#include <filesystem>
#include <fstream>

namespace DararizudHost {

ArtDownloader::Result ArtDownloader::download(uint64_t id, const std::string& url) {
    Result result;
    result.id = id;
    result.url = url;
    result.problem = "downloads of cover art need libcurl (Linux)";
    return result;
}

ArtDownloader::Result ArtDownloader::readFile(uint64_t id, const std::string& url) {
    Result result;
    result.id = id;
    result.url = url;
    const std::string path = localPath(url);
    if (path.empty()) {
        result.problem = "not a local file";
        return result;
    }
    // Devices, pipes and files of /proc are no pictures and may never end or block: regular files
    // of a sane size only.
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    if (code) {
        result.problem = "cannot read " + path + ": " + code.message();
        return result;
    }
    if (!std::filesystem::is_regular_file(status)) {
        result.problem = path + " is not a regular file";
        return result;
    }
    const uintmax_t size = std::filesystem::file_size(path, code);
    if (code || size > settings.maxBytes) {
        result.problem = code ? "cannot read " + path + ": " + code.message()
                              : path + " is larger than " + std::to_string(settings.maxBytes) + " bytes";
        return result;
    }
    std::ifstream file(path, std::ios::binary);
    result.bytes.resize(static_cast<size_t>(size));
    if (!file ||
        !file.read(reinterpret_cast<char*>(result.bytes.data()), static_cast<std::streamsize>(size))) {
        result.bytes.clear();
        result.problem = "cannot read " + path;
        return result;
    }
    if (result.bytes.empty()) {
        result.problem = path + " is empty";
        return result;
    }
    result.path = path;
    return result;
}

} // namespace DararizudHost
