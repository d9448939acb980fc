/*
 * Collects bytes in a malloc buffer that grows as data is appended, and counts the holders that
 * share it. A block starts with one holder; retain adds one, and the release that drops the last
 * deletes the block together with its bytes.
 */
#include "VisualObjectData.h"

#include "Tools/VisualErrorHandling.h"

#include <cstdlib>
#include <cstring>

namespace Vavavo {

VisualObjectData::VisualObjectData() = default;

VisualObjectData::VisualObjectData(const VisualIdentifier& anIdentifier) : identifier(anIdentifier) {}

VisualObjectData::VisualObjectData(const VisualObjectData& other) : identifier(other.identifier) {
    if (other.capacity > 0) {
        data = static_cast<uint8_t*>(std::malloc(other.capacity));
        if (data != nullptr) {
            // Capacity and size are set only once the buffer exists, so a failed malloc leaves an
            // empty copy with the same identifier.
            capacity = other.capacity;
            if (other.size > 0) {
                std::memcpy(data, other.data, other.size);
            }
            size = other.size;
        }
    }
}

VisualObjectData::~VisualObjectData() {
    std::free(data);
}

bool VisualObjectData::addData(const void* bytes, uint32_t count) {
    if (count == 0) {
        return true;
    }
    // Comparing with the room left below UINT32_MAX keeps size + count from wrapping in the
    // addition below.
    if (bytes == nullptr || count > UINT32_MAX - size) {
        return false;
    }
    const uint32_t needed = size + count;
    if (needed > capacity) {
        // With capacity 100, size 90 and 150 new bytes, 240 are needed and the capacity goes 100,
        // 200, 400.
        uint64_t newCapacity = capacity == 0 ? count : capacity;
        while (newCapacity < needed) {
            newCapacity *= 2;
        }
        // A doubling past the 32-bit size would wrap: take exactly what is needed instead.
        if (newCapacity > UINT32_MAX) {
            newCapacity = needed;
        }
        auto* grown = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(newCapacity)));
        if (grown == nullptr) {
            VisualErrorHandling::writeLogFormat("Err: Realloc failed in file: %s (line: %d) [%s])",
                                                "..\\..\\source\\VisualObjectData", 140,
                                                "Vavavo::VisualObjectData::addData");
            return false;
        }
        // Taken over only after success: a failed realloc leaves the old buffer valid and still
        // owned here.
        data = grown;
        capacity = static_cast<uint32_t>(newCapacity);
    }
    std::memcpy(data + size, bytes, count);
    size = needed;
    return true;
}

void VisualObjectData::freeData() {
    std::free(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

VisualObjectData* VisualObjectData::retain() {
    retainCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void VisualObjectData::release() {
    if (retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

} // namespace Vavavo
