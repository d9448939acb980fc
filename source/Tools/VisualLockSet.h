#pragma once

namespace Vavavo {

/// The program's numbered locks, recursive like critical sections. One implementation per platform.
/// Windows: critical sections created and deleted with the threading manager that owns the set.
/// Linux: process-wide mutexes that are never destroyed, so that a worker thread left running
/// after the manager was disposed can never enter a freed lock (threads cannot be killed there).
class VisualLockSet {
public:
    static constexpr int kLockCount = 19;

    VisualLockSet();
    ~VisualLockSet();
    VisualLockSet(const VisualLockSet&) = delete;
    VisualLockSet& operator=(const VisualLockSet&) = delete;

    /// Enters lock id (0 to kLockCount - 1; the caller checks the range). Any thread.
    void lock(int id);
    /// Leaves lock id. Any thread.
    void unlock(int id);

private:
    struct Native;
    // Some platforms keep their locks for the process and use none of their own.
    [[maybe_unused]] Native* native;
};

} // namespace Vavavo
