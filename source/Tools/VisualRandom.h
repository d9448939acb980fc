#pragma once

#include <cstdint>

namespace Vavavo {

/// The random choices of the show (where a kaleidoscope's cut drifts, where a slide moves next): one
/// generator of the plug-in's own, so that the host's rand() and ours never disturb each other, with
/// numbers normalised by the generator's own range. A live show seeds it from the clock; a headless
/// canvas seeds it from the track, so that a render comes out the same every time. Render thread only.
class VisualRandom {
public:
    /// A number in 0.0 ... 1.0, both ends included.
    static double nextUnit();
    /// The next draws repeat for the same seed.
    static void seed(uint32_t value);
    /// A seed from text (the track's title and artist, say): the same text, the same seed.
    static uint32_t seedOfText(const char* text);
    /// A seed that differs from run to run.
    static uint32_t seedFromClock();
};

} // namespace Vavavo
