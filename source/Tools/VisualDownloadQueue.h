#pragma once

#include <cstdint>

namespace Vavavo {

class VisualIdentifier;
class VisualObject;
class VisualString;

/// Fetches web addresses on one worker thread and hands the bytes to the objects that asked for
/// them: every chunk is appended to the requester's object data and, when the whole body has
/// arrived, the requester's dataLoadDidEnd(identifier) is called on the worker thread. A transfer
/// that fails, stalls or is stopped ends without completion and without a word to the requester.
///
/// addToDownloadQueue: any thread. processDownloads and dispose: host thread.
class VisualDownloadQueue {
public:
    /// Bodies above these sizes are failed transfers.
    static constexpr uint32_t kMaxTextBytes = 1024 * 1024;
    static constexpr uint32_t kMaxImageBytes = 32 * 1024 * 1024;
    /// A transfer that receives nothing for this long on the show's clock is dropped.
    static constexpr uint32_t kStallTimeoutInMS = 4000;
    /// The same on the real clock, for a host whose clock stands still while a transfer hangs.
    static constexpr uint32_t kStallBackstopInMS = 30000;

    /// Queues the address for the requester (not owned; it must live until its completion or
    /// until dispose). Nothing touches the network here: the worker opens the address. Always true.
    static bool addToDownloadQueue(const VisualString& url, VisualObject& requester,
                                   const VisualIdentifier& requesterIdentifier,
                                   uint32_t maxBytes = kMaxTextBytes);

    /// Hands the worker the show's time (its stall rule runs on it) and starts the worker when
    /// downloads wait and none runs; whether one was started. Every render pass.
    static bool processDownloads();

    /// Stops every transfer without completion and returns without waiting on the network: a worker
    /// still inside the platform's client goes on holding only what it owns and ends by itself.
    static void dispose();

    /// Downloads queued or running.
    static uint32_t getDownloadCount();
    /// Whether a worker thread runs.
    static bool isWorkerRunning();
};

} // namespace Vavavo
