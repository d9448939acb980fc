#pragma once

#include <cstddef>
#include <cstdint>

namespace DararizudHost {

/// The colours of the video encoder's frames: full-range RGBA as the plug-in draws it to
/// limited-range BT.709 4:2:0, as the stream is tagged. Integer arithmetic only, so the same frame
/// gives the same picture on every machine, in plain loops that the compiler vectorises. Measured
/// beside libswscale (VideoConversionBench): as fast as its bit-exact path and faster than its
/// default one, whose SIMD rounding may change with the processor. Any thread.
class VideoEncoderConversion {
public:
    /// RGBA (top row first, even width and height, stride width * 4) to the three planes: luma
    /// per pixel, chroma from the mean of each 2 x 2 block.
    static void rgbaToYuv420(const uint8_t* rgba, int width, int height, uint8_t* const planes[3],
                             const int strides[3]);
};

} // namespace DararizudHost
