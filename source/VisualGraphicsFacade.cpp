/*
 * Forwards drawing calls to the VisualGraphics singleton, so that callers need not fetch or check
 * it themselves. Nothing is stored here: the instance is looked up again on each call, and
 * arguments go on without being checked. Without an instance, commands are dropped silently and
 * queries return false or zero, so a caller cannot tell from a command that it had no effect.
 * getCirclePoint is the exception, as it needs no instance at all.
 */
#include "VisualGraphicsFacade.h"

#include "VisualGraphics.h"

namespace Vavavo {

bool VisualGraphicsFacade::getGLError(char* buffer, std::size_t bufferSize) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // The && skips the second call without an instance, so buffer then stays unwritten; a caller
    // should not read it after false unless it filled it beforehand.
    return graphics != nullptr && graphics->getGLError(buffer, bufferSize);
}

void VisualGraphicsFacade::resetModelViewMatrix() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->resetModelViewMatrix();
    }
}

uint32_t VisualGraphicsFacade::getCanvasPixelHeight() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // Zero also stands for a missing instance, so check it before dividing by the height.
    return graphics ? graphics->getCanvasPixelHeight() : 0;
}

uint16_t VisualGraphicsFacade::yCoordToPixel(double y, const VisualCamera& camera) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // The result is a whole number from 0 to 65535, so converting it back with yPixelToCoord need
    // not return exactly the same y. A 0 may be a real position or a missing instance.
    return graphics ? graphics->yCoordToPixel(y, camera) : 0;
}

double VisualGraphicsFacade::yPixelToCoord(uint16_t pixels, const VisualCamera& camera) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // The pixel count is widened to double for the call, 300 becoming 300.0, which loses nothing
    // for a 16-bit value.
    return graphics ? graphics->yPixelToCoord(static_cast<double>(pixels), camera) : 0.0;
}

Vertex VisualGraphicsFacade::getCirclePoint(uint32_t index, uint32_t count, double radius, double centerX,
                                            double centerY) {
    // A static call that neither creates nor needs the singleton, so it gives a real point even
    // where the other queries fall back to zero.
    return VisualGraphics::getCirclePoint(index, count, radius, centerX, centerY);
}

void VisualGraphicsFacade::drawVertexChain(const VertexChain& chain, uint32_t mode, bool noBlend) {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        // The chain goes on by reference and is not copied here; mode is not validated here
        // either.
        graphics->drawVertexChain(chain, mode, noBlend);
    }
}

void VisualGraphicsFacade::translateMatrix(double x, double y, double z) {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->translateMatrix(x, y, z);
    }
}

// The angle is passed on in degrees, unconverted. Calls are forwarded in the order they are made,
// and that order matters because matrix products do not commute: combining a move by (1, 0, 0)
// with a 90 degree turn about z takes the origin to (1, 0, 0) one way round and to (0, 1, 0) the
// other.
void VisualGraphicsFacade::rotateMatrix(double angleInDegrees, double x, double y, double z) {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->rotateMatrix(angleInDegrees, x, y, z);
    }
}

// This and the switches below keep no count and no earlier state here: two enables are not
// balanced by two disables, and a caller that needs the former setting back must restore it
// itself.
void VisualGraphicsFacade::enableDepthTest() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->enableDepthTest();
    }
}

void VisualGraphicsFacade::disableDepthTest() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->disableDepthTest();
    }
}

void VisualGraphicsFacade::enableCullFace() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->enableCullFace();
    }
}

void VisualGraphicsFacade::disableCullFace() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->disableCullFace();
    }
}

// Forwards only the choice of side; enableCullFace is a separate call that is not made from here.
void VisualGraphicsFacade::cullFrontFaces() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->cullFrontFaces();
    }
}

void VisualGraphicsFacade::cullBackFaces() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->cullBackFaces();
    }
}

void VisualGraphicsFacade::enableLighting() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->enableLighting();
    }
}

void VisualGraphicsFacade::disableLighting() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->disableLighting();
    }
}

// Separate from enableLighting: neither of the two calls the other here.
void VisualGraphicsFacade::enableLight0() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->enableLight0();
    }
}

void VisualGraphicsFacade::disableLight0() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->disableLight0();
    }
}

void VisualGraphicsFacade::enableAutoNormals() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->enableAutoNormals();
    }
}

void VisualGraphicsFacade::disableAutoNormals() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->disableAutoNormals();
    }
}

void VisualGraphicsFacade::enableNormalize() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->enableNormalize();
    }
}

void VisualGraphicsFacade::disableNormalize() {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->disableNormalize();
    }
}

// The components are passed on as doubles in the order red, green, blue, alpha, with no clamping
// at this level.
void VisualGraphicsFacade::setLightModelAmbientColor(double red, double green, double blue, double alpha) {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->setLightModelAmbientColor(red, green, blue, alpha);
    }
}

void VisualGraphicsFacade::setFrontMaterialAmbientAndDiffuseColor(double red, double green, double blue,
                                                                  double alpha) {
    if (VisualGraphics* graphics = VisualGraphics::getInstance()) {
        graphics->setFrontMaterialAmbientAndDiffuseColor(red, green, blue, alpha);
    }
}

} // namespace Vavavo
