#pragma once

#include "HostFrame.h"

#include <string>

namespace DararizudHost {

/// Writes frames as image files. One implementation per platform: libpng on Linux, GDI+ on Windows.
class FrameWriter {
public:
    /// Writes the frame as an 8-bit RGB PNG, top row first; alpha is dropped, as a screen shows
    /// the frame opaque. On failure says why in error.
    static bool writePng(const HostFrame& frame, const std::string& path, std::string& error);
};

} // namespace DararizudHost
