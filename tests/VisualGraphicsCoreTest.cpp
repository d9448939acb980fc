/*
 * Drives the graphics core through its life: choose a canvas or window, set up the context, draw,
 * present, resize and clean up. Most tests use a headless canvas record owned by the fixture;
 * presenting a frame calls the fixture's frame procedure, which stores the pixels for the checks
 * that follow. Further tests use real windows on X11 and Windows. The core is one shared instance,
 * so it is disposed of before and after each test, and failures are read from return values and
 * captured log lines.
 */
#include "VisualGraphicsCore.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

using Vavavo::PixelSize;
using Vavavo::VisualGraphicsCore;

namespace {

// The core on a headless canvas; counts and keeps the frames it presents.
class VisualGraphicsCoreTest : public ::testing::Test {
protected:
    // The core compares structSize with the record size it knows and refuses the canvas if they
    // differ. The frame procedure is static, so the cookie is what leads it back to this fixture.
    void SetUp() override {
        VisualGraphicsCore::dispose();
        canvas.structSize = sizeof(VisualHeadlessCanvas);
        canvas.width = 64;
        canvas.height = 48;
        canvas.frameProc = &VisualGraphicsCoreTest::capture;
        canvas.cookie = this;
    }
    void TearDown() override { VisualGraphicsCore::dispose(); }

    static VisualGraphicsCore* core() { return VisualGraphicsCore::getInstance(); }

    // The canvas has to be set first, because setupContext fails at step 1 while the core has
    // neither a canvas nor a window.
    void startHeadless() {
        core()->setHeadlessCanvas(&canvas);
        ASSERT_TRUE(core()->setupContext());
    }

    // Alpha is cleared to 1 because frameIsUniform expects 255 in the fourth byte of a pixel.
    static void clearTo(float red, float green, float blue) {
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Compares exactly, without tolerance, which works because the tests clear to channel values
    // of 0 and 1 that become 0 and 255. With no pixels the answer is false, so a frame that was
    // not delivered cannot pass as uniform.
    bool frameIsUniform(uint8_t red, uint8_t green, uint8_t blue) const {
        for (size_t offset = 0; offset < pixels.size(); offset += 4) {
            if (pixels[offset] != red || pixels[offset + 1] != green || pixels[offset + 2] != blue ||
                pixels[offset + 3] != 255) {
                return false;
            }
        }
        return !pixels.empty();
    }

    // A text shorter than the prefix compares as different and gives false.
    static bool startsWith(const std::string& text, const std::string& prefix) {
        return text.compare(0, prefix.size(), prefix) == 0;
    }

    VisualHeadlessCanvas canvas = {};
    std::vector<uint8_t> pixels;
    // Kept to compare which buffer a frame came in, not to be read through later; pixels holds the
    // copy of the latest frame.
    std::vector<const uint8_t*> addresses;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;

private:
    // Copies the frame at once, since the core hands out the same buffer again for the next frame
    // of that size. A 64 x 48 frame is 64 * 48 * 4 = 12288 bytes; an empty one leaves pixels empty
    // but still adds its address.
    static void capture(void* cookie, const uint8_t* data, uint32_t width, uint32_t height) {
        auto* self = static_cast<VisualGraphicsCoreTest*>(cookie);
        self->pixels.assign(data, data + static_cast<size_t>(width) * height * 4);
        self->addresses.push_back(data);
        self->frameWidth = width;
        self->frameHeight = height;
    }
};

} // namespace

TEST_F(VisualGraphicsCoreTest, HeadlessCanvasIsMeasuredFromTheCanvasRecord) {
    // No context is set up here: the size is known as soon as the canvas is set.
    core()->setHeadlessCanvas(&canvas);
    EXPECT_TRUE(core()->isHeadless());
    EXPECT_EQ(core()->getWindow(), nullptr);
    EXPECT_EQ(core()->getCanvasSize().width, 64u);
    EXPECT_EQ(core()->getCanvasSize().height, 48u);
}

TEST_F(VisualGraphicsCoreTest, PresentedFrameReachesTheFrameProcedureWithTheCanvasPixels) {
    startHeadless();
    clearTo(1.0f, 0.0f, 0.0f);
    core()->swapBuffers();
    // The frame is checked straight after swapBuffers, so the procedure has to be called before
    // that returns.
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(frameWidth, 64u);
    EXPECT_EQ(frameHeight, 48u);
    EXPECT_TRUE(frameIsUniform(255, 0, 0));
}

TEST_F(VisualGraphicsCoreTest, FramesOfOneSizeReuseOneBuffer) {
    startHeadless();
    for (int frame = 0; frame < 3; ++frame) {
        clearTo(0.0f, 0.0f, 1.0f);
        core()->swapBuffers();
    }
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[0], addresses[1]);
    EXPECT_EQ(addresses[1], addresses[2]);
}

TEST_F(VisualGraphicsCoreTest, ResizedCanvasDeliversFramesOfTheNewSize) {
    startHeadless();
    // Changes the record the core was given by pointer. updateCanvasSize reads it again, so the
    // record has to live as long as the core uses it.
    canvas.width = 100;
    canvas.height = 30;
    core()->updateCanvasSize();
    EXPECT_EQ(core()->getCanvasSize().width, 100u);
    EXPECT_EQ(core()->getCanvasSize().height, 30u);
    // Makes the context current again before drawing to the resized canvas; 0 is success.
    ASSERT_EQ(core()->setCurrentContext(), 0);
    clearTo(0.0f, 1.0f, 0.0f);
    core()->swapBuffers();
    EXPECT_EQ(frameWidth, 100u);
    EXPECT_EQ(frameHeight, 30u);
    // The whole new area, up to the far corner, belongs to the drawable.
    EXPECT_TRUE(frameIsUniform(0, 255, 0));
}

TEST_F(VisualGraphicsCoreTest, EmptyCanvasDeliversAnEmptyFrameWithAValidPointer) {
    // Set before the setup, which therefore has to succeed for a canvas of 0 x 0 as well.
    canvas.width = 0;
    canvas.height = 0;
    startHeadless();
    core()->swapBuffers();
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_NE(addresses[0], nullptr);
    EXPECT_EQ(frameWidth, 0u);
    EXPECT_EQ(frameHeight, 0u);
}

TEST_F(VisualGraphicsCoreTest, CleanupTwiceDoesNothingTheSecondTime) {
    startHeadless();
    core()->cleanup();
    {
        // The capture starts after the first cleanup, so that its lines are those of the second
        // alone.
        LogCapture capture;
        core()->cleanup();
        EXPECT_TRUE(capture.texts().empty());
    }
    // The measured size outlives the cleanup, while the context does not and can no longer be made
    // current.
    EXPECT_EQ(core()->getCanvasSize().width, 64u);
    EXPECT_EQ(core()->setCurrentContext(), 1);
    // The next activation sets the context up again.
    core()->setHeadlessCanvas(&canvas);
    EXPECT_TRUE(core()->setupContext());
    EXPECT_EQ(core()->setCurrentContext(), 0);
}

TEST_F(VisualGraphicsCoreTest, SetupWithoutACanvasFailsAtTheFirstStepAndSaysSo) {
    LogCapture capture;
    EXPECT_FALSE(core()->setupContext());
    if (!LogCapture::isAvailable()) {
        return;
    }
    const std::vector<std::string> lines = capture.texts();
    // The failing step writes its own line first, then setupContext adds one with the step's
    // number.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], "err: setupWGL1 failed with error ")) << lines[0];
    EXPECT_EQ(lines[1], "error 1 on setupWGL in file: ..\\..\\source\\VisualGraphicsCore (line: 130) "
                        "[Vavavo::VisualGraphicsCore::setupContext])");
}

TEST_F(VisualGraphicsCoreTest, SetupStepsReportTheNumberOfTheFailingStep) {
    EXPECT_EQ(core()->setupWGL(), 1);
    // The same instance recovers: once a canvas is set, the step that failed gives 0.
    core()->setHeadlessCanvas(&canvas);
    EXPECT_EQ(core()->setupWGL(), 0);
}

TEST_F(VisualGraphicsCoreTest, MakingAMissingContextCurrentFailsAndIsReported) {
    LogCapture capture;
    EXPECT_EQ(core()->setCurrentContext(), 1);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_TRUE(startsWith(capture.texts()[0], "setCurrentContext failed with error "));
    }
}

TEST_F(VisualGraphicsCoreTest, HeadlessCanvasOfAnUnknownSizeIsRefused) {
    // A size that does not match the record. The core then takes nothing from it, so the width
    // stays 0 although the record says 64.
    canvas.structSize = 8;
    LogCapture capture;
    core()->setHeadlessCanvas(&canvas);
    EXPECT_FALSE(core()->isHeadless());
    EXPECT_EQ(core()->getCanvasSize().width, 0u);
    EXPECT_FALSE(core()->setupContext());
    if (LogCapture::isAvailable()) {
        ASSERT_FALSE(capture.texts().empty());
        EXPECT_TRUE(startsWith(capture.texts()[0], "Err: headless canvas missing or of unknown size 8"));
    }
}

TEST_F(VisualGraphicsCoreTest, DeviceContextFallsBackToTheScreenWithoutAWindow) {
    void* deviceContext = core()->getDeviceContext();
#if defined(_WIN32)
    EXPECT_NE(deviceContext, nullptr);
#else
    EXPECT_EQ(deviceContext, nullptr); // Text measuring on Linux needs none.
#endif
    // What getDeviceContext returned goes back as it is, so on Linux the release has to accept
    // null.
    core()->releaseDeviceContext(deviceContext);
}

#if defined(__linux__)

namespace {

// One connection for the whole program: the server resets when its last client leaves and refuses
// connections meanwhile.
Display* testDisplay() {
    // Opened on the first call and left open. If that fails, later calls return null as well
    // without trying again.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// A window of the test's own on the X server named by $DISPLAY, mapped and shown.
class X11Window {
public:
    // Returns when the server has reported the window as mapped. Without a display no window is
    // made, and the caller finds out through isOpen.
    X11Window(int width, int height) : display(testDisplay()) {
        if (display == nullptr) {
            return;
        }
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0);
        // Has to come before XMapWindow: a MapNotify sent before the selection would be missed,
        // and the loop below would wait for it without end.
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != MapNotify);
    }
    // XSync waits until the server has handled the destruction, so the id is already invalid when
    // the destructor returns. The test of the vanished window depends on that.
    ~X11Window() {
        if (display != nullptr) {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
    }
    // The destructor destroys the window, so a copy would destroy it a second time.
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool isOpen() const { return display != nullptr; }
    // An X window is a number, not an address; it travels in the pointer's bits and must not be
    // dereferenced.
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    void resize(int width, int height) {
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // Waits for the server, so that a measurement made right after the call meets the new
        // size.
        XSync(display, False);
    }
    // Fetches a 1 x 1 image and frees it. A failed fetch gives 0, the same as the black
    // background, so it cannot pass for the green the test draws.
    unsigned long pixelAt(int x, int y) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long value = image ? XGetPixel(image, 0, 0) : 0;
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return value;
    }

    Display* display;
    Window window = 0;
};

} // namespace

TEST_F(VisualGraphicsCoreTest, X11WindowIsDrawnAndPresented) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X server";
    }
    X11Window window(200, 100);
    ASSERT_TRUE(window.isOpen());
    core()->setWindow(window.handle());
    EXPECT_FALSE(core()->isHeadless());
    EXPECT_EQ(core()->getWindow(), window.handle());
    EXPECT_NE(core()->getNativeDisplay(), nullptr);
    EXPECT_EQ(core()->getCanvasSize().width, 200u);
    EXPECT_EQ(core()->getCanvasSize().height, 100u);
    ASSERT_TRUE(core()->setupContext());
    clearTo(0.0f, 1.0f, 0.0f);
    core()->swapBuffers();
    // The pixels are read through the test's own display, so the requests on the core's display
    // have to be finished first.
    XSync(static_cast<Display*>(core()->getNativeDisplay()), False);
    EXPECT_EQ(window.pixelAt(10, 10), 0x00ff00ul);
    // The last column and row of 200 x 100, to show that the drawing reaches the far corner.
    EXPECT_EQ(window.pixelAt(199, 99), 0x00ff00ul);

    window.resize(300, 150);
    core()->updateCanvasSize();
    EXPECT_EQ(core()->getCanvasSize().width, 300u);
    EXPECT_EQ(core()->getCanvasSize().height, 150u);

    core()->cleanup();
    EXPECT_EQ(core()->getNativeDisplay(), nullptr);
    // cleanup gives up the display but keeps the window handle.
    EXPECT_EQ(core()->getWindow(), window.handle());
}

TEST_F(VisualGraphicsCoreTest, VanishedX11WindowFailsTheSetupWithoutEndingTheProcess) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X server";
    }
    void* vanished = nullptr;
    {
        // The block ends the window's life and leaves its id behind. Xlib's default error handler
        // would end the process on a request for such an id, so the core has to deal with the
        // error itself.
        X11Window window(50, 50);
        ASSERT_TRUE(window.isOpen());
        vanished = window.handle();
    }
    LogCapture capture;
    core()->setWindow(vanished);
    EXPECT_EQ(core()->getCanvasSize().width, 0u);
    EXPECT_FALSE(core()->setupContext());
    core()->cleanup();
    if (LogCapture::isAvailable()) {
        const std::vector<std::string> lines = capture.texts();
        ASSERT_FALSE(lines.empty());
        // The first line comes from measuring the window, the last from the setup, which gets to
        // step 2 here and not just to step 1 as without a canvas. The lines are read after
        // cleanup, so cleanup must not add one behind it.
        EXPECT_TRUE(startsWith(lines[0], "Err: no attributes of window")) << lines[0];
        EXPECT_TRUE(startsWith(lines.back(), "error 2 on setupWGL")) << lines.back();
    }
}

#endif // __linux__

#if defined(_WIN32)

TEST_F(VisualGraphicsCoreTest, WindowIsMeasuredAndDrawn) {
    // A popup without border or caption has a client area as large as the window, so 200 x 100 is
    // also the size the core should measure.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    core()->setWindow(window);
    EXPECT_EQ(core()->getWindow(), window);
    EXPECT_EQ(core()->getCanvasSize().width, 200u);
    EXPECT_EQ(core()->getCanvasSize().height, 100u);
    void* deviceContext = core()->getDeviceContext();
    EXPECT_NE(deviceContext, nullptr);
    core()->releaseDeviceContext(deviceContext);
    ASSERT_TRUE(core()->setupContext());
    clearTo(0.0f, 1.0f, 0.0f);
    uint8_t rgba[4] = {0, 0, 0, 0};
    // Read before swapBuffers, because the back buffer's content is undefined after a swap. OpenGL
    // counts rows from the bottom, so this is the top right pixel.
    glReadPixels(199, 99, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[2], 0);
    core()->swapBuffers();
    core()->cleanup();
    // The core keeps the handle after cleanup and the window still exists; the test made it and
    // destroys it.
    EXPECT_EQ(core()->getWindow(), window);
    DestroyWindow(window);
}

#endif // _WIN32
