#pragma once

#include "canvas/HostFrame.h"

#include <cstdint>

namespace DararizudHost {

/// Album covers painted from a number, for tracks that come without one (the built-in demo's): a
/// diagonal gradient, soft rings, a few discs, spectrum bars and a frame, in a palette that the
/// seed picks. Integer arithmetic only, so a seed gives the same pixels on every platform.
class CoverPainter {
public:
    /// Covers larger than this are refused: no screen needs them, and they would cost gigabytes.
    static constexpr uint32_t kLargestSize = 4096;

    /// A size x size cover, opaque, top row first. Size 0 or above kLargestSize gives an empty frame.
    static HostFrame paint(uint32_t seed, uint32_t size);
};

} // namespace DararizudHost
