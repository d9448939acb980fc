#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

namespace DararizudEndurance {

/// The blocks in use on the process's heaps, counted by size, so that two censuses taken a few cycles
/// apart name what a cycle leaves behind. Windows only (a walk of every heap of the process); elsewhere
/// take() reports that it cannot.
class HeapCensus {
public:
    /// Walks the heaps now; false when this platform has no walk.
    bool take();

    int64_t busyBytes() const { return bytes; }
    int64_t busyBlocks() const { return blocks; }

    /// Prints the sizes whose count changed from earlier to later, largest change in bytes first, at
    /// most `limit` lines, with a hex and text excerpt of one block of each size that appeared.
    static void printGrowth(const HeapCensus& earlier, const HeapCensus& later, size_t limit, std::FILE* out);

private:
    struct Size {
        int64_t count = 0;
        uintptr_t example = 0; // the highest address of a block of this size
    };
    std::map<uint64_t, Size> sizes;
    int64_t bytes = 0;
    int64_t blocks = 0;
};

} // namespace DararizudEndurance
