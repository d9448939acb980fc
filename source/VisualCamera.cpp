/*
 * Turns the viewport's shape into the edges of the stage and loads the matching projection into
 * the graphics library. Both projection setters read the shape afresh, then fix near and far, and
 * record their mode so that applyProjection can repeat it later.
 */
#include "VisualCamera.h"

#include "ViewportShape.h"
#include "VisualGraphics.h"

#include <new>

namespace Vavavo {

VisualCamera::VisualCamera() {
    setOrthographicProjection();
}

std::unique_ptr<VisualCamera> VisualCamera::createCamera() {
    return std::unique_ptr<VisualCamera>(new (std::nothrow) VisualCamera);
}

ViewportShape VisualCamera::setEdgesFromViewport() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // Without graphics the default square shape applies, so the edges are still valid.
    const ViewportShape shape = graphics ? graphics->getViewportShape() : ViewportShape();
    const double aspect = shape.aspectRatio;
    switch (shape.orientation) {
    case kPortrait:
        left = -1.0;
        right = 1.0;
        // An aspect ratio of 1.5 gives -1.5 to 1.5 here, a height of 3.0 against a width of 2.0.
        bottom = -aspect;
        top = aspect;
        break;
    case kLandscape:
        left = -aspect;
        right = aspect;
        bottom = -1.0;
        top = 1.0;
        break;
    default:
        left = -1.0;
        right = 1.0;
        bottom = -1.0;
        top = 1.0;
        break;
    }
    return shape;
}

void VisualCamera::setOrthographicProjection() {
    setEdgesFromViewport();
    nearPos = 0.0;
    farPos = 10.0;
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->setOrthographicProjection(left, right, bottom, top, nearPos, farPos, 1.0 / zoomFactor);
    }
    projectionMode = kOrthographic;
}

void VisualCamera::setPerspectiveProjection(double nearPosition) {
    nearPos = nearPosition;
    // The edges must be set first, because the far position is computed from them.
    const ViewportShape shape = setEdgesFromViewport();
    switch (shape.orientation) {
    case kPortrait:
        // The depth equals the longer side: edges of -1.5 and 1.5 with near 2.0 put far at 5.0.
        // The square case adds its side of 2.0 in the same way.
        farPos = top - bottom + nearPos;
        break;
    case kLandscape:
        farPos = right - left + nearPos;
        break;
    default:
        farPos = nearPos + 2.0;
        break;
    }
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->setPerspectiveProjection(left, right, bottom, top, nearPos, farPos, 1.0 / zoomFactor);
    }
    projectionMode = kPerspective;
}

void VisualCamera::applyProjection() {
    if (projectionMode == kPerspective) {
        setPerspectiveProjection(nearPos);
    } else {
        setOrthographicProjection();
    }
}

CoordSize3D VisualCamera::getSize() const {
    CoordSize3D size;
    size.width = getCoordWidth();
    size.height = getCoordHeight();
    size.depth = getCoordDepth();
    return size;
}

} // namespace Vavavo
