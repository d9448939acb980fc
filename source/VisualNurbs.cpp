/*
 * Holds a NURBS surface with an optional texture map and draws it either through the GLU renderer
 * or as a mesh evaluated here. Knots, strides and orders are fixed at construction, while control
 * points, the texture and its points arrive through setters and are checked against the knots at
 * each draw. The draw call first decides whether the surface and its texture are usable, then
 * picks the path. A renderer error switches this surface to its own evaluation for good. That
 * evaluation measures the control polygon on the canvas, chooses sample parameters per direction,
 * tabulates basis functions and derivatives at them, and sums control points into positions,
 * normals and texture coordinates.
 */
#include "VisualNurbs.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualGraphics.h"

#include <algorithm>
#include <cmath>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualNurbs";

// OpenGL's numbers of the two maps a surface is made of.
constexpr uint32_t kMap2TextureCoord2 = 0x0DB4;
constexpr uint32_t kMap2Vertex3 = 0x0DB7;

/// Set by tests and diagnosis: every surface is evaluated here.
bool evaluatesOnCpu = false;
/// The missing renderer is a property of the platform: said once per process.
bool missingRendererReported = false;

// The mesh evaluated here: at least two steps per knot span (a cubic span bends once), at most
// 64 steps per direction; in between, steps of the sampling tolerance along the control polygon's
// length on the canvas, as the GLU renderer cuts its patches.
constexpr uint32_t kMinStepsPerSpan = 2;
constexpr uint32_t kMaxStepsPerDirection = 64;
/// Basis functions of up to 255 knots.
constexpr int32_t kMaxKnots = 256;

// A null array gives an empty vector whatever count says. With no knots, fitsKnots finds fewer
// than one basis function and the surface is not drawn.
std::vector<float> copyKnots(const float* knots, uint8_t count) {
    return knots != nullptr ? std::vector<float>(knots, knots + count) : std::vector<float>();
}

/// Index of the knot span [knots[span], knots[span + 1]) that holds u, within the domain of the
/// controlPointsCount basis functions of the order; u at or beyond the domain's end falls into its last
/// non-empty span.
int32_t findSpan(const float* knots, int32_t order, int32_t controlPointsCount, double u) {
    // With the knots 0 0 0 0 1 1 1 1, order 4 and 4 control points, the domain is [knots[3],
    // knots[4]], so u = 0.5 gives span 3. Repeated knots make empty spans, which the half-open
    // test passes over.
    for (int32_t span = order - 1; span < controlPointsCount; ++span) {
        if (knots[span] <= u && u < knots[span + 1]) {
            return span;
        }
    }
    // Reached for u at the domain's end, where the half-open test fails. In the example above, u =
    // 1 walks back to span 3, so the last sample still gets a basis function of 1 to start from.
    for (int32_t span = controlPointsCount - 1; span >= order - 1; --span) {
        if (knots[span] < knots[span + 1]) {
            return span;
        }
    }
    // Left only for a domain without any non-empty span, which fitsKnots refuses before draw
    // builds a table.
    return order - 1;
}

// Repeated knots make the denominators of the basis recursion zero; by convention such a term
// counts as 0, which also keeps NaN out of the tables.
double ratioOrZero(double numerator, double denominator) {
    return denominator > 0.0 ? numerator / denominator : 0.0;
}

} // namespace

VisualNurbs::VisualNurbs(uint8_t sKnotsCount, const float* sKnotValues, uint8_t tKnotsCount,
                         const float* tKnotValues, uint16_t sStrideValue, uint16_t tStrideValue,
                         uint16_t sOrderValue, uint16_t tOrderValue)
    : renderer(VisualGraphics::newNurbsRenderer()), sKnots(copyKnots(sKnotValues, sKnotsCount)),
      tKnots(copyKnots(tKnotValues, tKnotsCount)), sStride(sStrideValue), tStride(tStrideValue),
      sOrder(sOrderValue), tOrder(tOrderValue) {
    // A null renderer is no failure of the constructor: isEvaluatedOnCpu then answers true and the
    // surface is drawn from its own mesh.
    if (renderer == nullptr && !missingRendererReported) {
        missingRendererReported = true;
        VisualErrorHandling::writeLogFormat(
            "Warn: no NURBS renderer, surfaces are evaluated here in file: %s (line: %d) [%s])", kSourcePath,
            __LINE__, "Vavavo::VisualNurbs::VisualNurbs");
    }
}

// The renderer belongs to this one surface, from the constructor to here.
VisualNurbs::~VisualNurbs() {
    VisualGraphics::deleteNurbsRenderer(renderer);
}

// Applies to surfaces that exist already as well, because the flag is read anew at every draw.
void VisualNurbs::setEvaluatesOnCpu(bool onCpu) {
    evaluatesOnCpu = onCpu;
}

bool VisualNurbs::getEvaluatesOnCpu() {
    return evaluatesOnCpu;
}

// Any one of three reasons is enough: the process-wide switch, no renderer for this surface, or an
// earlier error of its renderer. Only the switch can be taken back.
bool VisualNurbs::isEvaluatedOnCpu() const {
    return evaluatesOnCpu || renderer == nullptr || rendererFailed;
}

// The count is the number of coordinates, not of points: a 4 x 4 grid of x, y, z passes 48. The
// values are copied and narrowed to float, so the caller's array is free again on return.
void VisualNurbs::setControlPoints(uint32_t count, const double* points) {
    if (points == nullptr || count == 0) {
        controlPoints.clear();
        return;
    }
    // Same size every frame: the storage is reused.
    controlPoints.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
        controlPoints[index] = static_cast<float>(points[index]);
    }
    // New points earn a new warning if they are still too few. The clearing branch returns before
    // this, so a surface whose points are taken away repeatedly does not log at every draw.
    missingControlPointsReported = false;
}

void VisualNurbs::setTextureKnots(uint8_t sKnotsCount, const float* sKnotValues, uint8_t tKnotsCount,
                                  const float* tKnotValues, uint16_t sStrideValue, uint16_t tStrideValue,
                                  uint16_t sOrderValue, uint16_t tOrderValue, uint32_t textureName) {
    // The former texture object is replaced together with its control points, so
    // setTextureControlPoints has to follow this call, not precede it.
    texture = std::make_unique<NurbsTexture>(sKnotsCount, sKnotValues, tKnotsCount, tKnotValues, sStrideValue,
                                             tStrideValue, sOrderValue, tOrderValue, textureName);
    missingTexturePointsReported = false;
}

// Needs an earlier setTextureKnots; without it the points are dropped and a line is logged.
void VisualNurbs::setTextureControlPoints(uint32_t count, const float* points) {
    if (!texture) {
        VisualErrorHandling::writeLogFormat("no NurbsTexture available in file: %s (line: %d) [%s])",
                                            kSourcePath, 339, "Vavavo::VisualNurbs::setTextureControlPoints");
        return;
    }
    texture->setControlPoints(count, points);
    missingTexturePointsReported = false;
}

// Does nothing while there is no texture. The name 0 switches texturing off without a warning, as
// textureIsUsable and draw treat it as no texture.
void VisualNurbs::setTextureName(uint32_t textureName) {
    if (texture) {
        texture->setTextureName(textureName);
    }
}

// The value is kept even if there is no renderer to receive it, since drawOnCpu derives its step
// counts from it.
void VisualNurbs::setSamplingTolerance(double pixels) {
    samplingTolerance = pixels;
    if (VisualGraphics* graphics = VisualGraphics::getInstance();
        graphics != nullptr && renderer != nullptr) {
        graphics->setNurbsSamplingTolerance(renderer, pixels);
    }
}

// Modes other than 0 and 1 are ignored and the former one stays. Mode 1 sets the flag handed to
// the renderer here and to drawSurfaceMesh in the evaluated path, so both paths follow the same
// choice.
void VisualNurbs::setDisplayMode(int32_t mode) {
    if (mode != 0 && mode != 1) {
        return;
    }
    displayMode = mode;
    if (VisualGraphics* graphics = VisualGraphics::getInstance();
        graphics != nullptr && renderer != nullptr) {
        graphics->setNurbsDisplayMode(renderer, mode == 1);
    }
}

// The gate in front of both drawing paths: the tables and loops behind it index knots and control
// points without further checks. The dimension is the number of floats read per point, 3 for
// positions and 2 for texture coordinates, and pointsCount counts floats.
bool VisualNurbs::fitsKnots(const Direction& s, const Direction& t, uint32_t pointsCount, int32_t dimension) {
    for (const Direction* direction : {&s, &t}) {
        // A direction has as many basis functions, and so control points, as knots minus order: 8
        // knots of order 4 give 4.
        const int32_t count = direction->knotsCount - direction->order;
        if (direction->knots == nullptr || direction->order < 1 || count < 1 ||
            direction->stride < dimension || direction->knotsCount > kMaxKnots) {
            return false;
        }
        for (int32_t index = 0; index + 1 < direction->knotsCount; ++index) {
            // Knots may repeat but not decrease. The negated form also refuses NaN, for which
            // every comparison is false.
            if (!(direction->knots[index] <= direction->knots[index + 1])) {
                return false;
            }
        }
        // The domain must have a length: sampleParameters divides by it and findSpan needs a
        // non-empty span inside it.
        if (!(direction->knots[direction->order - 1] < direction->knots[count])) {
            return false;
        }
    }
    // The renderer reads this far into the array.
    const uint64_t needed =
        static_cast<uint64_t>(s.knotsCount - s.order - 1) * static_cast<uint64_t>(s.stride) +
        static_cast<uint64_t>(t.knotsCount - t.order - 1) * static_cast<uint64_t>(t.stride) +
        static_cast<uint64_t>(dimension);
    // Offset of the last point plus its own floats. For 8 knots of order 4 both ways and strides
    // 12 and 3, that is 3 * 12 + 3 * 3 + 3 = 48, exactly a packed 4 x 4 grid.
    return pointsCount >= needed;
}

// A texture that fails here costs only the texturing; the surface itself is still drawn.
bool VisualNurbs::textureIsUsable() const {
    if (!texture || texture->getTextureName() == 0) {
        return false;
    }
    const Direction s = {texture->getSKnots(), texture->getSKnotsCount(), texture->getSStride(),
                         texture->getSOrder()};
    const Direction t = {texture->getTKnots(), texture->getTKnotsCount(), texture->getTStride(),
                         texture->getTOrder()};
    return texture->getControlPoints() != nullptr && fitsKnots(s, t, texture->getControlPointsCount(), 2);
}

void VisualNurbs::draw() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    if (graphics == nullptr) {
        return;
    }
    const Direction s = {sKnots.data(), static_cast<int32_t>(sKnots.size()), sStride, sOrder};
    const Direction t = {tKnots.data(), static_cast<int32_t>(tKnots.size()), tStride, tOrder};
    // The renderer would read control points that are not there.
    if (controlPoints.empty() || !fitsKnots(s, t, static_cast<uint32_t>(controlPoints.size()), 3)) {
        if (!missingControlPointsReported) {
            missingControlPointsReported = true;
            VisualErrorHandling::writeLogFormat("Warn: the NURBS surface has %u control points, too few for "
                                                "its knots: nothing drawn in file: "
                                                "%s (line: %d) [%s])",
                                                static_cast<unsigned>(controlPoints.size()), kSourcePath,
                                                __LINE__, "Vavavo::VisualNurbs::draw");
        }
        return;
    }
    // Decided once, so that enabling, submitting, falling back and restoring all agree on whether
    // there is a texture.
    const bool textured = textureIsUsable();
    // Only a named texture with unfit points or knots is worth a warning; the name 0 is a plain
    // untextured surface.
    if (texture && texture->getTextureName() != 0 && !textured && !missingTexturePointsReported) {
        missingTexturePointsReported = true;
        VisualErrorHandling::writeLogFormat(
            "Warn: the NURBS texture has %u control points, too few for its knots: drawn untextured in file: "
            "%s (line: %d) [%s])",
            static_cast<unsigned>(texture->getControlPointsCount()), kSourcePath, __LINE__,
            "Vavavo::VisualNurbs::draw");
    }
    uint32_t previousTextureMode = 0;
    if (textured) {
        graphics->enableTexture();
        graphics->bindTexture(texture->getTextureName());
        // Lighting and the material colour reach the texture's colours; the mode is given back after,
        // since blend mode 1 of later textured chains draws in whatever mode it finds.
        previousTextureMode = graphics->modulateTexture();
    }
    if (isEvaluatedOnCpu()) {
        drawOnCpu(*graphics, textured);
    } else {
        graphics->beginNurbsSurface(renderer);
        if (textured) {
            graphics->nurbsSurface(renderer, texture->getSKnotsCount(), texture->getSKnots(),
                                   texture->getTKnotsCount(), texture->getTKnots(), texture->getSStride(),
                                   texture->getTStride(), texture->getControlPoints(), texture->getSOrder(),
                                   texture->getTOrder(), kMap2TextureCoord2);
        }
        // Both maps go in between the same begin and end, which makes them one surface: texture
        // coordinates and positions share their parameters.
        graphics->nurbsSurface(renderer, s.knotsCount, s.knots, t.knotsCount, t.knots, sStride, tStride,
                               controlPoints.data(), sOrder, tOrder, kMap2Vertex3);
        const uint32_t error = graphics->endNurbsSurface(renderer);
        if (error != 0) {
            // Stays set for the life of this object, so later draws skip the renderer. The current
            // one is made up for below, while the texture is still bound and the environment mode
            // still in place.
            rendererFailed = true;
            VisualErrorHandling::writeLogFormat(
                "Warn: NURBS renderer error %u (%s): the surface is evaluated here from now on in file: %s "
                "(line: %d) [%s])",
                static_cast<unsigned>(error), VisualGraphics::getGLUErrorString(error), kSourcePath, __LINE__,
                "Vavavo::VisualNurbs::draw");
            drawOnCpu(*graphics, textured);
        }
    }
    if (textured) {
        graphics->setTextureEnvironmentMode(previousTextureMode);
        graphics->disableTexture();
    }
}

// Walks the rows of the control grid that run in the asked direction and returns the longest in
// canvas pixels. A surface wholly behind the eye gives 0, which sampleParameters turns into its
// minimum of steps.
double VisualNurbs::projectedControlPolygonLength(bool alongS, const double matrix[16],
                                                  const int32_t viewport[4]) const {
    const int32_t sCount = static_cast<int32_t>(sKnots.size()) - sOrder;
    const int32_t tCount = static_cast<int32_t>(tKnots.size()) - tOrder;
    const int32_t lines = alongS ? tCount : sCount;
    const int32_t pointsPerLine = alongS ? sCount : tCount;
    double longest = 0.0;
    for (int32_t line = 0; line < lines; ++line) {
        double length = 0.0;
        double previousX = 0.0;
        double previousY = 0.0;
        bool havePrevious = false;
        for (int32_t point = 0; point < pointsPerLine; ++point) {
            const int32_t sIndex = alongS ? point : line;
            const int32_t tIndex = alongS ? line : point;
            // The strides count floats, not points: with strides 12 and 3, the point (2, 1) starts
            // at 2 * 12 + 1 * 3 = 27.
            const float* p =
                &controlPoints[static_cast<size_t>(sIndex) * sStride + static_cast<size_t>(tIndex) * tStride];
            const double clipX = matrix[0] * p[0] + matrix[4] * p[1] + matrix[8] * p[2] + matrix[12];
            const double clipY = matrix[1] * p[0] + matrix[5] * p[1] + matrix[9] * p[2] + matrix[13];
            const double clipW = matrix[3] * p[0] + matrix[7] * p[1] + matrix[11] * p[2] + matrix[15];
            // The next visible point starts a new piece, so no length is counted across the gap.
            if (!(clipW > 1e-9)) {
                // Behind the eye: no length on the canvas to measure.
                havePrevious = false;
                continue;
            }
            // From clip space to pixels: -1 to 1 becomes 0 to the viewport's width. Its origin is
            // left out, as only differences between points count.
            const double x = (clipX / clipW + 1.0) * 0.5 * viewport[2];
            const double y = (clipY / clipW + 1.0) * 0.5 * viewport[3];
            if (havePrevious) {
                length += std::hypot(x - previousX, y - previousY);
            }
            previousX = x;
            previousY = y;
            havePrevious = true;
        }
        longest = std::max(longest, length);
    }
    return longest;
}

// Fills parameters in ascending order from one end of the domain to the other, with each inner
// knot hit. With the domain 0 to 1 split at 0.5, 300 pixels and a tolerance of 50, each half gets
// 150 / 50 = 3 steps, which makes 7 parameters.
void VisualNurbs::sampleParameters(const Direction& direction, double lengthInPixels, double tolerance,
                                   std::vector<double>& parameters) {
    const int32_t count = direction.knotsCount - direction.order;
    const double first = direction.knots[direction.order - 1];
    const double last = direction.knots[count];
    const double domain = last - first;
    uint32_t spans = 0;
    for (int32_t knot = direction.order - 1; knot < count; ++knot) {
        spans += direction.knots[knot] < direction.knots[knot + 1] ? 1 : 0;
    }
    // The step budget is shared by the non-empty spans: 64 for one, 21 for three, and never below
    // the minimum per span.
    const uint32_t maxStepsPerSpan = std::max(kMinStepsPerSpan, kMaxStepsPerDirection / std::max(spans, 1u));
    parameters.clear();
    parameters.push_back(first);
    for (int32_t knot = direction.order - 1; knot < count; ++knot) {
        const double begin = direction.knots[knot];
        const double end = direction.knots[knot + 1];
        // A repeated knot has no width; sampling it would only double a parameter and give the
        // mesh a row of flat cells.
        if (!(begin < end)) {
            continue;
        }
        // The length is shared out by parameter width, an estimate that ignores how unevenly the
        // control points lie.
        const double pixels = lengthInPixels * (end - begin) / domain;
        const double wanted = std::ceil(pixels / tolerance);
        // The cap is tested on the double before the conversion, so a huge length never reaches
        // the cast to an integer.
        const uint32_t steps = wanted >= maxStepsPerSpan
                                   ? maxStepsPerSpan
                                   : std::max(kMinStepsPerSpan, static_cast<uint32_t>(std::max(wanted, 0.0)));
        for (uint32_t step = 1; step <= steps; ++step) {
            // The span's last step takes the knot itself instead of a computed value, so rounding
            // cannot miss the joint or the domain's end.
            parameters.push_back(step == steps ? end : begin + (end - begin) * step / steps);
        }
    }
}

// Both tables hold one row per parameter with one column per control point, at sample * count + i.
// For knots 0 0 1 1, order 2 and u = 0.25, the row of values is 0.75, 0.25 and the row of
// derivatives is -1, 1.
void VisualNurbs::tabulateBasis(const Direction& direction, const std::vector<double>& parameters,
                                std::vector<double>& values, std::vector<double>& derivatives) {
    const int32_t order = direction.order;
    const int32_t count = direction.knotsCount - order;
    const float* knots = direction.knots;
    values.assign(parameters.size() * static_cast<size_t>(count), 0.0);
    derivatives.assign(parameters.size() * static_cast<size_t>(count), 0.0);
    double basis[kMaxKnots];
    double lower[kMaxKnots];
    const double first = knots[order - 1];
    const double last = knots[count];
    for (size_t sample = 0; sample < parameters.size(); ++sample) {
        // Matters for the texture, which is tabulated at the surface's parameters: if its domain
        // ends at 1, a parameter of 1.5 takes the value at 1.
        const double u = std::min(std::max(parameters[sample], first), last);
        // Cox-de Boor: the functions of order 1 are the indicator of u's span; each higher order blends
        // two neighbours of the order below.
        const int32_t functions = direction.knotsCount - 1;
        std::fill(basis, basis + functions, 0.0);
        basis[findSpan(knots, order, count, u)] = 1.0;
        for (int32_t degree = 1; degree < order; ++degree) {
            // The derivative of a function is built from the functions one order below, so these
            // are saved before the last round overwrites them. Order 1 never gets here, and its
            // derivatives stay 0.
            if (degree == order - 1) {
                std::copy(basis, basis + functions, lower);
            }
            for (int32_t i = 0; i + degree < functions; ++i) {
                const double left = ratioOrZero(u - knots[i], knots[i + degree] - knots[i]) * basis[i];
                const double right =
                    ratioOrZero(knots[i + degree + 1] - u, knots[i + degree + 1] - knots[i + 1]) *
                    basis[i + 1];
                // Updating in place works because i ascends: basis[i + 1] still holds the lower
                // order when it is read.
                basis[i] = left + right;
            }
        }
        double* value = &values[sample * static_cast<size_t>(count)];
        double* derivative = &derivatives[sample * static_cast<size_t>(count)];
        for (int32_t i = 0; i < count; ++i) {
            value[i] = basis[i];
            if (order > 1) {
                const int32_t degree = order - 1;
                // In the example of 0 0 1 1, lower is 0, 1, 0, so the first derivative is 1 * (0 -
                // 1 / 1) = -1 and the second is 1 * (1 / 1 - 0) = 1.
                derivative[i] = degree * (ratioOrZero(lower[i], knots[i + degree] - knots[i]) -
                                          ratioOrZero(lower[i + 1], knots[i + degree + 1] - knots[i + 1]));
            }
        }
    }
}

// Relies on the checks made in draw and on the texture state it has set; textured may be true only
// if textureIsUsable agreed. The tables and mesh arrays are members, so their storage is reused
// from draw to draw.
void VisualNurbs::drawOnCpu(VisualGraphics& graphics, bool textured) {
    const Direction s = {sKnots.data(), static_cast<int32_t>(sKnots.size()), sStride, sOrder};
    const Direction t = {tKnots.data(), static_cast<int32_t>(tKnots.size()), tStride, tOrder};

    double modelView[16];
    double projection[16];
    int32_t viewport[4];
    graphics.getTransformState(modelView, projection, viewport);
    double matrix[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                // Projection times model-view in OpenGL's column-major layout, where the element
                // of a row and column sits at column * 4 + row.
                sum += projection[k * 4 + row] * modelView[column * 4 + k];
            }
            matrix[column * 4 + row] = sum;
        }
    }
    // Values below 1 and NaN become 1 pixel, which keeps the division in sampleParameters away
    // from zero.
    const double tolerance = samplingTolerance > 1.0 ? samplingTolerance : 1.0;
    sampleParameters(s, projectedControlPolygonLength(true, matrix, viewport), tolerance, sParameters);
    sampleParameters(t, projectedControlPolygonLength(false, matrix, viewport), tolerance, tParameters);
    tabulateBasis(s, sParameters, sBasis, sBasisDerivatives);
    tabulateBasis(t, tParameters, tBasis, tBasisDerivatives);

    const size_t sSamples = sParameters.size();
    const size_t tSamples = tParameters.size();
    const int32_t sCount = s.knotsCount - s.order;
    const int32_t tCount = t.knotsCount - t.order;
    meshPositions.resize(sSamples * tSamples * 3);
    meshNormals.resize(sSamples * tSamples * 3);
    for (size_t i = 0; i < sSamples; ++i) {
        const double* sValue = &sBasis[i * static_cast<size_t>(sCount)];
        const double* sDerivative = &sBasisDerivatives[i * static_cast<size_t>(sCount)];
        for (size_t j = 0; j < tSamples; ++j) {
            const double* tValue = &tBasis[j * static_cast<size_t>(tCount)];
            const double* tDerivative = &tBasisDerivatives[j * static_cast<size_t>(tCount)];
            double point[3] = {0.0, 0.0, 0.0};
            double alongS[3] = {0.0, 0.0, 0.0};
            double alongT[3] = {0.0, 0.0, 0.0};
            for (int32_t a = 0; a < sCount; ++a) {
                // The value alone is not enough to skip: at u = 0 with knots 0 0 1 1 and order 2,
                // the second function is 0 but its derivative is 1. Leaving it out would lose the
                // tangent, and with it the normal, along the edge.
                if (sValue[a] == 0.0 && sDerivative[a] == 0.0) {
                    continue;
                }
                for (int32_t b = 0; b < tCount; ++b) {
                    if (tValue[b] == 0.0 && tDerivative[b] == 0.0) {
                        continue;
                    }
                    const float* p =
                        &controlPoints[static_cast<size_t>(a) * sStride + static_cast<size_t>(b) * tStride];
                    for (int c = 0; c < 3; ++c) {
                        // One pass sums the point and both partial derivatives; each derivative
                        // swaps in the derivative table for its own direction only.
                        point[c] += sValue[a] * tValue[b] * p[c];
                        alongS[c] += sDerivative[a] * tValue[b] * p[c];
                        alongT[c] += sValue[a] * tDerivative[b] * p[c];
                    }
                }
            }
            // As the renderer's automatic normals: dS/ds x dS/dt.
            double normal[3] = {alongS[1] * alongT[2] - alongS[2] * alongT[1],
                                alongS[2] * alongT[0] - alongS[0] * alongT[2],
                                alongS[0] * alongT[1] - alongS[1] * alongT[0]};
            const double length =
                std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            if (length > 1e-12) {
                for (double& component : normal) {
                    component /= length;
                }
            } else {
                // A collapsed edge has no direction of its own; face the viewer.
                normal[0] = 0.0;
                normal[1] = 0.0;
                normal[2] = 1.0;
            }
            // The s index selects the row and t runs fastest: with 5 samples in t, i = 2 and j = 3
            // start at (2 * 5 + 3) * 3 = 39. The texture coordinates below keep the same order
            // with 2 floats per vertex.
            const size_t index = (i * tSamples + j) * 3;
            for (int c = 0; c < 3; ++c) {
                meshPositions[index + c] = static_cast<float>(point[c]);
                meshNormals[index + c] = static_cast<float>(normal[c]);
            }
        }
    }

    // Stays null without a usable texture, and drawSurfaceMesh is then given no coordinates.
    const float* coordinates = nullptr;
    if (textured) {
        const Direction textureS = {texture->getSKnots(), texture->getSKnotsCount(), texture->getSStride(),
                                    texture->getSOrder()};
        const Direction textureT = {texture->getTKnots(), texture->getTKnotsCount(), texture->getTStride(),
                                    texture->getTOrder()};
        // The texture map is evaluated at the surface's parameters, as the renderer does.
        tabulateBasis(textureS, sParameters, textureSBasis, unusedDerivatives);
        tabulateBasis(textureT, tParameters, textureTBasis, unusedDerivatives);
        // The texture may have knots, orders and a grid of its own; only the samples are shared
        // with the surface, so there is exactly one coordinate pair per vertex.
        const int32_t textureSCount = textureS.knotsCount - textureS.order;
        const int32_t textureTCount = textureT.knotsCount - textureT.order;
        const float* texturePoints = texture->getControlPoints();
        meshTextureCoordinates.resize(sSamples * tSamples * 2);
        for (size_t i = 0; i < sSamples; ++i) {
            const double* sValue = &textureSBasis[i * static_cast<size_t>(textureSCount)];
            for (size_t j = 0; j < tSamples; ++j) {
                const double* tValue = &textureTBasis[j * static_cast<size_t>(textureTCount)];
                double coordinate[2] = {0.0, 0.0};
                for (int32_t a = 0; a < textureSCount; ++a) {
                    // Here the value alone decides, since no tangents are formed from the texture
                    // map.
                    if (sValue[a] == 0.0) {
                        continue;
                    }
                    for (int32_t b = 0; b < textureTCount; ++b) {
                        const float* p = &texturePoints[static_cast<size_t>(a) * textureS.stride +
                                                        static_cast<size_t>(b) * textureT.stride];
                        coordinate[0] += sValue[a] * tValue[b] * p[0];
                        coordinate[1] += sValue[a] * tValue[b] * p[1];
                    }
                }
                const size_t index = (i * tSamples + j) * 2;
                meshTextureCoordinates[index] = static_cast<float>(coordinate[0]);
                meshTextureCoordinates[index + 1] = static_cast<float>(coordinate[1]);
            }
        }
        coordinates = meshTextureCoordinates.data();
    }
    meshPointsInS = static_cast<uint32_t>(sSamples);
    meshPointsInT = static_cast<uint32_t>(tSamples);
    graphics.drawSurfaceMesh(meshPointsInS, meshPointsInT, meshPositions.data(), meshNormals.data(),
                             coordinates, displayMode == 1);
}

} // namespace Vavavo
