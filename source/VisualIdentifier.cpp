/*
 * Hands out ids from one atomic counter and remembers which id a name received. Anonymous
 * identifiers take a token directly, while named ones go through a locked table, which draws a
 * token only for an unknown name. Both kinds use the same counter.
 */
#include "VisualIdentifier.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualThreadingManager.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>

namespace Vavavo {

namespace {

constexpr int kNameTableLock = 18;

std::atomic<uint32_t> tokenCounter{1};

// Destroyed with the library, so that a host that loads and unloads it many times keeps no tables.
std::map<std::string, uint32_t>& nameTable() {
    static std::map<std::string, uint32_t> table;
    return table;
}

} // namespace

VisualIdentifier::VisualIdentifier() : id(getNextToken()) {
    name[0] = '\0';
}

VisualIdentifier::VisualIdentifier(const char* aName, uint32_t anId) : id(anId) {
    // Cuts the name to 127 characters; strncpy adds no terminator when it cuts. The table keys on
    // the full name, so names that differ only later still get separate ids.
    std::strncpy(name, aName, kMaxNameLength);
    name[kMaxNameLength] = '\0';
}

VisualIdentifier* VisualIdentifier::createIdentifierFromName(const char* aName) {
    if (aName == nullptr) {
        aName = "";
    }
    uint32_t theId;
    // Search and insertion share one lock, or two threads could give a new name two ids.
    VisualThreadingManager::lock(kNameTableLock);
    auto& table = nameTable();
    auto found = table.find(aName);
    if (found == table.end()) {
        theId = getNextToken();
        table.emplace(aName, theId);
    } else {
        theId = found->second;
    }
    VisualThreadingManager::unlock(kNameTableLock);
    return new VisualIdentifier(aName, theId);
}

uint32_t VisualIdentifier::getNextToken() {
    uint32_t current = tokenCounter.load(std::memory_order_relaxed);
    for (;;) {
        const bool wraps = current == UINT32_MAX;
        const uint32_t next = wraps ? 2 : current + 1;
        // A failed exchange reloads current, so wraps and next are worked out anew.
        if (tokenCounter.compare_exchange_weak(current, next, std::memory_order_relaxed)) {
            if (wraps) {
                VisualErrorHandling::writeLog("ERR: getNextToken: MAX exceeded");
            }
            return next;
        }
    }
}

void VisualIdentifier::setTokenCounter(uint32_t value) {
    tokenCounter.store(value, std::memory_order_relaxed);
}

} // namespace Vavavo
