// Windows locks: critical sections owned by the threading manager, deleted with it.
#include "Tools/VisualLockSet.h"

#include <windows.h>

namespace Vavavo {

struct VisualLockSet::Native {
    CRITICAL_SECTION sections[kLockCount];
};

VisualLockSet::VisualLockSet() : native(new Native) {
    for (auto& section : native->sections) {
        InitializeCriticalSection(&section);
    }
}

VisualLockSet::~VisualLockSet() {
    for (auto& section : native->sections) {
        DeleteCriticalSection(&section);
    }
    delete native;
}

void VisualLockSet::lock(int id) {
    EnterCriticalSection(&native->sections[id]);
}

void VisualLockSet::unlock(int id) {
    LeaveCriticalSection(&native->sections[id]);
}

} // namespace Vavavo
