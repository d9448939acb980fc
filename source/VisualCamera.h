#pragma once

#include "CoordSize3D.h"
#include "ViewportShape.h"

#include <cstdint>
#include <memory>

namespace Vavavo {

enum ProjectionMode : int32_t { kOrthographic = 0, kPerspective = 1 };

/// Fixes the stage coordinate system from the viewport: the shorter side spans -1 ... +1, the longer
/// side the aspect ratio. Applying a projection loads it into the graphics library; the edges describe
/// the viewport as it was then, so callers re-apply after the canvas changed shape. A value object.
class VisualCamera {
public:
    /// Orthographic, applied at once.
    VisualCamera();

    /// A new orthographic camera; the caller owns it.
    static std::unique_ptr<VisualCamera> createCamera();

    /// Edges from the viewport shape, near 0.0, far 10.0.
    void setOrthographicProjection();
    /// Edges from the viewport shape, near as given, far just behind the stage.
    void setPerspectiveProjection(double nearPosition);
    /// Applies the stored mode again (perspective with the stored near).
    void applyProjection();

    double getTopCoord() const { return top; }
    double getLeftCoord() const { return left; }
    double getBottomCoord() const { return bottom; }
    double getRightCoord() const { return right; }
    double getNearPos() const { return nearPos; }
    double getFarPos() const { return farPos; }
    double getCoordWidth() const { return right - left; }
    double getCoordHeight() const { return top - bottom; }
    double getCoordDepth() const { return farPos - nearPos; }
    CoordSize3D getSize() const;
    ProjectionMode getProjectionMode() const { return projectionMode; }

private:
    /// Edges from the current viewport shape, which it returns.
    ViewportShape setEdgesFromViewport();

    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double nearPos = 0.0;
    double farPos = 0.0;
    double zoomFactor = 1.0;
    ProjectionMode projectionMode = kOrthographic;
};

} // namespace Vavavo
