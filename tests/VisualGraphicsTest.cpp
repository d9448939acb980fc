/*
 * Drives the graphics facade against a small real GL canvas and checks what comes out. The drawing
 * tests set a projection, clear, draw through graphics(), call present() and then compare pixel
 * rectangles with regionIs, whose last argument is the tolerance per component. The remaining
 * tests check return values: unit conversions, power-of-two sizes, texture contents read back from
 * GL, circle points, error texts and log messages. GL state is shared by all calls in a test, so
 * several tests also check that blending and texturing are off again after a call. Texture names
 * taken in a test are deleted at its end.
 */
#include "VisualGraphics.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "VisualCamera.h"
#include "VisualPreferences.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Vavavo::PixelRect;
using Vavavo::RGBAColor;
using Vavavo::Vertex;
using Vavavo::VertexChain;
using Vavavo::VisualCamera;
using Vavavo::VisualGraphics;
using Vavavo::VisualPreferences;

namespace {

// The values of GL_POINTS and GL_QUADS, handed to drawVertexChain as plain integers.
constexpr uint32_t kPoints = 0;
constexpr uint32_t kQuads = 7;
// The GL_BGRA format. Read as unsigned bytes on a little-endian machine, it gives 32-bit words of
// the form 0xAARRGGBB, the same layout as the ARGB source images, so texels can be compared as
// whole numbers.
constexpr GLenum kBGRA = 0x80E1;

class VisualGraphicsTest : public HeadlessGraphicsFixture {
protected:
    // Calls GL directly, so the background colour of the preferences plays no part. glClear obeys
    // the scissor rectangle, which the scissor test relies on.
    static void clearTo(float red, float green, float blue, float alpha) {
        glClearColor(red, green, blue, alpha);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A rectangle in the units of the current projection, listed top-left, bottom-left, bottom-right,
    // top-right, with texture coordinates 0 ... 1.
    static VertexChain rectangle(double left, double bottom, double right, double top, double z,
                                 const RGBAColor& color) {
        // The order runs counter-clockwise, the front side under GL's default, and four vertices
        // make one complete quad in kQuads mode.
        VertexChain chain;
        chain.addVertex(Vertex(left, top, z, 0.0, 1.0, color));
        chain.addVertex(Vertex(left, bottom, z, 0.0, 0.0, color));
        chain.addVertex(Vertex(right, bottom, z, 1.0, 0.0, color));
        chain.addVertex(Vertex(right, top, z, 1.0, 1.0, color));
        return chain;
    }

    // Rounds to the nearest byte: 0.2 gives 51, and 0.5 x 255 = 127.5 gives 128.
    static int component(double value) { return static_cast<int>(std::lround(value * 255.0)); }
};

} // namespace

TEST_F(VisualGraphicsTest, ClearingPaintsTheBackgroundColourOfThePreferences) {
    // The order matters: the defaults come first, then the old singleton is disposed. A singleton
    // made before these calls would still hold its earlier colour.
    VisualPreferences::setDefaultValue(Vavavo::kCanvasBackgroundColorRed, 0.2f);
    VisualPreferences::setDefaultValue(Vavavo::kCanvasBackgroundColorGreen, 0.4f);
    VisualPreferences::setDefaultValue(Vavavo::kCanvasBackgroundColorBlue, 0.6f);
    VisualPreferences::setDefaultValue(Vavavo::kCanvasBackgroundColorAlpha, 1.0f);
    // The colour is read when the singleton is made.
    VisualGraphics::dispose();
    startCanvas(64, 48);
    // Read back through getValue while the preferences still exist, so this must stay ahead of
    // their dispose below.
    const RGBA expected = {component(VisualPreferences::getValue(Vavavo::kCanvasBackgroundColorRed)),
                           component(VisualPreferences::getValue(Vavavo::kCanvasBackgroundColorGreen)),
                           component(VisualPreferences::getValue(Vavavo::kCanvasBackgroundColorBlue)),
                           component(VisualPreferences::getValue(Vavavo::kCanvasBackgroundColorAlpha))};
    VisualPreferences::dispose();
    graphics()->clearCanvas();
    present();
    EXPECT_TRUE(regionIs(0, 0, 64, 48, expected, 2));
}

TEST_F(VisualGraphicsTest, ClearingEmptiesTheDepthBuffer) {
    projectInPixels();
    graphics()->enableDepthTest();
    // The quads cover the whole canvas and differ in depth only; z = 0.5 is nearer to the viewer
    // than z = -0.5. Green in every pixel therefore shows that the clear removed both the red and
    // its depth.
    const VertexChain nearQuad = rectangle(0, 0, 64, 48, 0.5, RGBAColor(1, 0, 0, 1));
    const VertexChain farQuad = rectangle(0, 0, 64, 48, -0.5, RGBAColor(0, 1, 0, 1));
    graphics()->drawVertexChain(nearQuad, kQuads, true);
    graphics()->clearCanvas();
    // Would fail the depth test against the near quad if its depth were left behind.
    graphics()->drawVertexChain(farQuad, kQuads, true);
    graphics()->disableDepthTest();
    present();
    EXPECT_TRUE(regionIs(0, 0, 64, 48, {0, 255, 0, 255}, 0));
}

TEST_F(VisualGraphicsTest, ViewportRectIsTheCanvas) {
    // Width and height differ, so a mix-up of the two would show.
    resizeCanvas(320, 200);
    const PixelRect viewport = graphics()->getViewportRect();
    EXPECT_EQ(viewport.width, 320u);
    EXPECT_EQ(viewport.height, 200u);
    EXPECT_EQ(viewport.left, 0u);
    EXPECT_EQ(viewport.bottom, 0u);
    EXPECT_EQ(graphics()->getCanvasPixelWidth(), 320u);
    EXPECT_EQ(graphics()->getCanvasPixelHeight(), 200u);
}

TEST_F(VisualGraphicsTest, PixelsAndStageCoordinatesConvertOnA640By480Canvas) {
    resizeCanvas(640, 480);
    const VisualCamera camera;
    // The visible height is 2 units, from -1 to 1, and the width follows the aspect ratio: 2 x 640
    // / 480 = 8/3. The expected numbers below depend on this.
    ASSERT_NEAR(camera.getCoordWidth(), 8.0 / 3.0, 1e-12);
    // Pixel to coordinate converts a length, without moving the origin: 100 / 640 x 8/3 = 0.41667,
    // and 240 / 480 x 2 = 1.
    EXPECT_NEAR(graphics()->xPixelToCoord(100.0, camera), 0.416666666666, 1e-9);
    EXPECT_NEAR(graphics()->yPixelToCoord(240.0, camera), 1.0, 1e-12);
    struct Case {
        double coordinate;
        bool horizontal;
        uint16_t pixel;
    };
    // Coordinate to pixel converts a position whose origin is the centre of the canvas. For x = 0:
    // (0 + 4/3) / (8/3) x 640 = 320. Results below zero become 0, and results too large for 16
    // bits become 65535 instead of wrapping round. The right edge maps to 640, one past the last
    // pixel.
    const Case cases[] = {
        {0.0, true, 320},     {-4.0 / 3.0, true, 0}, {4.0 / 3.0, true, 640}, {0.0, false, 240},
        {1.0, false, 480},    {-1.0, false, 0},      {-5.0, true, 0}, // left of the canvas
        {1.0e9, true, 65535},                                         // far beyond it
    };
    for (const Case& c : cases) {
        const uint16_t found = c.horizontal ? graphics()->xCoordToPixel(c.coordinate, camera)
                                            : graphics()->yCoordToPixel(c.coordinate, camera);
        EXPECT_EQ(found, c.pixel) << (c.horizontal ? "x " : "y ") << c.coordinate;
    }
}

TEST_F(VisualGraphicsTest, EmptyCanvasConvertsToZeroInsteadOfDividingByIt) {
    resizeCanvas(0, 0);
    const VisualCamera camera;
    EXPECT_EQ(graphics()->getCanvasPixelWidth(), 0u);
    // Compared exactly, since a division by the zero width would give infinity or NaN, and neither
    // equals 0.
    EXPECT_EQ(graphics()->xPixelToCoord(100.0, camera), 0.0);
    EXPECT_EQ(graphics()->yPixelToCoord(100.0, camera), 0.0);
    EXPECT_EQ(graphics()->xCoordToPixel(0.5, camera), 0);
    EXPECT_EQ(graphics()->yCoordToPixel(0.5, camera), 0);
}

TEST_F(VisualGraphicsTest, PowerOfTwoIsTheSmallestNotBelowTheNumber) {
    // Zero counts as needing size 1, and exact powers stay as they are. Above 0x80000000 the next
    // power would be 2^32, which does not fit in 32 bits, so the result is 0 and a caller has to
    // treat it as "no such size".
    const uint32_t cases[][2] = {{0, 1},          {1, 1},     {2, 2},      {3, 4},
                                 {300, 512},      {512, 512}, {513, 1024}, {0x80000000u, 0x80000000u},
                                 {0x80000001u, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(VisualGraphics::getPowerOfTwo(c[0]), c[1]) << c[0];
    }
}

TEST_F(VisualGraphicsTest,
       UploadPutsTheImageInTheLowerLeftCornerOfATransparentPowerOfTwoTextureWithItsEdgeRepeated) {
    const uint32_t width = 300;
    const uint32_t height = 200;
    std::vector<uint32_t> source(width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Opaque ARGB with the column in red and the row in green, so a shifted, flipped or
            // transposed image is noticed. Red wraps at 256: the last pixel, x = 299 and y = 199,
            // is 0xFF2BC740.
            source[y * width + x] = 0xFF000000u | ((x & 0xFFu) << 16) | ((y & 0xFFu) << 8) | 0x40u;
        }
    }
    const uint32_t name = graphics()->getNextFreeTextureName();
    ASSERT_TRUE(graphics()->copyARGBBitmapDataToTexture(name, width, height, source.data()));

    // The size queries and the read-back below act on the bound texture.
    graphics()->bindTexture(name);
    GLint textureWidth = 0;
    GLint textureHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
    ASSERT_EQ(textureWidth, 512);
    ASSERT_EQ(textureHeight, 256);
    // The filler is neither transparent nor a possible source pixel, whose alpha is 0xFF. A texel
    // that the read-back fails to write is thus counted as wrong in either region.
    std::vector<uint32_t> level(512 * 256, 0xDEADBEEFu);
    graphics()->getTextureImage(kBGRA, GL_UNSIGNED_BYTE, level.data());
    // Mismatches are counted because a separate expectation for each of the 131072 texels could
    // flood the output.
    size_t wrongInside = 0;
    size_t wrongOutside = 0;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 512; ++x) {
            const uint32_t texel = level[y * 512 + x];
            // Both bounds are inclusive on purpose. Column 300 must repeat column 299 and row 200
            // must repeat row 199, while column 301 and row 201 must already be transparent.
            if (x <= width && y <= height) {
                // The picture, and next to it its last column and row repeated (for filtering).
                const uint32_t sourceX = x < width ? x : width - 1;
                const uint32_t sourceY = y < height ? y : height - 1;
                wrongInside += texel != source[sourceY * width + sourceX];
            } else {
                wrongOutside += texel != 0u;
            }
        }
    }
    EXPECT_EQ(wrongInside, 0u);
    EXPECT_EQ(wrongOutside, 0u);
    // Texturing left on would make later untextured drawing sample this image.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    graphics()->deleteTextures(1, &name);
}

TEST_F(VisualGraphicsTest, UploadLargerThanTheLibraryTakesFailsVisibly) {
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    ASSERT_GT(maxTextureSize, 0);
    // One texel over the limit in width only; the height of 1 is acceptable, so the width alone
    // must cause the refusal.
    const uint32_t width = static_cast<uint32_t>(maxTextureSize) + 1;
    const std::vector<uint32_t> row(width, 0xFFFFFFFFu);
    const uint32_t name = graphics()->getNextFreeTextureName();
    // Made before the upload so that its message is caught. Where capturing is not available, only
    // the return value is checked.
    LogCapture capture;
    EXPECT_FALSE(graphics()->copyARGBBitmapDataToTexture(name, width, 1, row.data()));
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_NE(capture.texts()[0].find("exceeds the largest texture size"), std::string::npos);
    }
    graphics()->deleteTextures(1, &name);
}

TEST_F(VisualGraphicsTest, UploadWithoutPixelsIsRefused) {
    const uint32_t name = graphics()->getNextFreeTextureName();
    // The size is valid, so the missing pixel pointer is the only reason to refuse.
    EXPECT_FALSE(graphics()->copyARGBBitmapDataToTexture(name, 4, 4, nullptr));
    graphics()->deleteTextures(1, &name);
}

TEST_F(VisualGraphicsTest, SubRectCopiesTheLowerLeftBlock) {
    const uint32_t source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 3 rows of 4
    // The arguments after the source are its row length, then the width and height of the block.
    // Row 0 is the lowest, so a 2 x 2 block takes indices 0, 1, 4 and 5: after two pixels it skips
    // the rest of the row.
    const auto block = VisualGraphics::copyPixelSubRect(source, 4, 2, 2);
    ASSERT_TRUE(block);
    EXPECT_EQ(block[0], 1u);
    EXPECT_EQ(block[1], 2u);
    EXPECT_EQ(block[2], 5u);
    EXPECT_EQ(block[3], 6u);
    // A block of 5 from rows of 4 would run into the next row, so no block is returned.
    EXPECT_FALSE(VisualGraphics::copyPixelSubRect(source, 4, 5, 1)); // wider than a row
}

TEST_F(VisualGraphicsTest, EachVertexIsDrawnInItsEffectiveColour) {
    projectInPixels();
    clearTo(0, 0, 0, 1);
    struct Case {
        uint32_t x;
        uint32_t y;
        RGBA effective;
    };
    // The third point has alpha 204, which shows whether alpha is written unchanged as well.
    const Case cases[] = {{2, 3, {255, 0, 0, 255}}, {10, 20, {0, 128, 0, 255}}, {40, 5, {51, 102, 153, 204}}};
    VertexChain points;
    for (const Case& c : cases) {
        RGBAColor color(1.0, 1.0, 1.0, 1.0); // as set; drawing must ignore it
        color.effectiveR = c.effective[0] / 255.0;
        color.effectiveG = c.effective[1] / 255.0;
        color.effectiveB = c.effective[2] / 255.0;
        color.effectiveA = c.effective[3] / 255.0;
        // The half pixel puts the point on the pixel centre, so exactly the pixel (x, y) is hit.
        points.addVertex(Vertex(c.x + 0.5, c.y + 0.5, 0.0, color));
    }
    // Drawn without blending, the stored pixel equals the vertex colour. Blended over the opaque
    // background, the alpha of 204 would end up as 255.
    graphics()->drawVertexChain(points, kPoints, true);
    present();
    for (const Case& c : cases) {
        EXPECT_TRUE(regionIs(c.x, c.y, c.x + 1, c.y + 1, c.effective, 1));
    }
}

TEST_F(VisualGraphicsTest, HalfOpaqueWhiteDrawsMidGreyOverBlack) {
    struct Case {
        bool noBlend;
        RGBA expected;
    };
    // Blended, the premultiplied colour adds to the dimmed black: alpha sums to opaque.
    const Case cases[] = {{false, {128, 128, 128, 255}}, {true, {128, 128, 128, 128}}};
    for (const Case& c : cases) {
        // Maps -1 ... 1 to the full canvas in both directions, so the rectangle below fills all 64
        // x 48 pixels.
        graphics()->setOrthographicProjection(-1, 1, -1, 1, 0, 10, 1.0);
        graphics()->resetModelViewMatrix();
        clearTo(0, 0, 0, 1);
        RGBAColor white(1.0, 1.0, 1.0, 1.0);
        white.effectiveR = white.effectiveG = white.effectiveB = white.effectiveA = 0.5;
        graphics()->drawVertexChain(rectangle(-1, -1, 1, 1, 0, white), kQuads, c.noBlend);
        // The blended case must switch blending off again, or later draws that expect to overwrite
        // would mix.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        present();
        EXPECT_TRUE(regionIs(0, 0, 64, 48, c.expected, 2)) << "noBlend " << c.noBlend;
    }
}

TEST_F(VisualGraphicsTest, TexturedChainBlendsPremultipliedPixelsOverTheBackground) {
    // 16 x 16 texels of red at half opacity, premultiplied.
    const std::vector<uint32_t> halfRed(16 * 16, 0x80800000u);
    const uint32_t name = graphics()->getNextFreeTextureName();
    ASSERT_TRUE(graphics()->copyARGBBitmapDataToTexture(name, 16, 16, halfRed.data()));
    struct Case {
        // 0 blends over the background, 1 replaces it.
        int blendMode;
        double opacity; // of the vertices' effective colour
        RGBA expected;
    };
    // Blended at full opacity: red 128, and blue 255 x (1 - 128/255) = 127, within the tolerance
    // of 128. At opacity 0.5 the texel becomes red 64 with alpha 64, which leaves blue 255 - 64 =
    // 191.
    const Case cases[] = {{0, 1.0, {128, 0, 128, 255}},
                          {0, 0.5, {64, 0, 191, 255}}, // a fade scales the premultiplied texel
                          {1, 1.0, {128, 0, 0, 128}}};
    for (const Case& c : cases) {
        projectInPixels();
        clearTo(0, 0, 1, 1);
        RGBAColor faded(1, 1, 1, 1);
        faded.effectiveR = faded.effectiveG = faded.effectiveB = faded.effectiveA = c.opacity;
        graphics()->drawTexturedVertexChain(name, rectangle(0, 0, 32, 48, 0, faded), c.blendMode);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        present();
        // The interior of the left half.
        EXPECT_TRUE(regionIs(3, 3, 29, 45, c.expected, 2)) << "blend mode " << c.blendMode;
        // The right half lies outside the rectangle and must remain exactly the clear colour.
        EXPECT_TRUE(regionIs(33, 0, 64, 48, {0, 0, 255, 255}, 0)) << "blend mode " << c.blendMode;
    }
    graphics()->deleteTextures(1, &name);
}

// A tiny picture (a 1 x 1 or 3 x 3 cover) drawn large: linear filtering at its edges reads its own edge
// texels, never the texture's transparent padding or border, so it does not fade to black there.
TEST_F(VisualGraphicsTest, TinyPicturesDrawnLargeKeepTheirColourUpToTheirEdges) {
    // Side 1 fills its 1 x 1 texture and leaves no room for padding; side 3 lies in a 4 x 4
    // texture with one spare row and column.
    for (const uint32_t side : {1u, 3u}) {
        SCOPED_TRACE(side);
        const std::vector<uint32_t> red(side * side, 0xFFFF0000u);
        const uint32_t name = graphics()->getNextFreeTextureName();
        ASSERT_TRUE(graphics()->copyARGBBitmapDataToTexture(name, side, side, red.data()));
        // The share of the texture that the picture occupies: 1 / 1 = 1 and 3 / 4 = 0.75. Without
        // the cast, 3 / 4 would be an integer division giving 0.
        const double used = static_cast<double>(side) / VisualGraphics::getPowerOfTwo(side);
        projectInPixels();
        clearTo(0, 0, 1, 1);
        const RGBAColor opaque(1, 1, 1, 1);
        VertexChain chain;
        // Unlike rectangle(), the texture coordinates stop at the picture's edge. For side 3,
        // sampling at 0.75 mixes texels 2 and 3 equally, which stays red because texel 3 repeats
        // texel 2.
        chain.addVertex(Vertex(0, 48, 0, 0.0, used, opaque));
        chain.addVertex(Vertex(0, 0, 0, 0.0, 0.0, opaque));
        chain.addVertex(Vertex(48, 0, 0, used, 0.0, opaque));
        chain.addVertex(Vertex(48, 48, 0, used, used, opaque));
        graphics()->drawTexturedVertexChain(name, chain, 0);
        present();
        // The whole square is compared, edges included, because fading would appear there first.
        EXPECT_TRUE(regionIs(0, 0, 48, 48, {255, 0, 0, 255}, 3));
        graphics()->deleteTextures(1, &name);
    }
}

TEST_F(VisualGraphicsTest, ScissorLimitsClearingToItsRectangle) {
    clearTo(0, 0, 0, 1);
    // The arguments are width, height, left, bottom. The rectangle therefore spans x from 4 to 4 +
    // 10 = 14 and y from 2 to 2 + 8 = 10.
    graphics()->enableScissor(10, 8, 4, 2);
    clearTo(1, 1, 1, 1);
    graphics()->disableScissor();
    present();
    EXPECT_TRUE(regionIs(4, 2, 14, 10, {255, 255, 255, 255}, 0));
    EXPECT_TRUE(regionIs(14, 0, 64, 48, {0, 0, 0, 255}, 0));
    EXPECT_TRUE(regionIs(0, 10, 14, 48, {0, 0, 0, 255}, 0));
}

TEST_F(VisualGraphicsTest, CirclePointsGoAroundTheCentre) {
    const double root3By4 = std::sqrt(3.0) / 4.0;
    struct Case {
        uint32_t index;
        uint32_t count;
        double x;
        double y;
    };
    // The angle is index / count of a full turn, counter-clockwise from the right. Index 1 of 6 is
    // 60 degrees: x = 0.5 + 0.5 x 0.5 = 0.75 and y = 0.5 + 0.5 x sqrt(3)/2. Index 6 of 6 meets
    // index 0 again, so a loop up to and including count closes the circle.
    const Case cases[] = {{0, 6, 1.0, 0.5}, {1, 6, 0.75, 0.5 + root3By4},
                          {3, 6, 0.0, 0.5}, {5, 6, 0.75, 0.5 - root3By4},
                          {6, 6, 1.0, 0.5}, {2, 0, 0.5, 0.5}}; // no points: centre
    for (const Case& c : cases) {
        const Vertex point = VisualGraphics::getCirclePoint(c.index, c.count, 0.5, 0.5, 0.5);
        EXPECT_NEAR(point.x, c.x, 1e-12) << c.index << " of " << c.count;
        EXPECT_NEAR(point.y, c.y, 1e-12) << c.index << " of " << c.count;
        EXPECT_EQ(point.z, 0.0);
    }
}

TEST_F(VisualGraphicsTest, GLErrorIsDescribedOnceAndLeavesTheBufferAloneWithoutOne) {
    glEnable(0x1234); // not a capability
    char buffer[128] = "untouched";
    ASSERT_TRUE(graphics()->getGLError(buffer, sizeof(buffer)));
    EXPECT_STRNE(buffer, "untouched");
    EXPECT_GT(std::strlen(buffer), 0u);
    // The first query consumed the error, since glGetError clears the flag it returns. With the
    // marker text restored, the second query must report nothing and write nothing.
    std::strcpy(buffer, "untouched");
    EXPECT_FALSE(graphics()->getGLError(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(VisualGraphicsTest, ScalingAnImageResamplesItAndRefusesBadInput) {
    // Four equal pixels, so whatever filter the scaling uses, each result pixel must have the same
    // colour.
    const uint8_t source[2 * 2 * 4] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40};
    uint8_t scaled[4 * 4 * 4] = {};
    ASSERT_TRUE(
        graphics()->scaleImage(GL_RGBA, 2, 2, GL_UNSIGNED_BYTE, source, 4, 4, GL_UNSIGNED_BYTE, scaled));
    for (size_t offset = 0; offset < sizeof(scaled); offset += 4) {
        EXPECT_EQ(scaled[offset], 10);
        EXPECT_EQ(scaled[offset + 3], 40);
    }
    // Made after the successful scaling, so the single message expected below belongs to the
    // refused call.
    LogCapture capture;
    EXPECT_FALSE(
        graphics()->scaleImage(GL_RGBA, -1, 2, GL_UNSIGNED_BYTE, source, 4, 4, GL_UNSIGNED_BYTE, scaled));
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(capture.texts()[0].rfind("Err: gluScaleImage: ", 0), 0u);
    }
}

TEST_F(VisualGraphicsTest, ImageCodecsStartOncePerActivation) {
    LogCapture capture;
    // The second start and the second stop find nothing left to do, and must pass without an error
    // in the log.
    graphics()->initGdiplus();
    graphics()->initGdiplus();
    graphics()->terminateGdiplus();
    graphics()->terminateGdiplus();
    EXPECT_TRUE(capture.texts().empty());
}
