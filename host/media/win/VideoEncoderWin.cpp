// Windows: this build has no FFmpeg, so no video files are written: open() always fails with a
// message that points to the folder of PNG frames instead. Nothing else is done here.
#include "media/VideoEncoder.h"

#include <utility>

namespace DararizudHost {

struct VideoEncoder::Native {
    std::vector<std::string> problems;
};

VideoEncoder::VideoEncoder(std::unique_ptr<Native> nativeEncoder) : native(std::move(nativeEncoder)) {}

VideoEncoder::~VideoEncoder() = default;

std::unique_ptr<VideoEncoder> VideoEncoder::open(const Settings&, std::string& error) {
    error = "video files need FFmpeg, which this build lacks; render to a folder of PNG frames instead";
    return nullptr;
}

bool VideoEncoder::addFrame(const HostFrame&, std::string& error) {
    error = "video files need FFmpeg, which this build lacks";
    return false;
}

bool VideoEncoder::finish(std::string& error) {
    error = "video files need FFmpeg, which this build lacks";
    return false;
}

uint64_t VideoEncoder::framesWritten() const {
    return 0;
}

double VideoEncoder::encodingSeconds() const {
    return 0.0;
}

const std::vector<std::string>& VideoEncoder::problems() const {
    return native->problems;
}

} // namespace DararizudHost
