/*
 * Sends an address to the recorder or the system; one atomic load per call makes the null test and
 * the call agree.
 */
#include "VisualPageOpener.h"

#include <atomic>

namespace Vavavo {

namespace {
std::atomic<VisualPageOpener::Recorder> recorder{nullptr};
} // namespace

void VisualPageOpener::open(const std::string& url) {
    if (Recorder record = recorder.load()) {
        record(url);
        return;
    }
    openWithSystem(url);
}

void VisualPageOpener::setRecorder(Recorder newRecorder) {
    recorder = newRecorder;
}

} // namespace Vavavo
