/*
 * Keeps its own copies of the knots and control points of a texture surface, so the caller's
 * arrays may go away after each call.
 */
#include "NurbsTexture.h"

namespace Vavavo {

// A null knot pointer gives an empty knot vector, whatever count comes with it.
NurbsTexture::NurbsTexture(uint8_t sKnotsCount, const float* sKnotValues, uint8_t tKnotsCount,
                           const float* tKnotValues, uint16_t sStrideValue, uint16_t tStrideValue,
                           uint16_t sOrderValue, uint16_t tOrderValue, uint32_t textureNameValue)
    : sKnots(sKnotValues != nullptr ? sKnotValues : nullptr,
             sKnotValues != nullptr ? sKnotValues + sKnotsCount : nullptr),
      tKnots(tKnotValues != nullptr ? tKnotValues : nullptr,
             tKnotValues != nullptr ? tKnotValues + tKnotsCount : nullptr),
      sStride(sStrideValue), tStride(tStrideValue), sOrder(sOrderValue), tOrder(tOrderValue),
      textureName(textureNameValue) {}

void NurbsTexture::setControlPoints(uint32_t count, const float* points) {
    if (points == nullptr || count == 0) {
        controlPoints.clear();
        return;
    }
    // count is in floats, not pairs: 4 (s, t) pairs need 8.
    controlPoints.assign(points, points + count);
}

} // namespace Vavavo
