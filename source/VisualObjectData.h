#pragma once

#include "VisualIdentifier.h"

#include <atomic>
#include <cstdint>

namespace Vavavo {

/// A growable byte buffer with an identity and a retain count. Downloads and cover-art bytes are
/// collected in it. The bytes are written by one thread at a time; the retain count may be
/// dropped by two threads at once and the data is deleted exactly once, by the last holder.
class VisualObjectData {
public:
    VisualObjectData();
    explicit VisualObjectData(const VisualIdentifier& identifier);
    /// Deep copy: identifier, bytes in use (in a buffer of the source's capacity) and size;
    /// the copy has one holder.
    VisualObjectData(const VisualObjectData& other);
    VisualObjectData& operator=(const VisualObjectData&) = delete;

    /// Appends bytes, growing the buffer: exactly count bytes from empty, else doubling.
    bool addData(const void* bytes, uint32_t count);
    void freeData();
    bool hasData() const { return data != nullptr && size > 0; }
    const uint8_t* getData() const { return data; }
    uint32_t getSize() const { return size; }
    uint32_t getCapacity() const { return capacity; }
    const VisualIdentifier& getIdentifier() const { return identifier; }

    /// Adds a holder and returns this block.
    VisualObjectData* retain();
    /// Drops a holder; the last one deletes the block.
    void release();
    int32_t getRetainCount() const { return retainCount.load(std::memory_order_acquire); }

private:
    ~VisualObjectData();

    uint8_t* data = nullptr;
    uint32_t size = 0;
    VisualIdentifier identifier;
    uint32_t capacity = 0;
    std::atomic<int32_t> retainCount{1};
};

} // namespace Vavavo
