#pragma once

namespace Vavavo {

/// A colour with components 0.0 to 1.0. Drawing reads only the effective components, which are the
/// set ones multiplied by the opacity of the object that owns the colour.
struct RGBAColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
    double effectiveR = 0.0;
    double effectiveG = 0.0;
    double effectiveB = 0.0;
    double effectiveA = 0.0;

    RGBAColor() = default;
    RGBAColor(double red, double green, double blue, double alpha)
        : r(red), g(green), b(blue), a(alpha), effectiveR(red), effectiveG(green), effectiveB(blue),
          effectiveA(alpha) {}
};

} // namespace Vavavo
