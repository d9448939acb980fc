#pragma once

namespace Vavavo {

/// Sets a flag for the life of a scope and clears it on every way out, an exception's included.
/// The flag's own thread only.
class VisualScopedFlag {
public:
    explicit VisualScopedFlag(bool& target) : flag(target) { flag = true; }
    ~VisualScopedFlag() { flag = false; }
    VisualScopedFlag(const VisualScopedFlag&) = delete;
    VisualScopedFlag& operator=(const VisualScopedFlag&) = delete;

private:
    bool& flag;
};

} // namespace Vavavo
