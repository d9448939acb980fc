#pragma once

#include "canvas/HostFrame.h"

#include <string>

/// Reads a PNG file back into RGBA pixels, top row first, to check what the host wrote.
class PngReader {
public:
    static bool read(const std::string& path, DararizudHost::HostFrame& frame, std::string& error);
};
