/*
 * Builds NURBS surfaces over a known rectangle of the canvas, draws them and reads the pixels back
 * to check colour, coverage, log messages and mesh size. The parameterised fixture flips a static
 * switch before a test and clears it afterwards, so the same expectations run through the GLU
 * renderer and through the mesh evaluated on the CPU. Data goes in a fixed order: knots at
 * creation, then control points, then texture knots, then texture control points, and only then a
 * draw. The last test draws one surface both ways and compares the two frames directly.
 */
#include "VisualNurbs.h"

#include "CoverArtFixture.h"
#include "LogCapture.h"
#include "VisualGraphics.h"
#include "VisualIdentifier.h"
#include "VisualImage.h"
#include "VisualTextureContainer.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// The flag's knots: clamped cubic with a longer last span, 8 control points per direction.
constexpr uint8_t kKnotsCount = 12;
constexpr float kKnots[kKnotsCount] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f,
                                       3.0f, 4.0f, 6.0f, 6.0f, 6.0f, 6.0f};
// Knot count minus order, 12 - 4 = 8. The strides 24 and 16 passed with the knots are derived from
// it too (8 points of 3 doubles, 8 pairs of floats), so these numbers have to change together.
constexpr uint32_t kPointsPerSide = 8;
constexpr double kPi = 3.14159265358979323846;

// The surface spans columns 20 ... 140 and rows 10 ... 110 of the 160 x 120 canvas, seen in pixels
// with a depth range of -100 ... 100.
constexpr double kLeft = 20.0;
constexpr double kRight = 140.0;
constexpr double kBottom = 10.0;
constexpr double kTop = 110.0;

struct Surface {
    VisualIdentifier identifier;
    VisualNurbs* nurbs = nullptr;
};

// Both ways of drawing: through the GLU renderer (false) and evaluated here (true).
class VisualNurbsTest : public CoverArtFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The base fixture goes first because the cover is an image with a texture. The switch is
    // static and applies to surfaces made by any test, so it is set from the parameter here rather
    // than per surface.
    void SetUp() override {
        CoverArtFixture::SetUp();
        VisualNurbs::setEvaluatesOnCpu(GetParam());
        cover = twoToneCover();
    }

    // Undoes SetUp in reverse: the switch goes back to GLU so that later tests do not inherit it,
    // and the cover is released before the base fixture is torn down.
    void TearDown() override {
        VisualNurbs::setEvaluatesOnCpu(false);
        cover.reset();
        CoverArtFixture::TearDown();
    }

    // Stepping one point in s skips 24 doubles (a run of 8 points with 3 components), stepping one
    // in t skips 3; both directions have order 4, which is cubic. The graphics singleton keeps the
    // surface under the identifier, so callers do not delete the returned pointer.
    static VisualNurbs* create(const VisualIdentifier& identifier) {
        return graphics()->createNurbsObject(identifier, kKnotsCount, kKnots, kKnotsCount, kKnots, 24, 3, 4,
                                             4);
    }

    // Control points over the surface's rectangle; wave > 0 bends it in depth and sways it sideways
    // by up to wave pixels.
    static std::vector<double> gridPoints(double wave) {
        // Holds 8 x 8 x 3 = 192 values. The s loop is the outer one, so the points of one s lie
        // next to each other, as the strides in create() expect.
        std::vector<double> points;
        for (uint32_t s = 0; s < kPointsPerSide; ++s) {
            for (uint32_t t = 0; t < kPointsPerSide; ++t) {
                // The factors 0.37 and 0.23 keep neighbouring points out of step, so the waves run
                // across both directions. At wave 12 the points move by at most 3.6 pixels in x
                // and y and by 12 in depth, well inside the projection's range; at wave 0 the
                // phase has no effect.
                const double phase = 2.0 * kPi * (s * 0.37 + t * 0.23);
                points.push_back(kLeft + (kRight - kLeft) * s / 7.0 + wave * 0.3 * std::sin(phase));
                points.push_back(kBottom + (kTop - kBottom) * t / 7.0 + wave * 0.3 * std::cos(phase));
                points.push_back(wave * std::sin(phase * 1.3));
            }
        }
        return points;
    }

    // s, t pairs that map the whole image over the grid.
    static std::vector<float> textureGrid(double logicalWidth, double logicalHeight) {
        std::vector<float> coordinates;
        for (uint32_t j = 0; j < kPointsPerSide; ++j) {
            for (uint32_t i = 0; i < kPointsPerSide; ++i) {
                coordinates.push_back(static_cast<float>(logicalWidth * j / 7.0));
                coordinates.push_back(static_cast<float>(logicalHeight * i / 7.0));
            }
        }
        return coordinates;
    }

    // A surface over the rectangle with the two-tone cover mapped onto it.
    VisualNurbs* texturedSurface(const VisualIdentifier& identifier, double wave) {
        VisualNurbs* nurbs = create(identifier);
        const std::vector<double> points = gridPoints(wave);
        nurbs->setControlPoints(static_cast<uint32_t>(points.size()), points.data());
        const VisualTextureContainer& texture = cover->getTextureContainer();
        // Has to come before setTextureControlPoints, which is refused while there is no texture
        // part. The strides are 16 and 2 because a texture point has two components.
        nurbs->setTextureKnots(kKnotsCount, kKnots, kKnotsCount, kKnots, 16, 2, 4, 4,
                               texture.getTextureName());
        const std::vector<float> coordinates =
            textureGrid(texture.getLogicalWidth(), texture.getLogicalHeight());
        nurbs->setTextureControlPoints(static_cast<uint32_t>(coordinates.size()), coordinates.data());
        return nurbs;
    }

    // Draws on a black canvas, seen in pixels; lit by light 0 with the light model's ambient and the
    // material's ambient and diffuse colour, or unlit in white.
    const Frame& drawSurface(VisualNurbs& nurbs, bool lit, double ambient = 0.6, double material = 1.0) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // Depth is cleared along with colour because the surface is drawn repeatedly at the same
        // place with the depth test on, and old depth values could hide the new drawing.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // One unit equals one pixel, which lets control points, sampling tolerance and the regions
        // checked share the same numbers.
        graphics()->setOrthographicProjection(0.0, kCanvasWidth, 0.0, kCanvasHeight, -100.0, 100.0, 1.0);
        graphics()->resetModelViewMatrix();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (lit) {
            graphics()->enableLighting();
            graphics()->enableLight0();
            graphics()->enableAutoNormals();
            graphics()->enableNormalize();
            graphics()->setLightModelAmbientColor(ambient, ambient, ambient, 1.0);
            // The material value is passed as alpha as well, and OpenGL takes the alpha of a lit
            // vertex from the diffuse material, so material 0.5 also halves the alpha read back.
            graphics()->setFrontMaterialAmbientAndDiffuseColor(material, material, material, material);
        }
        graphics()->enableDepthTest();
        nurbs.draw();
        graphics()->disableDepthTest();
        if (lit) {
            graphics()->disableNormalize();
            graphics()->disableAutoNormals();
            graphics()->disableLight0();
            graphics()->disableLighting();
        }
        return present();
    }

    // Share of the pixels of columns [left, right) and rows [bottom, top) with a component above 40.
    double litShare(uint32_t left, uint32_t bottom, uint32_t right, uint32_t top) const {
        uint32_t lit = 0;
        for (uint32_t y = bottom; y < top; ++y) {
            for (uint32_t x = left; x < right; ++x) {
                const RGBA found = pixel(x, y);
                lit += (found[0] > 40 || found[1] > 40 || found[2] > 40) ? 1 : 0;
            }
        }
        return static_cast<double>(lit) / ((right - left) * (top - bottom));
    }

    // Owns the texture that the surfaces refer to by name, so it has to live until the last draw
    // of a test.
    std::unique_ptr<VisualImage> cover;
};

// Becomes the suffix of the test name, where GoogleTest accepts only letters, digits and
// underscores.
std::string pathName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "EvaluatedHere" : "ThroughGlu";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, VisualNurbsTest, ::testing::Bool(), pathName);

TEST_P(VisualNurbsTest, SurfacesAreKeptByIdentifierAndTheSecondUnderOneIdentifierReplacesTheFirst) {
    const VisualIdentifier identifier;
    VisualNurbs* first = create(identifier);
    // Moves the first surface away from its default state, so that the later check on display mode
    // 0 can tell a new surface from a reused one. Comparing addresses would not do, since an
    // allocator may hand out the same address again.
    first->setDisplayMode(1);
    VisualNurbs* second = create(identifier);
    EXPECT_EQ(graphics()->getNurbsObject(identifier), second);
    EXPECT_EQ(second->getDisplayMode(), 0) << "a new surface, not the first one again";
    EXPECT_EQ(second->getControlPointsCount(), 0u);
    EXPECT_EQ(second->getTexture(), nullptr);

    const VisualIdentifier other;
    EXPECT_EQ(graphics()->getNurbsObject(other), nullptr);
    graphics()->deleteNurbsObject(other);
    EXPECT_EQ(graphics()->getNurbsObject(identifier), second)
        << "deleting an unknown identifier does nothing";

    graphics()->deleteNurbsObject(identifier);
    EXPECT_EQ(graphics()->getNurbsObject(identifier), nullptr);

    create(identifier);
    // The singleton is fetched through graphics() again afterwards; a pointer taken before
    // dispose() must not be used.
    VisualGraphics::dispose();
    EXPECT_EQ(graphics()->getNurbsObject(identifier), nullptr) << "a new graphics singleton starts empty";
}

TEST_P(VisualNurbsTest, TextureControlPointsBeforeTheTexturePartAreReportedAndChangeNothing) {
    VisualNurbs* nurbs = create(VisualIdentifier());
    const std::vector<float> coordinates = textureGrid(1.0, 1.0);
    LogCapture capture;
    nurbs->setTextureControlPoints(static_cast<uint32_t>(coordinates.size()), coordinates.data());
    EXPECT_EQ(nurbs->getTexture(), nullptr);
    if (LogCapture::isAvailable()) {
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{
                      "no NurbsTexture available in file: ..\\..\\source\\VisualNurbs (line: 339) "
                      "[Vavavo::VisualNurbs::setTextureControlPoints])"});
    }

    // The texture names 7 and 8 are only read back, never drawn, so no such textures need to
    // exist.
    nurbs->setTextureKnots(kKnotsCount, kKnots, kKnotsCount, kKnots, 16, 2, 4, 4, 7);
    nurbs->setTextureControlPoints(static_cast<uint32_t>(coordinates.size()), coordinates.data());
    ASSERT_NE(nurbs->getTexture(), nullptr);
    // The count is in floats, not points: 8 x 8 pairs make 128.
    EXPECT_EQ(nurbs->getTexture()->getControlPointsCount(), 128u);
    EXPECT_EQ(nurbs->getTexture()->getTextureName(), 7u);
    nurbs->setTextureKnots(kKnotsCount, kKnots, kKnotsCount, kKnots, 16, 2, 4, 4, 8);
    EXPECT_EQ(nurbs->getTexture()->getControlPoints(), nullptr) << "new knots come without control points";
}

TEST_P(VisualNurbsTest, AFlatTexturedSurfaceShowsTheTexturesColoursInPlace) {
    VisualNurbs* nurbs = texturedSurface(VisualIdentifier(), 0.0);
    nurbs->setSamplingTolerance(25.0);
    if (GetParam()) {
        EXPECT_TRUE(nurbs->isEvaluatedOnCpu());
    } // else GLU's renderer where the platform has one (not Wine's glu32)
    // The expected strength is ambient x material + material, clamped to 1: 0.6 x 1.0 + 1.0 = 1.6
    // becomes 1.0, and 0.0 x 0.5 + 0.5 stays 0.5.
    const struct {
        const char* what;
        bool lit;
        double ambient;
        double material;
        double strength;
    } cases[] = {
        {"unlit, in white", false, 0.0, 1.0, 1.0},
        {"lit: 0.6 ambient + 1.0 diffuse, clamped", true, 0.6, 1.0, 1.0},
        // No ambient light: only the diffuse part, whole only where the normals face the light (the
        // viewer), as the renderer's automatic normals do.
        {"lit: diffuse 0.5 only", true, 0.0, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A mode that the surface has to override while drawing and put back afterwards. Were
        // GL_REPLACE in force during the draw, the texture would hide the lighting and the last
        // case would show 255 instead of 128.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        drawSurface(*nurbs, c.lit, c.ambient, c.material);
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, GL_REPLACE) << "the texture environment as the surface found it";
        // Red above row 60, green below; two pixels clear of every edge. Alpha is the material's.
        const int alpha = c.lit ? static_cast<int>(std::lround(255 * c.material)) : 255;
        // lround rounds halves away from zero, so 255 x 0.5 = 127.5 gives 128, for the alpha as
        // well.
        const int strength = static_cast<int>(std::lround(255 * c.strength));
        EXPECT_TRUE(regionIs(22, 62, 138, 108, {strength, 0, 0, alpha}, kTolerance));
        EXPECT_TRUE(regionIs(22, 12, 138, 58, {0, strength, 0, alpha}, kTolerance));
        EXPECT_TRUE(regionIs(0, 0, 18, kCanvasHeight, kBlack, 0));
        EXPECT_TRUE(regionIs(142, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));
        EXPECT_TRUE(regionIs(0, 112, kCanvasWidth, kCanvasHeight, kBlack, 0));
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, 8, kBlack, 0));
    }
    if (GetParam()) {
        // 120 x 100 pixels at 25 pixels per step, at least 2 steps per knot span: 11 points each way.
        EXPECT_EQ(nurbs->getMeshPointsInS(), 11u);
        EXPECT_EQ(nurbs->getMeshPointsInT(), 11u);
    }
}

TEST_P(VisualNurbsTest, DisplayModeOneOutlinesTheSurfaceZeroFillsItAndOtherValuesChangeNothing) {
    VisualNurbs* nurbs = texturedSurface(VisualIdentifier(), 0.0);
    nurbs->setSamplingTolerance(25.0);
    // The order matters, since each step starts from the mode the previous one left. The value 2
    // is tried from mode 0 and from mode 1, which shows that an unknown value keeps the current
    // mode instead of falling back to a default.
    const struct {
        int32_t mode;
        int32_t expectedMode;
        bool outlined;
    } steps[] = {
        {0, 0, false}, {2, 0, false}, {1, 1, true}, {2, 1, true}, {-1, 1, true}, {0, 0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("setDisplayMode(" + std::to_string(step.mode) + ")");
        nurbs->setDisplayMode(step.mode);
        EXPECT_EQ(nurbs->getDisplayMode(), step.expectedMode);
        drawSurface(*nurbs, true);
        // The region begins two pixels inside the surface, so lines along its outer border do not
        // count towards the share.
        const double share = litShare(22, 12, 138, 108);
        if (step.outlined) {
            EXPECT_GT(share, 0.02) << "the outline is drawn";
            EXPECT_LT(share, 0.5) << "only the outline";
        } else {
            EXPECT_GT(share, 0.99);
        }
    }
}

TEST_P(VisualNurbsTest, ASurfaceWithoutControlPointsDrawsNothingAndSaysSoOnce) {
    VisualNurbs* nurbs = create(VisualIdentifier());
    LogCapture capture;
    for (int round = 0; round < 3; ++round) {
        drawSurface(*nurbs, true);
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));
    }
    // Too few for the knots: the renderer would read past them.
    const std::vector<double> points = gridPoints(0.0);
    // One point short: 192 - 3 = 189 values. Setting control points also lets the surface report
    // again, hence a second message although the first complaint was already logged.
    nurbs->setControlPoints(static_cast<uint32_t>(points.size() - 3), points.data());
    for (int round = 0; round < 3; ++round) {
        drawSurface(*nurbs, true);
        EXPECT_TRUE(regionIs(0, 0, kCanvasWidth, kCanvasHeight, kBlack, 0));
    }
    if (LogCapture::isAvailable()) {
        const auto texts = capture.texts();
        ASSERT_EQ(texts.size(), 2u) << "once for none, once for too few";
        EXPECT_NE(texts[0].find("0 control points"), std::string::npos) << texts[0];
        EXPECT_NE(texts[1].find("189 control points"), std::string::npos) << texts[1];
    }
}

TEST_P(VisualNurbsTest, ATextureWithoutControlPointsLeavesTheSurfaceUntexturedAndSaysSoOnce) {
    VisualNurbs* nurbs = create(VisualIdentifier());
    const std::vector<double> points = gridPoints(0.0);
    nurbs->setControlPoints(static_cast<uint32_t>(points.size()), points.data());
    nurbs->setTextureKnots(kKnotsCount, kKnots, kKnotsCount, kKnots, 16, 2, 4, 4,
                           cover->getTextureContainer().getTextureName());
    LogCapture capture;
    for (int round = 0; round < 3; ++round) {
        // Drawn unlit, so the plain white colour set by drawSurface is what an untextured surface
        // must show; a texture applied without coordinates would bring in the cover's red or
        // green.
        drawSurface(*nurbs, false);
        EXPECT_TRUE(regionIs(22, 12, 138, 108, {255, 255, 255, 255}, kTolerance)) << "white, untextured";
    }
    if (LogCapture::isAvailable()) {
        const auto texts = capture.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("NURBS texture has 0 control points"), std::string::npos) << texts[0];
    }
}

// The mesh evaluated here against the GLU renderer's surface, pixel for pixel. The flat surface maps
// the texture linearly on any tessellation and must match exactly but for edge pixels; the waved one at
// a fine sampling tolerance of 2 pixels (the two tessellate differently): at most 3 % of its pixels may
// differ by more than 40 in a component, and the mean difference stays below 4.
TEST_P(VisualNurbsTest, TheMeshEvaluatedHereMatchesTheGluRenderersSurface) {
    // The test sets the switch itself for both drawings, so a second run with the other parameter
    // would only repeat it.
    if (GetParam()) {
        GTEST_SKIP() << "compares both paths once";
    }
    VisualNurbs* nurbs = texturedSurface(VisualIdentifier(), 0.0);
    // The switch is off at this point, so a surface that still reports CPU evaluation means that
    // the platform offers no GLU renderer to compare with.
    if (nurbs->isEvaluatedOnCpu()) {
        GTEST_SKIP() << "no GLU NURBS renderer here";
    }
    const struct {
        const char* what;
        double wave;
        double tolerance;
        bool lit;
        double maxShare;
    } cases[] = {
        {"flat, unlit", 0.0, 25.0, false, 0.005},
        {"flat, lit", 0.0, 25.0, true, 0.005},
        {"waved, unlit", 12.0, 2.0, false, 0.03},
        {"waved, lit", 12.0, 2.0, true, 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nurbs = texturedSurface(VisualIdentifier(), c.wave);
        nurbs->setSamplingTolerance(c.tolerance);
        VisualNurbs::setEvaluatesOnCpu(false);
        // The pixels are copied because the next drawSurface call may reuse the frame behind the
        // returned reference.
        const std::vector<uint8_t> throughGlu = drawSurface(*nurbs, c.lit).pixels;
        VisualNurbs::setEvaluatesOnCpu(true);
        const std::vector<uint8_t> evaluatedHere = drawSurface(*nurbs, c.lit).pixels;
        VisualNurbs::setEvaluatesOnCpu(false);
        ASSERT_EQ(throughGlu.size(), evaluatedHere.size());
        uint32_t differing = 0;
        uint32_t covered = 0;
        double sum = 0.0;
        // Four bytes per pixel; the inner loop stops at three, leaving alpha out of the
        // comparison.
        for (size_t index = 0; index < throughGlu.size(); index += 4) {
            int largest = 0;
            for (size_t c2 = 0; c2 < 3; ++c2) {
                const int difference = std::abs(throughGlu[index + c2] - evaluatedHere[index + c2]);
                largest = std::max(largest, difference);
                sum += difference;
            }
            differing += largest > 40 ? 1 : 0;
            // Red and green are enough to recognise the surface, because the cover has only these
            // two colours and the canvas is black. Coverage is counted in the GLU frame alone.
            covered += (throughGlu[index] > 0 || throughGlu[index + 1] > 0) ? 1 : 0;
        }
        // Guards the shares below against an empty frame. The full rectangle has 120 x 100 = 12000
        // pixels, so a flat case may have about 60 differing ones at 0.005.
        ASSERT_GT(covered, 10000u) << "the surface was drawn";
        EXPECT_LE(static_cast<double>(differing) / covered, c.maxShare) << differing << " of " << covered;
        // The mean runs over the colour components of the whole canvas, background included: 160 x
        // 120 x 3 = 57600 values.
        EXPECT_LT(sum / (throughGlu.size() / 4 * 3), 4.0);
    }
}

} // namespace
