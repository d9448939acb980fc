#pragma once

#include <cstdint>
#include <vector>

namespace Vavavo {

/// The texture part of a NURBS surface: a second surface of the same kind whose control points are
/// (s, t) pairs, evaluated at the same parameters as the surface it textures, and the texture it
/// maps. Render thread only.
class NurbsTexture {
public:
    /// Copies the knots; no control points yet.
    NurbsTexture(uint8_t sKnotsCount, const float* sKnots, uint8_t tKnotsCount, const float* tKnots,
                 uint16_t sStride, uint16_t tStride, uint16_t sOrder, uint16_t tOrder, uint32_t textureName);

    /// Replaces the control points by a copy of count floats (s, t pairs); none for count 0 or null.
    void setControlPoints(uint32_t count, const float* points);

    /// Follows a texture that took the place of the one mapped so far (a replaced image).
    void setTextureName(uint32_t name) { textureName = name; }

    uint8_t getSKnotsCount() const { return static_cast<uint8_t>(sKnots.size()); }
    const float* getSKnots() const { return sKnots.data(); }
    uint8_t getTKnotsCount() const { return static_cast<uint8_t>(tKnots.size()); }
    const float* getTKnots() const { return tKnots.data(); }
    uint16_t getSStride() const { return sStride; }
    uint16_t getTStride() const { return tStride; }
    uint16_t getSOrder() const { return sOrder; }
    uint16_t getTOrder() const { return tOrder; }
    uint32_t getTextureName() const { return textureName; }
    /// The control points, or null before any were set.
    const float* getControlPoints() const { return controlPoints.empty() ? nullptr : controlPoints.data(); }
    uint32_t getControlPointsCount() const { return static_cast<uint32_t>(controlPoints.size()); }

private:
    std::vector<float> sKnots;
    std::vector<float> tKnots;
    uint16_t sStride;
    uint16_t tStride;
    uint16_t sOrder;
    uint16_t tOrder;
    uint32_t textureName;
    std::vector<float> controlPoints;
};

} // namespace Vavavo
