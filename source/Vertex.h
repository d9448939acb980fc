#pragma once

#include "RGBAColor.h"

namespace Vavavo {

/// One point of a vertex chain: a position in stage coordinates, a colour and texture coordinates.
/// A relative component of -1.0 marks the absolute value beside it as fixed: the stage box
/// recomputes only positions and texture coordinates that were given relative to it.
struct Vertex {
    RGBAColor color;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double relX = -1.0;
    double relY = -1.0;
    double relZ = -1.0;
    double s = 0.0;
    double t = 0.0;
    double relS = -1.0;
    double relT = -1.0;

    Vertex(double xPos, double yPos, double zPos, const RGBAColor& aColor)
        : color(aColor), x(xPos), y(yPos), z(zPos) {}

    Vertex(double xPos, double yPos, double zPos, double sCoord, double tCoord, const RGBAColor& aColor)
        : color(aColor), x(xPos), y(yPos), z(zPos), s(sCoord), t(tCoord) {}

    Vertex(double xPos, double yPos, double zPos, double relXPos, double relYPos, double relZPos,
           const RGBAColor& aColor)
        : color(aColor), x(xPos), y(yPos), z(zPos), relX(relXPos), relY(relYPos), relZ(relZPos) {}

    Vertex(double xPos, double yPos, double zPos, double relXPos, double relYPos, double relZPos,
           double sCoord, double tCoord, double relSCoord, double relTCoord, const RGBAColor& aColor)
        : color(aColor), x(xPos), y(yPos), z(zPos), relX(relXPos), relY(relYPos), relZ(relZPos), s(sCoord),
          t(tCoord), relS(relSCoord), relT(relTCoord) {}
};

} // namespace Vavavo
