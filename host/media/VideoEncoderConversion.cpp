#include "media/VideoEncoderConversion.h"

namespace DararizudHost {

namespace {

// Full-range RGB to limited-range BT.709 (Kr 0.2126, Kb 0.0722), as the stream is tagged: luma
// 219/255 and chroma 224/255 of the full scale, in 16-bit fixed point; each chroma row sums to
// zero, so that grey stays at 128.
constexpr int32_t kYR = 11966; // 0.2126 * 219/255 * 65536
constexpr int32_t kYG = 40254; // 0.7152 * 219/255 * 65536
constexpr int32_t kYB = 4064;  // 0.0722 * 219/255 * 65536
constexpr int32_t kUR = -6596; // -0.2126 / 1.8556 * 224/255 * 65536
constexpr int32_t kUG = -22189;
constexpr int32_t kUB = 28785; // 0.5 * 224/255 * 65536
constexpr int32_t kVR = 28785;
constexpr int32_t kVG = -26145; // -0.7152 / 1.5748 * 224/255 * 65536
constexpr int32_t kVB = -2640;

} // namespace

void VideoEncoderConversion::rgbaToYuv420(const uint8_t* rgba, int width, int height,
                                          uint8_t* const planes[3], const int strides[3]) {
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; y += 2) {
        const uint8_t* top = rgba + size_t(y) * stride;
        const uint8_t* bottom = top + stride;
        uint8_t* lumaTop = planes[0] + size_t(y) * size_t(strides[0]);
        uint8_t* lumaBottom = lumaTop + strides[0];
        uint8_t* u = planes[1] + size_t(y / 2) * size_t(strides[1]);
        uint8_t* v = planes[2] + size_t(y / 2) * size_t(strides[2]);
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = top + 4 * x;
            const uint8_t* c = bottom + 4 * x;
            lumaTop[x] =
                static_cast<uint8_t>((kYR * a[0] + kYG * a[1] + kYB * a[2] + (16 << 16) + (1 << 15)) >> 16);
            lumaBottom[x] =
                static_cast<uint8_t>((kYR * c[0] + kYG * c[1] + kYB * c[2] + (16 << 16) + (1 << 15)) >> 16);
        }
        for (int x = 0; x < width / 2; ++x) {
            const uint8_t* a = top + 8 * x;
            const uint8_t* c = bottom + 8 * x;
            const int32_t r = a[0] + a[4] + c[0] + c[4];
            const int32_t g = a[1] + a[5] + c[1] + c[5];
            const int32_t b = a[2] + a[6] + c[2] + c[6];
            // Sums of four: two more bits to shift away.
            u[x] = static_cast<uint8_t>((kUR * r + kUG * g + kUB * b + (128 << 18) + (1 << 17)) >> 18);
            v[x] = static_cast<uint8_t>((kVR * r + kVG * g + kVB * b + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

} // namespace DararizudHost
