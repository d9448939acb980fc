// Linux image codecs: the decoders are plain libraries that need no start-up, so starting and
// stopping do nothing and always succeed.
#include "VisualImageCodecs.h"

namespace Vavavo {

bool VisualImageCodecs::start(uintptr_t& token) {
    token = 0;
    return true;
}

void VisualImageCodecs::stop(uintptr_t) {}

} // namespace Vavavo
