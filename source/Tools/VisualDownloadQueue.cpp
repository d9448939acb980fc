#include "VisualDownloadQueue.h"

#include "Timing/VisualTiming.h"
#include "VisualHttpTransfer.h"
#include "VisualObject.h"
#include "VisualObjectData.h"
#include "VisualString.h"
#include "VisualThreadingManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vavavo {

namespace {

using Clock = std::chrono::steady_clock;

// The worker waits this long for data in each pass; it is also how soon it notices a stop.
constexpr uint32_t kPassWaitInMS = 100;
// How long dispose lets the worker notice the stop (one wait for data) before leaving it to end on
// its own.
constexpr auto kDisposeWait = std::chrono::milliseconds(250);

struct DownloadItem {
    DownloadItem(std::string address, VisualObject& target, const VisualIdentifier& identifier, uint32_t cap)
        : url(std::move(address)), requester(&target), objectData(target.retain()),
          requesterIdentifier(identifier), maxBytes(cap) {}
    ~DownloadItem() {
        transfer.reset();
        objectData->release();
    }
    DownloadItem(const DownloadItem&) = delete;
    DownloadItem& operator=(const DownloadItem&) = delete;

    std::string url;
    VisualObject* requester;
    VisualObjectData* objectData;
    VisualIdentifier requesterIdentifier;
    uint32_t maxBytes;
    uint32_t bytesRead = 0;
    std::unique_ptr<VisualHttpTransfer> transfer;
    int64_t lastBytesOnShowClock = 0;
    Clock::time_point lastBytesAt;
};

// Everything the worker touches. The worker holds its own reference, so a worker that is still
// inside the platform's client when the queue is disposed keeps only this alive, never the queue's
// successor nor any requester. It reads no clock service and takes no lock of the threading manager,
// which may be gone by then: the host thread hands it the show's time at every render pass.
struct QueueState {
    std::mutex lock;
    std::atomic<int64_t> showClockInMS{0};
    VisualIdentifier showClockTimer;
    bool showClockStarted = false; // host thread only
    std::condition_variable workerEnded;
    std::vector<std::unique_ptr<DownloadItem>> pending;
    bool running = false;
    bool stopRequested = false;
    std::atomic<uint32_t> downloadCount{0};
};

std::mutex instanceLock;
std::shared_ptr<QueueState> instance;

std::shared_ptr<QueueState> getState(bool create) {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance && create) {
        instance = std::make_shared<QueueState>();
    }
    return instance;
}

enum class Outcome { kGoesOn, kCompleted, kDropped };

Outcome stepItem(DownloadItem& item, int64_t showClock, uint32_t waitInMS, std::vector<uint8_t>& chunk) {
    if (!item.transfer) {
        if (!VisualHttpTransfer::isFetchableAddress(item.url)) {
            return Outcome::kDropped;
        }
        item.transfer = std::make_unique<VisualHttpTransfer>(item.url, item.maxBytes);
        item.lastBytesOnShowClock = showClock;
        item.lastBytesAt = Clock::now();
    }
    chunk.clear();
    const VisualHttpTransfer::State transferState = item.transfer->step(waitInMS, chunk);
    if (!chunk.empty()) {
        if (chunk.size() > item.maxBytes - item.bytesRead) {
            return Outcome::kDropped;
        }
        // Only the queue writes into the data while the transfer runs.
        if (!item.objectData->addData(chunk.data(), static_cast<uint32_t>(chunk.size()))) {
            return Outcome::kDropped;
        }
        item.bytesRead += static_cast<uint32_t>(chunk.size());
        item.lastBytesOnShowClock = showClock;
        item.lastBytesAt = Clock::now();
    }
    switch (transferState) {
    case VisualHttpTransfer::State::kEnded:
        return Outcome::kCompleted;
    case VisualHttpTransfer::State::kFailed:
        return Outcome::kDropped;
    case VisualHttpTransfer::State::kRunning:
        break;
    }
    // The show's clock moves only with host messages; the real clock catches a host that stopped.
    const bool stalledOnShowClock =
        showClock - item.lastBytesOnShowClock > static_cast<int64_t>(VisualDownloadQueue::kStallTimeoutInMS);
    const bool stalledForReal =
        Clock::now() - item.lastBytesAt > std::chrono::milliseconds(VisualDownloadQueue::kStallBackstopInMS);
    return stalledOnShowClock || stalledForReal ? Outcome::kDropped : Outcome::kGoesOn;
}

void finishItem(QueueState& state, std::unique_ptr<DownloadItem> item, bool completed) {
    {
        // Under the lock, so that dispose, which sets the stop under it too, knows that no
        // requester hears from the queue once it has returned.
        std::lock_guard<std::mutex> guard(state.lock);
        if (completed && !state.stopRequested) {
            item->requester->dataLoadDidEnd(item->requesterIdentifier);
        }
    }
    item.reset();
    state.downloadCount.fetch_sub(1);
}

void runWorker(void* argument) {
    std::unique_ptr<std::shared_ptr<QueueState>> handed(static_cast<std::shared_ptr<QueueState>*>(argument));
    std::shared_ptr<QueueState> state = *handed;
    std::vector<std::unique_ptr<DownloadItem>> active;
    std::vector<uint8_t> chunk;
    for (;;) {
        bool stop = false;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            for (auto& item : state->pending) {
                active.push_back(std::move(item));
            }
            state->pending.clear();
            stop = state->stopRequested;
            if (active.empty()) {
                state->running = false;
                state->workerEnded.notify_all();
                return;
            }
        }
        // The waits of one pass add up to about one poll interval, however many transfers run.
        const uint32_t waitInMS =
            std::max<uint32_t>(10, kPassWaitInMS / static_cast<uint32_t>(active.size()));
        for (auto& item : active) {
            const Outcome outcome =
                stop ? Outcome::kDropped : stepItem(*item, state->showClockInMS.load(), waitInMS, chunk);
            if (outcome != Outcome::kGoesOn) {
                finishItem(*state, std::move(item), outcome == Outcome::kCompleted);
            }
        }
        active.erase(std::remove(active.begin(), active.end(), nullptr), active.end());
    }
}

} // namespace

bool VisualDownloadQueue::addToDownloadQueue(const VisualString& url, VisualObject& requester,
                                             const VisualIdentifier& requesterIdentifier, uint32_t maxBytes) {
    std::shared_ptr<QueueState> state = getState(true);
    // getUTF8 rebuilds its form on each call: work on a copy so the caller's string stays untouched.
    VisualString address(url);
    auto item = std::make_unique<DownloadItem>(address.getUTF8(), requester, requesterIdentifier, maxBytes);
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->stopRequested) {
        return true;
    }
    state->pending.push_back(std::move(item));
    state->downloadCount.fetch_add(1);
    return true;
}

bool VisualDownloadQueue::processDownloads() {
    std::shared_ptr<QueueState> state = getState(false);
    if (!state) {
        return false;
    }
    if (!state->showClockStarted) {
        VisualTiming::resetTimer(state->showClockTimer);
        state->showClockStarted = true;
    }
    state->showClockInMS = VisualTiming::getMillisecondsSinceReset(state->showClockTimer);
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->pending.empty() || state->running || state->stopRequested) {
            return false;
        }
        state->running = true;
    }
    auto* argument = new std::shared_ptr<QueueState>(state);
    if (VisualThreadingManager::createThread(&runWorker, argument, nullptr,
                                             VisualThreadingManager::ThreadKind::kNetwork)) {
        return true;
    }
    delete argument;
    std::lock_guard<std::mutex> guard(state->lock);
    state->running = false;
    return false;
}

void VisualDownloadQueue::dispose() {
    std::shared_ptr<QueueState> state;
    {
        std::lock_guard<std::mutex> guard(instanceLock);
        state.swap(instance);
    }
    if (!state) {
        return;
    }
    if (state->showClockStarted) {
        VisualTiming::forgetTimer(state->showClockTimer);
    }
    std::vector<std::unique_ptr<DownloadItem>> unstarted;
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->stopRequested = true;
        // A pass notices the stop within one wait for data; a worker still caught in the platform's
        // client after that ends on its own, holding only its own reference to the state.
        state->workerEnded.wait_for(guard, kDisposeWait, [&state] { return !state->running; });
        if (!state->running) {
            unstarted.swap(state->pending);
        }
    }
    for (auto& item : unstarted) {
        state->downloadCount.fetch_sub(1);
        item.reset();
    }
}

uint32_t VisualDownloadQueue::getDownloadCount() {
    std::shared_ptr<QueueState> state = getState(false);
    return state ? state->downloadCount.load() : 0;
}

bool VisualDownloadQueue::isWorkerRunning() {
    std::shared_ptr<QueueState> state = getState(false);
    if (!state) {
        return false;
    }
    std::lock_guard<std::mutex> guard(state->lock);
    return state->running;
}

} // namespace Vavavo
