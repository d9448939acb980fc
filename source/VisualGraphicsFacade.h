/*
 * Declares a stateless front to the graphics singleton, through which callers can draw and convert
 * coordinates without including VisualGraphics.h. Being static, the methods need no facade object,
 * and all of them act on the same shared instance, so a setting made by one caller can affect what
 * another draws next.
 */
#pragma once

#include "Vertex.h"
#include "VertexChain.h"

#include <cstddef>
#include <cstdint>

namespace Vavavo {

// A declaration is enough because cameras appear here only as const references; code that uses a
// camera's members must include its own header.
class VisualCamera;

/// Static shortcuts for actors and actions: each fetches the graphics singleton and forwards one call
/// (nothing happens, and a neutral value returns, when the singleton cannot be made).
class VisualGraphicsFacade {
public:
    static bool getGLError(char* buffer, std::size_t bufferSize);
    static void resetModelViewMatrix();
    static uint32_t getCanvasPixelHeight();
    static uint16_t yCoordToPixel(double y, const VisualCamera& camera);
    static double yPixelToCoord(uint16_t pixels, const VisualCamera& camera);
    static Vertex getCirclePoint(uint32_t index, uint32_t count, double radius, double centerX,
                                 double centerY);
    // mode is a plain uint32_t, so this header needs no OpenGL types.
    static void drawVertexChain(const VertexChain& chain, uint32_t mode, bool noBlend);
    static void translateMatrix(double x, double y, double z);
    static void rotateMatrix(double angleInDegrees, double x, double y, double z);
    static void enableDepthTest();
    static void disableDepthTest();
    static void enableCullFace();
    static void disableCullFace();
    static void cullFrontFaces();
    static void cullBackFaces();
    static void enableLighting();
    static void disableLighting();
    static void enableLight0();
    static void disableLight0();
    static void enableAutoNormals();
    static void disableAutoNormals();
    static void enableNormalize();
    static void disableNormalize();
    static void setLightModelAmbientColor(double red, double green, double blue, double alpha);
    static void setFrontMaterialAmbientAndDiffuseColor(double red, double green, double blue, double alpha);
};

} // namespace Vavavo
