// Windows: HeapWalk over GetProcessHeaps (the C runtime's heap is one of them).
#include "HeapCensus.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace DararizudEndurance {

// Collects the busy blocks of the process's heaps in a flat list first and groups them by size
// afterwards. Earlier results are cleared at the start, so one object can be taken repeatedly and
// then describes the latest walk only.
bool HeapCensus::take() {
    sizes.clear();
    bytes = 0;
    blocks = 0;
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    // GetProcessHeaps returns the total number of heaps even when the array is too small, so a
    // result above 64 means the array must grow and the call be repeated.
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    // Heaps may be created between the two calls, making the count exceed the array again; the
    // smaller number keeps the loop to slots that exist. A failed call returns 0 and leaves no
    // heaps to walk.
    heaps.resize(std::min<size_t>(count, heaps.size()));
    // The census's own lists live on the walked heaps too: nothing may be allocated during a walk, so
    // the blocks go into room made before it (a census of more blocks than that counts the first ones).
    std::vector<std::pair<uint64_t, uintptr_t>> found;
    // Room for 262144 blocks, reserved before any heap is locked.
    found.reserve(1 << 18);
    for (HANDLE heap : heaps) {
        // The lock keeps other threads from changing the heap while HeapWalk steps through it. A
        // heap that cannot be locked is left out of the census.
        if (!HeapLock(heap)) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            // Free ranges and other bookkeeping entries lack the busy flag. The capacity test
            // keeps emplace_back from reallocating in the middle of the walk.
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && found.size() < found.capacity()) {
                found.emplace_back(entry.cbData, reinterpret_cast<uintptr_t>(entry.lpData));
            }
        }
        HeapUnlock(heap);
    }
    // Filling the map allocates, so it waits until the heaps are unlocked. Three blocks of 64
    // bytes become one entry with count 3 and add 192 to bytes.
    for (const auto& block : found) {
        Size& size = sizes[block.first];
        ++size.count;
        // Keeps the highest address among the blocks of this size as the one to display.
        size.example = std::max(size.example, block.second);
        bytes += static_cast<int64_t>(block.first);
        ++blocks;
    }
    return true;
}

void HeapCensus::printGrowth(const HeapCensus& earlier, const HeapCensus& later, size_t limit,
                             std::FILE* out) {
    struct Change {
        uint64_t size;
        int64_t count;
        uintptr_t example;
    };
    std::vector<Change> changes;
    for (const auto& [size, now] : later.sizes) {
        const auto before = earlier.sizes.find(size);
        // A size absent from the earlier census counts as 0 there: going from 5 blocks to 8 gives
        // +3, and 8 new ones give +8.
        const int64_t delta = now.count - (before == earlier.sizes.end() ? 0 : before->second.count);
        if (delta != 0) {
            changes.push_back({size, delta, delta > 0 ? now.example : 0});
        }
    }
    // The first pass sees only sizes still present in the later census; this one adds those that
    // disappeared, so 4 blocks that are all gone give -4.
    for (const auto& [size, before] : earlier.sizes) {
        if (later.sizes.find(size) == later.sizes.end()) {
            changes.push_back({size, -before.count, 0});
        }
    }
    // Ranks by total bytes changed, in either direction: 2 blocks of 1000 bytes come before 50 of
    // 32 bytes, which make 1600. The limit thus cuts off the smallest changes.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return std::llabs(a.count * static_cast<int64_t>(a.size)) >
               std::llabs(b.count * static_cast<int64_t>(b.size));
    });
    std::fprintf(out, "heap: %lld bytes in %lld blocks, then %lld bytes in %lld blocks (%+lld bytes)\n",
                 static_cast<long long>(earlier.bytes), static_cast<long long>(earlier.blocks),
                 static_cast<long long>(later.bytes), static_cast<long long>(later.blocks),
                 static_cast<long long>(later.bytes - earlier.bytes));
    for (size_t i = 0; i < changes.size() && i < limit; ++i) {
        const Change& change = changes[i];
        std::fprintf(out, "  %8llu bytes x %+lld", static_cast<unsigned long long>(change.size),
                     static_cast<long long>(change.count));
        if (change.example != 0) {
            const auto* data = reinterpret_cast<const unsigned char*>(change.example);
            const size_t shown = std::min<uint64_t>(change.size, 48);
            std::fprintf(out, "  at %p: ", reinterpret_cast<void*>(change.example));
            for (size_t b = 0; b < shown; ++b) {
                std::fprintf(out, "%02x", data[b]);
            }
            std::fprintf(out, " |");
            for (size_t b = 0; b < shown; ++b) {
                // The bytes are read as unsigned char because isprint is undefined for negative
                // values.
                std::fputc(std::isprint(data[b]) ? data[b] : '.', out);
            }
            std::fputc('|', out);
        }
        std::fputc('\n', out);
    }
}

} // namespace DararizudEndurance
