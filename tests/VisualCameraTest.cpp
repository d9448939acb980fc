/*
 * Checks that a camera derives its projection from the shape of the current canvas and loads it
 * into OpenGL. The headless fixture resizes a canvas, a camera is built and takes over that shape,
 * and its edges are compared with worked values. The shorter side spans -1 to 1 and the longer one
 * is stretched by the aspect ratio. Canvas and matrices are shared state, so a resize has to come
 * before the camera is built or its projection is applied again.
 */
#include "VisualCamera.h"

#include "HeadlessGraphicsFixture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

using Vavavo::ViewportShape;
using Vavavo::VisualCamera;

namespace {

class VisualCameraTest : public HeadlessGraphicsFixture {};

struct CameraCase {
    uint32_t width;
    uint32_t height;
    double perspectiveNear; // 0: orthographic
    int32_t orientation;
    double aspectRatio;
    double left, right, bottom, top, nearPos, farPos;
};

constexpr double kFourThirds = 4.0 / 3.0;

} // namespace

// The aspect ratio is the longer side over the shorter, so 640 x 480 and 480 x 640 both give 4/3
// and only the orientation tells them apart. In perspective the far plane lies behind the near one
// by the extent of the longer side: 0.5 + 2 * 4/3, or 0.5 + 2 for a square.
TEST_F(VisualCameraTest, ViewportShapeFixesTheEdgesOfEveryProjection) {
    const CameraCase cases[] = {
        {640, 480, 0.0, Vavavo::kLandscape, kFourThirds, -kFourThirds, kFourThirds, -1, 1, 0, 10},
        {480, 640, 0.0, Vavavo::kPortrait, kFourThirds, -1, 1, -kFourThirds, kFourThirds, 0, 10},
        {480, 480, 0.0, Vavavo::kSquare, 1.0, -1, 1, -1, 1, 0, 10},
        {480, 480, 0.5, Vavavo::kSquare, 1.0, -1, 1, -1, 1, 0.5, 2.5},
        {640, 480, 0.5, Vavavo::kLandscape, kFourThirds, -kFourThirds, kFourThirds, -1, 1, 0.5,
         2 * kFourThirds + 0.5},
        {480, 640, 0.5, Vavavo::kPortrait, kFourThirds, -1, 1, -kFourThirds, kFourThirds, 0.5,
         2 * kFourThirds + 0.5},
        // An empty canvas: a unit square rather than an endless aspect ratio.
        {0, 0, 0.0, Vavavo::kSquare, 1.0, -1, 1, -1, 1, 0, 10},
        {0, 480, 0.0, Vavavo::kSquare, 1.0, -1, 1, -1, 1, 0, 10},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " near " << c.perspectiveNear);
        resizeCanvas(c.width, c.height);
        const ViewportShape shape = graphics()->getViewportShape();
        EXPECT_EQ(shape.orientation, c.orientation);
        EXPECT_NEAR(shape.aspectRatio, c.aspectRatio, 1e-12);

        // Construction alone sets up the orthographic projection, which is why the cases with near
        // 0 need no further call.
        VisualCamera camera;
        if (c.perspectiveNear > 0.0) {
            camera.setPerspectiveProjection(c.perspectiveNear);
        }
        EXPECT_NEAR(camera.getLeftCoord(), c.left, 1e-12);
        EXPECT_NEAR(camera.getRightCoord(), c.right, 1e-12);
        EXPECT_NEAR(camera.getBottomCoord(), c.bottom, 1e-12);
        EXPECT_NEAR(camera.getTopCoord(), c.top, 1e-12);
        EXPECT_NEAR(camera.getNearPos(), c.nearPos, 1e-12);
        EXPECT_NEAR(camera.getFarPos(), c.farPos, 1e-12);
        EXPECT_NEAR(camera.getSize().width, c.right - c.left, 1e-12);
        EXPECT_NEAR(camera.getSize().height, c.top - c.bottom, 1e-12);
        EXPECT_NEAR(camera.getSize().depth, c.farPos - c.nearPos, 1e-12);

        // The projection went to the graphics library, which is left with the model-view matrix.
        GLdouble projection[16] = {};
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        // Element 0 scales x. At 640 x 480 the width is 8/3, so it is 2 / (8/3) = 0.75
        // orthographic and 2 * 0.5 / (8/3) = 0.375 in perspective.
        const double expectedScaleX =
            c.perspectiveNear > 0.0 ? 2.0 * c.nearPos / (c.right - c.left) : 2.0 / (c.right - c.left);
        EXPECT_NEAR(projection[0], expectedScaleX, 1e-6);
        GLint matrixMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
    }
}

TEST_F(VisualCameraTest, ApplyingAgainFollowsTheCanvasAndKeepsTheMode) {
    resizeCanvas(640, 480);
    VisualCamera camera;
    camera.setPerspectiveProjection(0.5);
    resizeCanvas(480, 640);
    // Top stays 1 from the landscape canvas, as the camera keeps its edges when the canvas
    // changes.
    EXPECT_NEAR(camera.getTopCoord(), 1.0, 1e-12); // unchanged until applied
    camera.applyProjection();
    EXPECT_EQ(camera.getProjectionMode(), Vavavo::kPerspective);
    EXPECT_NEAR(camera.getTopCoord(), kFourThirds, 1e-12);
    EXPECT_NEAR(camera.getNearPos(), 0.5, 1e-12);
    EXPECT_NEAR(camera.getFarPos(), 2 * kFourThirds + 0.5, 1e-12);
}

TEST_F(VisualCameraTest, CreatedCameraIsOrthographic) {
    resizeCanvas(480, 480);
    const auto camera = VisualCamera::createCamera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->getProjectionMode(), Vavavo::kOrthographic);
    EXPECT_NEAR(camera->getCoordDepth(), 10.0, 1e-12);
}
