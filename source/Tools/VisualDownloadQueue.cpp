#include "VisualDownloadQueue.h"

namespace Vavavo {

// Being written: the worker and its items.
bool VisualDownloadQueue::addToDownloadQueue(const VisualString&, VisualObject&, const VisualIdentifier&,
                                             uint32_t) {
    return true;
}
bool VisualDownloadQueue::processDownloads() {
    return false;
}
void VisualDownloadQueue::dispose() {}
uint32_t VisualDownloadQueue::getDownloadCount() {
    return 0;
}
bool VisualDownloadQueue::isWorkerRunning() {
    return false;
}

} // namespace Vavavo
