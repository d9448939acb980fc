// Windows: the host follows no players there, so it downloads no cover art.
#include "follow/ArtDownloader.h"

namespace DararizudHost {

ArtDownloader::Result ArtDownloader::download(uint64_t id, const std::string& url) {
    Result result;
    result.id = id;
    result.url = url;
    result.problem = "downloads of cover art need libcurl (Linux)";
    return result;
}

} // namespace DararizudHost
