// The part of the HTTP client every platform shares; the transfer itself is per platform.
#include "VisualHttpTransfer.h"

#include <algorithm>
#include <cctype>

namespace Vavavo {

bool VisualHttpTransfer::isFetchableAddress(const std::string& url) {
    size_t schemeLength = 0;
    for (const char* scheme : {"https://", "http://"}) {
        const std::string prefix(scheme);
        if (url.size() > prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), url.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            schemeLength = prefix.size();
            break;
        }
    }
    if (schemeLength == 0 || url[schemeLength] == '/') {
        return false;
    }
    // Control characters and blanks never belong in an address; a browser or shell would read
    // them as something else.
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace Vavavo
