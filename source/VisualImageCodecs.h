#pragma once

#include <cstdint>

namespace Vavavo {

/// Starts and stops the platform's image codec library for the image decoding code. Windows: GDI+
/// (version 1, no debug callback, with its background thread and external codecs). Linux: nothing
/// needs starting. Render thread only.
class VisualImageCodecs {
public:
    /// True when the library runs; token receives what stop needs.
    static bool start(uintptr_t& token);
    static void stop(uintptr_t token);
};

} // namespace Vavavo
