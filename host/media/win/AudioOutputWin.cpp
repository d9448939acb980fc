// Windows: the host makes no sound there (it has no decoders); the visualizer follows its own clock.
#include "media/AudioOutput.h"

namespace DararizudHost {

std::unique_ptr<AudioOutput> AudioOutput::connect(const std::string&, std::string& reason) {
    reason.clear();
    return nullptr;
}

} // namespace DararizudHost
