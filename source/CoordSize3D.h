#pragma once

namespace Vavavo {

/// A size in stage units.
struct CoordSize3D {
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
};

} // namespace Vavavo
