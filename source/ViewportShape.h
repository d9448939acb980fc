#pragma once

#include <cstdint>

namespace Vavavo {

enum ViewportOrientation : int32_t { kPortrait = 0, kLandscape = 1, kSquare = 2 };

/// How the viewport is oriented, and its longer side divided by its shorter side (at least 1.0).
struct ViewportShape {
    int32_t orientation = kSquare;
    double aspectRatio = 1.0;
};

} // namespace Vavavo
