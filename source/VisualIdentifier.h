#pragma once

#include <cstdint>

namespace Vavavo {

/// A process-unique 32-bit id with an optional name. Only the id takes part in comparisons.
/// Created on any thread.
class VisualIdentifier {
public:
    static constexpr uint32_t kMaxNameLength = 127;

    /// Anonymous identifier with a fresh id.
    VisualIdentifier();
    VisualIdentifier(const VisualIdentifier& other) = default;
    VisualIdentifier& operator=(const VisualIdentifier& other) = default;

    /// A heap identifier (owned by the caller) whose id the name table holds for the name; the
    /// first use of a name takes a fresh id. The same name always yields the same id.
    static VisualIdentifier* createIdentifierFromName(const char* name);

    /// A fresh token: never the same for two calls, also on different threads. The first is 2;
    /// after the counter's largest value it starts again at 2.
    static uint32_t getNextToken();

    /// Sets the token counter; the next token is value + 1. For tests of the wrap-around.
    static void setTokenCounter(uint32_t value);

    uint32_t getId() const { return id; }
    const char* getName() const { return name; }

    bool operator==(const VisualIdentifier& other) const { return id == other.id; }
    bool operator!=(const VisualIdentifier& other) const { return id != other.id; }
    bool operator<(const VisualIdentifier& other) const { return id < other.id; }

private:
    VisualIdentifier(const char* name, uint32_t id);

    char name[kMaxNameLength + 1];
    uint32_t id;
};

} // namespace Vavavo
