#pragma once

#include "canvas/HostFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DararizudHost {

/// Writes frames as PNG images, to files or into memory. The encoder is one implementation per
/// platform: libpng on Linux, GDI+ on Windows.
class FrameWriter {
public:
    /// Writes the frame as an 8-bit RGB PNG, top row first; alpha is dropped, as a screen shows
    /// the frame opaque. On failure says why in error.
    static bool writePng(const HostFrame& frame, const std::string& path, std::string& error);

    /// The same PNG as writePng, into bytes (replacing what they held). On failure bytes are left
    /// empty and error says why.
    static bool encodePng(const HostFrame& frame, std::vector<uint8_t>& bytes, std::string& error);

private:
    static bool holdsPixels(const HostFrame& frame);
};

} // namespace DararizudHost
