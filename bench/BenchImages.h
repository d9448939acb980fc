#pragma once

// Cover art for benchmarks, made in memory so that no picture ships with them.
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace BenchImages {

// Gradients in red and green, a checkerboard in blue for hard edges; quality 90, 4:2:0 as covers are.
inline std::vector<uint8_t> makeGradientJpeg(int side) {
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* pixel = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            pixel[0] = static_cast<uint8_t>(x * 255 / side);
            pixel[1] = static_cast<uint8_t>(y * 255 / side);
            pixel[2] = static_cast<uint8_t>(((x / 50 + y / 50) % 2) * 180);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> bytes;
    if (handle != nullptr &&
        tjCompress2(handle, rgb.data(), side, 0, side, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0) {
        bytes.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

} // namespace BenchImages
