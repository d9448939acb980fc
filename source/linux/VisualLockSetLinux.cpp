// Linux locks: recursive mutexes (critical sections are recursive) that live as long as the process.
// A worker thread that dispose() had to leave running may still take them; they are never freed.
#include "Tools/VisualLockSet.h"

#include <pthread.h>

namespace Vavavo {

namespace {
pthread_mutex_t processLocks[VisualLockSet::kLockCount] = {
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
};
static_assert(sizeof(processLocks) / sizeof(processLocks[0]) == VisualLockSet::kLockCount,
              "one mutex per lock id");
} // namespace

struct VisualLockSet::Native {};

VisualLockSet::VisualLockSet() : native(nullptr) {}

VisualLockSet::~VisualLockSet() = default;

void VisualLockSet::lock(int id) {
    pthread_mutex_lock(&processLocks[id]);
}

void VisualLockSet::unlock(int id) {
    pthread_mutex_unlock(&processLocks[id]);
}

} // namespace Vavavo
