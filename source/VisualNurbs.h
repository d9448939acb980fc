#pragma once

#include "NurbsTexture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

class VisualGraphics;

/// A NURBS surface (non-rational: every weight 1) of any order, optionally textured by a second
/// surface that maps texture coordinates. Drawn through the GLU NURBS renderer; where there is none
/// (Wine's glu32) or it reports an error, the surface is evaluated here and drawn as a lit mesh of the
/// same shape. Knots and orders are fixed for the object's life; control points and the texture part
/// are replaced at will. Made and owned by VisualGraphics under an identifier. Render thread only.
class VisualNurbs {
public:
    /// Copies the knots; a renderer of its own, no control points, no texture part.
    VisualNurbs(uint8_t sKnotsCount, const float* sKnots, uint8_t tKnotsCount, const float* tKnots,
                uint16_t sStride, uint16_t tStride, uint16_t sOrder, uint16_t tOrder);
    ~VisualNurbs();

    /// Replaces the control points (x, y, z triples) by the values as floats; none for count 0.
    void setControlPoints(uint32_t count, const double* points);
    /// Replaces the texture part by one with copies of these values and no control points.
    void setTextureKnots(uint8_t sKnotsCount, const float* sKnots, uint8_t tKnotsCount, const float* tKnots,
                         uint16_t sStride, uint16_t tStride, uint16_t sOrder, uint16_t tOrder,
                         uint32_t textureName);
    /// Replaces the texture part's control points (s, t pairs) by a copy; without a texture part it is
    /// reported and nothing changes.
    void setTextureControlPoints(uint32_t count, const float* points);
    /// Maps the texture that took the place of the one mapped so far; nothing without a texture part.
    /// 0 draws the surface untextured.
    void setTextureName(uint32_t textureName);
    /// The largest length, in pixels, of the edges the surface is cut into.
    void setSamplingTolerance(double pixels);
    /// 0 filled, 1 outlined polygons; other values change nothing.
    void setDisplayMode(int32_t mode);
    /// Draws the surface with the current matrices and lighting. Missing or too few control points
    /// draw nothing; missing texture control points draw it untextured (each reported once).
    void draw();

    int32_t getDisplayMode() const { return displayMode; }
    double getSamplingTolerance() const { return samplingTolerance; }
    /// The texture part, or null.
    const NurbsTexture* getTexture() const { return texture.get(); }
    uint32_t getControlPointsCount() const { return static_cast<uint32_t>(controlPoints.size()); }
    const float* getControlPoints() const { return controlPoints.empty() ? nullptr : controlPoints.data(); }
    /// Whether the next draw evaluates the surface here instead of through the GLU renderer.
    bool isEvaluatedOnCpu() const;
    /// Points per direction of the last mesh evaluated here (0, 0 before one).
    uint32_t getMeshPointsInS() const { return meshPointsInS; }
    uint32_t getMeshPointsInT() const { return meshPointsInT; }

    /// For tests and diagnosis only: every surface is evaluated here, as where GLU has no NURBS
    /// renderer, so that both ways of drawing can be compared on one machine.
    static void setEvaluatesOnCpu(bool onCpu);
    static bool getEvaluatesOnCpu();

    VisualNurbs(const VisualNurbs&) = delete;
    VisualNurbs& operator=(const VisualNurbs&) = delete;

private:
    /// Knots, stride and order of one direction of one map.
    struct Direction {
        const float* knots;
        int32_t knotsCount;
        int32_t stride;
        int32_t order;
    };

    /// Whether knots and order describe a usable B-spline and points holds the control points they
    /// need (dimension values each).
    static bool fitsKnots(const Direction& s, const Direction& t, uint32_t pointsCount, int32_t dimension);
    bool textureIsUsable() const;
    void drawOnCpu(VisualGraphics& graphics, bool textured);
    /// Parameters of the mesh in one direction: every span of the knots cut into equal steps, the
    /// steps sized to the surface's length on the canvas.
    static void sampleParameters(const Direction& direction, double lengthInPixels, double tolerance,
                                 std::vector<double>& parameters);
    /// The longest line of control points in the direction of s (or t), in canvas pixels, through the
    /// combined projection and model-view matrix.
    double projectedControlPolygonLength(bool alongS, const double matrix[16],
                                         const int32_t viewport[4]) const;
    /// Values and first derivatives of the direction's basis functions at each parameter.
    static void tabulateBasis(const Direction& direction, const std::vector<double>& parameters,
                              std::vector<double>& values, std::vector<double>& derivatives);

    void* renderer;
    std::vector<float> sKnots;
    std::vector<float> tKnots;
    uint16_t sStride;
    uint16_t tStride;
    uint16_t sOrder;
    uint16_t tOrder;
    std::vector<float> controlPoints;
    std::unique_ptr<NurbsTexture> texture;
    double samplingTolerance = 50.0;
    int32_t displayMode = 0;
    /// The renderer reported an error: the surface is evaluated here from then on.
    bool rendererFailed = false;
    bool missingControlPointsReported = false;
    bool missingTexturePointsReported = false;

    // Work buffers of the evaluation here, kept so that a frame allocates nothing once they have grown.
    std::vector<double> sParameters;
    std::vector<double> tParameters;
    std::vector<double> sBasis;
    std::vector<double> sBasisDerivatives;
    std::vector<double> tBasis;
    std::vector<double> tBasisDerivatives;
    std::vector<double> textureSBasis;
    std::vector<double> textureTBasis;
    std::vector<double> unusedDerivatives;
    std::vector<float> meshPositions;
    std::vector<float> meshNormals;
    std::vector<float> meshTextureCoordinates;
    uint32_t meshPointsInS = 0;
    uint32_t meshPointsInT = 0;
};

} // namespace Vavavo
