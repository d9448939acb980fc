/*
 * Wraps OpenGL and GLU calls behind one object created on first use: frame control, viewport and
 * projection, textures, vertex chains, meshes and NURBS surfaces. Window and context work goes to
 * VisualGraphicsCore, which is fetched for each call and may be null. A frame runs from
 * setCurrentContext, which decides whether its fragments are discarded, through the drawing calls
 * to finishFrame, which swaps the buffers unless the frame is unseen and ends the discarding. The
 * state switches act on the current context and outlast the call, so the order of calls matters.
 */
#include "VisualGraphics.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualCamera.h"
#include "VisualGraphicsCore.h"
#include "VisualImageCodecs.h"
#include "VisualNurbs.h"
#include "VisualPreferences.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Vavavo {

namespace {

// GL_RASTERIZER_DISCARD (OpenGL 3.0), which the 1.1 headers of some systems lack.
constexpr GLenum kRasterizerDiscard = 0x8C89;

// Reads the leading number of the version string: "4.6.0" gives 4 and passes, "2.1" gives 2 and
// does not. The string is null without a current context, which counts as not supported.
bool hasRasterizerDiscard() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version != nullptr && std::atoi(version) >= 3;
}

VisualGraphics* theVisualGraphics = nullptr;

// OpenGL 1.2's BGRA, which the Windows headers name only as an extension.
constexpr GLenum kBGRAFormat = 0x80E1;
// GL 1.2: sampling at a texture's edge repeats its edge texel instead of the transparent border.
// (The Windows headers stop at GL 1.1.)
constexpr GLint kClampToEdge = 0x812F;

constexpr double kPi = 3.14159265358979323846;

// The NURBS error callback's calling convention is the one the platform's glu.h declares for
// callbacks: CALLBACK (stdcall on i686) in MinGW's header, GLAPIENTRY in Mesa's.
#if defined(_WIN32)
#define VAVAVO_GLU_CALLBACK CALLBACK
using GLUCallbackPointer = void(CALLBACK*)();
#else
#define VAVAVO_GLU_CALLBACK GLAPIENTRY
using GLUCallbackPointer = _GLUfuncptr;
#endif

/// The first error a NURBS renderer reported since the surface began; GLU's callback has no user data.
GLenum nurbsErrorCode = 0;

// Keeps the first error and ignores later ones, which are often consequences of it. The calling
// convention must match what GLU expects, or the stack is damaged on platforms where the two
// differ.
void VAVAVO_GLU_CALLBACK nurbsErrorCallback(GLenum error) {
    if (nurbsErrorCode == 0) {
        nurbsErrorCode = error;
    }
}

GLUnurbs* toRenderer(void* renderer) {
    return static_cast<GLUnurbs*>(renderer);
}

/// Truncates toward zero into 0 ... 65535; NaN gives 0.
uint16_t toPixelPosition(double pixels) {
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    // Together with the upper check it keeps the cast in range; casting a double that does not fit
    // into 16 bits is undefined.
    if (!(pixels > 0.0)) {
        return 0;
    }
    if (pixels >= 65535.0) {
        return 65535;
    }
    return static_cast<uint16_t>(pixels);
}

} // namespace

// The background colour is read from the preferences once, here; clearCanvas uses the stored copy,
// so a preference changed later has no effect through this constructor until the object is created
// again.
VisualGraphics::VisualGraphics() {
    const double red = VisualPreferences::getValue(kCanvasBackgroundColorRed);
    const double green = VisualPreferences::getValue(kCanvasBackgroundColorGreen);
    const double blue = VisualPreferences::getValue(kCanvasBackgroundColorBlue);
    const double alpha = VisualPreferences::getValue(kCanvasBackgroundColorAlpha);
    backgroundColor = RGBAColor(red, green, blue, alpha);
}

VisualGraphics::~VisualGraphics() {
    nurbsObjects.clear();
}

// Returns null only when memory is short; the failure is logged and the next call tries again. The
// check and the creation are not guarded by a lock, so first use must not happen on two threads at
// once.
VisualGraphics* VisualGraphics::getInstance() {
    if (theVisualGraphics == nullptr) {
        theVisualGraphics = new (std::nothrow) VisualGraphics;
        if (theVisualGraphics == nullptr) {
            VisualErrorHandling::writeLog("ERR: init VisualGraphics failed");
        }
    }
    return theVisualGraphics;
}

// The core goes first, then this object with its NURBS surfaces. Pointers obtained earlier from
// getInstance dangle afterwards, while a new call to getInstance builds a fresh object.
void VisualGraphics::dispose() {
    VisualGraphicsCore::dispose();
    delete theVisualGraphics;
    theVisualGraphics = nullptr;
}

// Canvas and context.

void VisualGraphics::setCanvasWindow(void* windowHandle) {
    if (VisualGraphicsCore* core = VisualGraphicsCore::getInstance()) {
        core->setWindow(windowHandle);
    }
    // The size is refreshed after the window is set, so that getCanvasSize, the viewport and the
    // pixel conversions describe the new canvas and not the previous one.
    updateCanvasSize();
}

void VisualGraphics::setCanvasHeadless(VisualHeadlessCanvas* canvas) {
    if (VisualGraphicsCore* core = VisualGraphicsCore::getInstance()) {
        core->setHeadlessCanvas(canvas);
    }
    updateCanvasSize();
}

void* VisualGraphics::getCanvasWindow() const {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    return core ? core->getWindow() : nullptr;
}

void VisualGraphics::updateCanvasSize() {
    if (VisualGraphicsCore* core = VisualGraphicsCore::getInstance()) {
        core->updateCanvasSize();
    }
}

bool VisualGraphics::setupContext() {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    return core != nullptr && core->setupContext();
}

void VisualGraphics::cleanupContext() {
    if (VisualGraphicsCore* core = VisualGraphicsCore::getInstance()) {
        core->cleanup();
    }
}

// Makes the context current and prepares the discarding of fragments for this frame. 0 means
// success; 1 is returned when there is no core, otherwise the core's own result is passed on.
// finishFrame is the counterpart that ends the discarding.
uint8_t VisualGraphics::setCurrentContext() {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    if (core == nullptr) {
        return 1;
    }
    const uint8_t result = core->setCurrentContext();
    // A frame drawn again later in the same message: vertices and state still go through, but no
    // fragment is made (clears included), which is most of a software renderer's work. Where the
    // library lacks the switch (OpenGL before 3.0) the frame is drawn and merely not handed over.
    const bool discard = result == 0 && drawsUnseenFrame() && hasRasterizerDiscard();
    // The switch is touched only when it has to change. rasterizerDiscarded mirrors the state in
    // the library, so both must be updated together, here and in finishFrame.
    if (discard != rasterizerDiscarded) {
        if (discard) {
            glEnable(kRasterizerDiscard);
        } else {
            glDisable(kRasterizerDiscard);
        }
        rasterizerDiscarded = discard;
    }
    return result;
}

// True when the coming frame will not be handed over. A frame not marked as redrawn is always
// seen; a redrawn one is unseen in a window, and on a headless canvas only if that canvas has the
// last-frame option set.
bool VisualGraphics::drawsUnseenFrame() const {
    if (!nextFrameRedrawn) {
        return false;
    }
    const VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    if (core == nullptr) {
        return false;
    }
    // A window shows only the frame its message ends with, whoever the host; a headless host may
    // want every pass's frame handed over.
    const VisualHeadlessCanvas* canvas = core->getHeadlessCanvas();
    return canvas == nullptr || (canvas->options & kVisualHeadlessLastFrameOption) != 0;
}

// Swaps the buffers only for a frame that is seen. The discarding ends here in either case, since
// it would otherwise swallow the clears and drawing of whatever uses the context next.
void VisualGraphics::finishFrame() {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    if (core != nullptr && !drawsUnseenFrame()) {
        core->swapBuffers();
    }
    if (rasterizerDiscarded) {
        glDisable(kRasterizerDiscard);
        rasterizerDiscarded = false;
    }
}

void VisualGraphics::initGdiplus() {
    // Started once per activation; a second start would leak the first token.
    if (gdiplusStarted) {
        return;
    }
    // The flag takes the result of the start, so after a failure a later call tries again, and
    // terminateGdiplus stops only what was really started. The token is needed for that stop.
    gdiplusStarted = VisualImageCodecs::start(gdiplusToken);
    if (!gdiplusStarted) {
        VisualErrorHandling::writeLogFormat("Err: GdiplusStartup failed in file: %s (line: %d) [%s])",
                                            "..\\..\\source\\VisualGraphics", 196,
                                            "Vavavo::VisualGraphics::initGdiplus");
    }
}

void VisualGraphics::terminateGdiplus() {
    if (!gdiplusStarted) {
        return;
    }
    VisualImageCodecs::stop(gdiplusToken);
    gdiplusStarted = false;
    gdiplusToken = 0;
}

// Canvas, viewport and projection.

PixelSize VisualGraphics::getCanvasSize() const {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    return core ? core->getCanvasSize() : PixelSize();
}

uint32_t VisualGraphics::getCanvasPixelWidth() const {
    return getCanvasSize().width;
}

uint32_t VisualGraphics::getCanvasPixelHeight() const {
    return getCanvasSize().height;
}

// Cameras derive their edges from the viewport and not from the canvas, so this has to run before
// a projection is applied if the projection is to fit a canvas that changed its size.
void VisualGraphics::setViewportToCanvas() {
    const PixelSize canvas = getCanvasSize();
    glViewport(0, 0, static_cast<GLsizei>(canvas.width), static_cast<GLsizei>(canvas.height));
}

PixelRect VisualGraphics::getViewportRect() const {
    // Without a current context the query writes nothing: the rectangle then stays empty.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    PixelRect rect;
    rect.left = static_cast<uint32_t>(viewport[0]);
    rect.bottom = static_cast<uint32_t>(viewport[1]);
    rect.width = static_cast<uint32_t>(viewport[2]);
    rect.height = static_cast<uint32_t>(viewport[3]);
    return rect;
}

// The aspect ratio is the longer side divided by the shorter one, so it is never below 1.0, and
// the orientation tells which side is longer. 1920 x 1080 gives landscape with 1.778; 1080 x 1920
// gives portrait with the same ratio.
ViewportShape VisualGraphics::getViewportShape() const {
    const PixelRect viewport = getViewportRect();
    ViewportShape shape;
    if (viewport.width == 0 || viewport.height == 0) {
        // No aspect ratio without both sides: a unit square keeps every camera finite.
        shape.orientation = kSquare;
        shape.aspectRatio = 1.0;
    } else if (viewport.height > viewport.width) {
        shape.orientation = kPortrait;
        shape.aspectRatio = static_cast<double>(viewport.height) / static_cast<double>(viewport.width);
    } else if (viewport.width > viewport.height) {
        shape.orientation = kLandscape;
        shape.aspectRatio = static_cast<double>(viewport.width) / static_cast<double>(viewport.height);
    } else {
        shape.orientation = kSquare;
        shape.aspectRatio = 1.0;
    }
    return shape;
}

void VisualGraphics::setOrthographicProjection(double left, double right, double bottom, double top,
                                               double nearPos, double farPos, double scale) {
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies onto the current matrix, so without the identity each call would pile up
    // on the projection before it. The model-view mode is selected again at the end because
    // translateMatrix and rotateMatrix act on whichever matrix is selected.
    glLoadIdentity();
    glOrtho(left * scale, right * scale, bottom * scale, top * scale, nearPos, farPos);
    glMatrixMode(GL_MODELVIEW);
}

// Works like the orthographic variant, but the edges are those of the visible area at the near
// plane. nearPos and farPos must both be greater than zero: glFrustum refuses other values with an
// error, and the projection then stays the identity loaded before it.
void VisualGraphics::setPerspectiveProjection(double left, double right, double bottom, double top,
                                              double nearPos, double farPos, double scale) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(left * scale, right * scale, bottom * scale, top * scale, nearPos, farPos);
    glMatrixMode(GL_MODELVIEW);
}

// Also leaves the model-view matrix selected, which translateMatrix and rotateMatrix rely on. The
// translation by zero does not alter the identity.
void VisualGraphics::resetModelViewMatrix() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.0, 0.0, 0.0);
}

void VisualGraphics::translateMatrix(double x, double y, double z) {
    glTranslated(x, y, z);
}

// Multiplies onto the selected matrix, as translateMatrix does, so the call made last affects the
// vertices first. Translating and then rotating turns an object about its own origin and moves it
// afterwards; the reverse order swings it around the stage's origin.
void VisualGraphics::rotateMatrix(double angleInDegrees, double x, double y, double z) {
    glRotated(angleInDegrees, x, y, z);
}

// Note the order of the arguments: size first, then the lower left corner, all in pixels counted
// from the bottom left of the canvas. The test also limits clearCanvas to the rectangle until
// disableScissor is called.
void VisualGraphics::enableScissor(uint32_t width, uint32_t height, uint32_t left, uint32_t bottom) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(left), static_cast<GLint>(bottom), static_cast<GLsizei>(width),
              static_cast<GLsizei>(height));
}

void VisualGraphics::disableScissor() {
    glDisable(GL_SCISSOR_TEST);
}

// Clears colour and depth together; a depth buffer left from the previous frame would hide new
// fragments while the depth test is on. An enabled scissor rectangle restricts both.
void VisualGraphics::clearCanvas() {
    glClearColor(
        static_cast<GLclampf>(backgroundColor.effectiveR), static_cast<GLclampf>(backgroundColor.effectiveG),
        static_cast<GLclampf>(backgroundColor.effectiveB), static_cast<GLclampf>(backgroundColor.effectiveA));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// State switches.

void VisualGraphics::enableDepthTest() {
    glEnable(GL_DEPTH_TEST);
}

void VisualGraphics::disableDepthTest() {
    glDisable(GL_DEPTH_TEST);
}

void VisualGraphics::enableCullFace() {
    glEnable(GL_CULL_FACE);
}

void VisualGraphics::disableCullFace() {
    glDisable(GL_CULL_FACE);
}

// Only chooses which faces are dropped; nothing is culled until enableCullFace is called. The
// choice stays until cullBackFaces changes it.
void VisualGraphics::cullFrontFaces() {
    glCullFace(GL_FRONT);
}

void VisualGraphics::cullBackFaces() {
    glCullFace(GL_BACK);
}

// Row length 0 means that rows follow each other at the width of the image, and alignment 4 suits
// words of 32 bits. The settings belong to the context, so they are set again before pixel
// transfers here instead of relying on what other code left behind.
void VisualGraphics::setPixelStorageParams() {
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Lighting.

void VisualGraphics::enableLighting() {
    glEnable(GL_LIGHTING);
}

void VisualGraphics::disableLighting() {
    glDisable(GL_LIGHTING);
}

void VisualGraphics::enableLight0() {
    glEnable(GL_LIGHT0);
}

void VisualGraphics::disableLight0() {
    glDisable(GL_LIGHT0);
}

// Lets the library compute normals for surfaces made by its evaluators, as NURBS surfaces are.
// drawSurfaceMesh passes normals of its own and does not depend on it.
void VisualGraphics::enableAutoNormals() {
    glEnable(GL_AUTO_NORMAL);
}

void VisualGraphics::disableAutoNormals() {
    glDisable(GL_AUTO_NORMAL);
}

// Brings normals back to unit length after the model-view transformation; a scaled matrix would
// otherwise make lit surfaces too bright or too dark.
void VisualGraphics::enableNormalize() {
    glEnable(GL_NORMALIZE);
}

void VisualGraphics::disableNormalize() {
    glDisable(GL_NORMALIZE);
}

void VisualGraphics::setLightModelAmbientColor(double red, double green, double blue, double alpha) {
    const GLfloat color[4] = {static_cast<GLfloat>(red), static_cast<GLfloat>(green),
                              static_cast<GLfloat>(blue), static_cast<GLfloat>(alpha)};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, color);
}

// Sets front faces only; back faces keep their material. It matters only while lighting is
// enabled.
void VisualGraphics::setFrontMaterialAmbientAndDiffuseColor(double red, double green, double blue,
                                                            double alpha) {
    const GLfloat color[4] = {static_cast<GLfloat>(red), static_cast<GLfloat>(green),
                              static_cast<GLfloat>(blue), static_cast<GLfloat>(alpha)};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, color);
}

// Textures.

uint32_t VisualGraphics::getNextFreeTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    texturesCreatedCount.fetch_add(1, std::memory_order_relaxed);
    return name;
}

std::atomic<uint64_t> VisualGraphics::texturesCreatedCount{0};
std::atomic<uint64_t> VisualGraphics::stringBitmapsRenderedCount{0};

// The counters are plain tallies that guard no other data, so relaxed atomic access is enough.
// They are read one after the other, so the pair need not describe a single moment if another
// thread is counting.
VisualGraphics::WorkCounters VisualGraphics::getWorkCounters() {
    WorkCounters counters;
    counters.texturesCreated = texturesCreatedCount.load(std::memory_order_relaxed);
    counters.stringBitmapsRendered = stringBitmapsRenderedCount.load(std::memory_order_relaxed);
    return counters;
}

// A null array or a count of 0 does nothing, and OpenGL silently skips names that are 0, so an
// array with unused entries may be passed as it is.
void VisualGraphics::deleteTextures(uint32_t count, const uint32_t* names) {
    if (count == 0 || names == nullptr) {
        return;
    }
    glDeleteTextures(static_cast<GLsizei>(count), names);
}

void VisualGraphics::enableTexture() {
    glEnable(GL_TEXTURE_2D);
}

void VisualGraphics::disableTexture() {
    glDisable(GL_TEXTURE_2D);
}

void VisualGraphics::bindTexture(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
}

// Returns the mode that was in force, so that the caller can hand it to setTextureEnvironmentMode
// afterwards and leave the texture unit as it was. If the query writes nothing, the result is
// GL_MODULATE.
uint32_t VisualGraphics::modulateTexture() {
    GLint previous = GL_MODULATE;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &previous);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return static_cast<uint32_t>(previous);
}

void VisualGraphics::setTextureEnvironmentMode(uint32_t mode) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
}

// Reads level 0 of the texture that is bound at the time. The buffer must hold the whole texture
// and not just the picture in it: a picture of 300 x 200 lies in a texture of 512 x 256, which
// takes 524288 bytes at four bytes a pixel.
void VisualGraphics::getTextureImage(uint32_t format, uint32_t type, void* buffer) {
    if (buffer == nullptr) {
        return;
    }
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, buffer);
}

// Uploads a picture into the lower corner of a texture whose sides are powers of two. Returns
// false, with a log line, for missing pixels or a texture that is too large, and leaves the
// texture untouched then. Null data is accepted if the width or the height is 0. On success the
// texture stays bound and texturing is switched off.
bool VisualGraphics::copyARGBBitmapDataToTexture(uint32_t name, uint32_t width, uint32_t height,
                                                 const uint32_t* data) {
    if (data == nullptr && width > 0 && height > 0) {
        VisualErrorHandling::writeLogFormat("Err: no pixels to upload in file: %s (line: %d) [%s])",
                                            "..\\..\\source\\VisualGraphics", 412,
                                            "Vavavo::VisualGraphics::copyARGBBitmapDataToTexture");
        return false;
    }
    // A picture of 300 x 200 gets a texture of 512 x 256, and a side of 0 gets 1. A side too long
    // for a 32-bit power of two comes back as 0 and is refused below.
    const uint32_t textureWidth = getPowerOfTwo(width);
    const uint32_t textureHeight = getPowerOfTwo(height);
    // Starts at 0 so that a query without a current context, which writes nothing, leads to the
    // refusal below.
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // A texture the library cannot take would be dropped without a word; say so and refuse instead.
    if (textureWidth == 0 || textureHeight == 0 || maxTextureSize <= 0 ||
        textureWidth > static_cast<uint32_t>(maxTextureSize) ||
        textureHeight > static_cast<uint32_t>(maxTextureSize)) {
        VisualErrorHandling::writeLogFormat("Err: texture for %u x %u pixels exceeds the largest texture "
                                            "size %d in file: %s (line: %d) [%s])",
                                            width, height, static_cast<int>(maxTextureSize),
                                            "..\\..\\source\\VisualGraphics", 418,
                                            "Vavavo::VisualGraphics::copyARGBBitmapDataToTexture");
        return false;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    // The environment mode belongs to the texture unit and not to this texture, so GL_REPLACE
    // stays in force after the return until other code sets another mode, as
    // drawTexturedVertexChain does for blend mode 0.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
    // The library's default for minification uses mipmaps. As only level 0 is supplied, the
    // texture would count as incomplete and would not be drawn without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    setPixelStorageParams();
    if (width == 0 || height == 0) {
        // No picture: a transparent texture (one texel for an empty image).
        const std::vector<uint32_t> transparent(static_cast<size_t>(textureWidth) * textureHeight, 0u);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(textureWidth),
                     static_cast<GLsizei>(textureHeight), 0, kBGRAFormat, GL_UNSIGNED_BYTE,
                     transparent.data());
        glDisable(GL_TEXTURE_2D);
        return true;
    }
    // The texture is defined without contents: only the picture and the one column and row next to it
    // are ever sampled (texture coordinates end at the picture's logical size), so filling the rest,
    // up to three times the picture for a large one, would be work for nothing.
    // Words 0xAARRGGBB lie in memory as B, G, R, A on the little-endian machines the plug-in runs on.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(textureWidth),
                 static_cast<GLsizei>(textureHeight), 0, kBGRAFormat, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                    kBGRAFormat, GL_UNSIGNED_BYTE, data);
    // The column and row next to the picture repeat its last ones, so that linear filtering at the
    // picture's edge blends the picture with itself.
    if (textureWidth > width) {
        // Gathers the last pixel of each row into one column. In a picture 300 wide it goes to x =
        // 300, directly right of the last picture column at 299. A width that is a power of two
        // leaves no room for it and skips this step.
        std::vector<uint32_t> column(height);
        for (uint32_t y = 0; y < height; ++y) {
            column[y] = data[static_cast<size_t>(y) * width + width - 1];
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(width), 0, 1, static_cast<GLsizei>(height),
                        kBGRAFormat, GL_UNSIGNED_BYTE, column.data());
    }
    if (textureHeight > height) {
        std::vector<uint32_t> row(data + static_cast<size_t>(height - 1) * width,
                                  data + static_cast<size_t>(height) * width);
        // With a free column as well, the row grows by one texel to cover the corner, where linear
        // filtering blends picture, column and row. For 300 x 200 the row at y = 200 is 301 texels
        // long.
        if (textureWidth > width) {
            row.push_back(row.back());
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(height), static_cast<GLsizei>(row.size()), 1,
                        kBGRAFormat, GL_UNSIGNED_BYTE, row.data());
    }
    glDisable(GL_TEXTURE_2D);
    return true;
}

// The smallest power of two that is not less than n: 0 and 1 give 1, 300 gives 512, 512 stays 512.
uint32_t VisualGraphics::getPowerOfTwo(uint32_t n) {
    // Above this limit no 32-bit power is large enough: the shift would run to 0 and the loop
    // would never end. 0 is therefore the sign for "does not fit" that callers must check.
    if (n > 0x80000000u) {
        return 0;
    }
    uint32_t power = 1;
    while (power < n) {
        power <<= 1;
    }
    return power;
}

// Copies a block out of a wider image into a tightly packed buffer. source points at the first
// pixel of the block, and sourceRowLength is the distance between rows in pixels: a block of 2 x 2
// with a row length of 5 takes words 0, 1, 5 and 6. The height cannot be checked here, so the
// caller must make sure that the source has enough rows.
std::unique_ptr<uint32_t[]> VisualGraphics::copyPixelSubRect(const uint32_t* source, uint32_t sourceRowLength,
                                                             uint32_t width, uint32_t height) {
    if (source == nullptr || width > sourceRowLength) {
        VisualErrorHandling::writeLogFormat(
            "Err: block of %u pixels per row does not fit rows of %u in file: %s (line: %d) [%s])", width,
            sourceRowLength, "..\\..\\source\\VisualGraphics", 470,
            "Vavavo::VisualGraphics::copyPixelSubRect");
        return nullptr;
    }
    const size_t pixelCount = static_cast<size_t>(width) * height;
    // An empty block still gets one word, so a null result means an error or a lack of memory and
    // never just an empty block.
    std::unique_ptr<uint32_t[]> block(new (std::nothrow) uint32_t[pixelCount > 0 ? pixelCount : 1]);
    if (!block) {
        return nullptr;
    }
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(block.get() + static_cast<size_t>(row) * width,
                    source + static_cast<size_t>(row) * sourceRowLength,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    return block;
}

// Drawing and images.

void VisualGraphics::drawTexturedVertexChain(uint32_t textureName, const VertexChain& chain, int blendMode) {
    if (blendMode == 0) {
        // Texture pixels are premultiplied by their alpha.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
    glBindTexture(GL_TEXTURE_2D, textureName);
    if (blendMode == 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glBegin(GL_POLYGON);
    for (const auto& vertex : chain) {
        // Colour and texture coordinates come before the position, because glVertex3d completes
        // the vertex with the values current at that moment. Under GL_MODULATE a white, opaque
        // vertex leaves the texture as it is, and smaller components dim it.
        glColor4d(vertex->color.effectiveR, vertex->color.effectiveG, vertex->color.effectiveB,
                  vertex->color.effectiveA);
        glTexCoord2d(vertex->s, vertex->t);
        glVertex3d(vertex->x, vertex->y, vertex->z);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    if (blendMode == 0) {
        glDisable(GL_BLEND);
    }
}

// mode is the OpenGL primitive the vertices are joined into. The blend function adds the source
// colour unweighted, so translucent vertex colours have to be multiplied by their alpha already.
// With noBlend the blending state is left as the caller set it.
void VisualGraphics::drawVertexChain(const VertexChain& chain, uint32_t mode, bool noBlend) {
    if (!noBlend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glBegin(mode);
    for (const auto& vertex : chain) {
        glColor4d(vertex->color.effectiveR, vertex->color.effectiveG, vertex->color.effectiveB,
                  vertex->color.effectiveA);
        glVertex3d(vertex->x, vertex->y, vertex->z);
    }
    glEnd();
    if (!noBlend) {
        glDisable(GL_BLEND);
    }
}

bool VisualGraphics::scaleImage(uint32_t format, int widthIn, int heightIn, uint32_t typeIn,
                                const void* dataIn, int widthOut, int heightOut, uint32_t typeOut,
                                void* dataOut) {
    // gluScaleImage obeys the pixel storage settings for both images, so they are brought to known
    // values first. Rows that do not end on a multiple of four bytes are expected, and written,
    // with padding.
    setPixelStorageParams();
    const GLint result =
        gluScaleImage(format, widthIn, heightIn, typeIn, dataIn, widthOut, heightOut, typeOut, dataOut);
    if (result != 0) {
        VisualErrorHandling::writeLogFormat(
            "Err: gluScaleImage: %s in file: %s (line: %d) [%s])",
            reinterpret_cast<const char*>(gluErrorString(static_cast<GLenum>(result))),
            "..\\..\\source\\VisualGraphics", 560, "Vavavo::VisualGraphics::scaleImage");
        return false;
    }
    return true;
}

// Points run counterclockwise from the rightmost one. With a count of 4, a radius of 1 and the
// centre at the origin, index 0 gives (1, 0) and index 1 gives (0, 1). An index equal to the count
// lands on the start again, apart from rounding, which closes a ring. A count of 0 gives the
// centre instead of a division by zero.
Vertex VisualGraphics::getCirclePoint(uint32_t index, uint32_t count, double radius, double centerX,
                                      double centerY) {
    if (count == 0) {
        return Vertex(centerX, centerY, 0.0, RGBAColor());
    }
    const double angle = 2.0 * kPi * static_cast<double>(index) / static_cast<double>(count);
    return Vertex(std::cos(angle) * radius + centerX, std::sin(angle) * radius + centerY, 0.0, RGBAColor());
}

// Pixels and stage coordinates.

double VisualGraphics::xPixelToCoord(double pixels, const VisualCamera& camera) const {
    const uint32_t canvasWidth = getCanvasPixelWidth();
    if (canvasWidth == 0) {
        return 0.0;
    }
    return camera.getCoordWidth() / static_cast<double>(canvasWidth) * pixels;
}

double VisualGraphics::yPixelToCoord(double pixels, const VisualCamera& camera) const {
    const uint32_t canvasHeight = getCanvasPixelHeight();
    if (canvasHeight == 0) {
        return 0.0;
    }
    return camera.getCoordHeight() / static_cast<double>(canvasHeight) * pixels;
}

// Converts a position, with x = 0 in the middle of the canvas. If the camera is 4.0 wide and the
// canvas 800 pixels, x = -2 gives 0, x = 0 gives 400 and x = 1 gives 600. Positions left of the
// canvas become 0, while those beyond the right edge are not cut to the canvas width.
uint16_t VisualGraphics::xCoordToPixel(double x, const VisualCamera& camera) const {
    const double coordWidth = camera.getCoordWidth();
    if (coordWidth == 0.0) {
        return 0;
    }
    return toPixelPosition(static_cast<double>(getCanvasPixelWidth()) / coordWidth * (coordWidth / 2.0 + x));
}

// Counts pixels from the bottom edge upwards, since y grows upwards on the stage; code that counts
// rows from the top has to turn the result round.
uint16_t VisualGraphics::yCoordToPixel(double y, const VisualCamera& camera) const {
    const double coordHeight = camera.getCoordHeight();
    if (coordHeight == 0.0) {
        return 0;
    }
    return toPixelPosition(static_cast<double>(getCanvasPixelHeight()) / coordHeight *
                           (coordHeight / 2.0 + y));
}

// NURBS surfaces.

VisualNurbs* VisualGraphics::createNurbsObject(const VisualIdentifier& identifier, uint8_t sKnotsCount,
                                               const float* sKnots, uint8_t tKnotsCount, const float* tKnots,
                                               uint16_t sStride, uint16_t tStride, uint16_t sOrder,
                                               uint16_t tOrder) {
    auto surface = std::make_unique<VisualNurbs>(sKnotsCount, sKnots, tKnotsCount, tKnots, sStride, tStride,
                                                 sOrder, tOrder);
    VisualNurbs* created = surface.get();
    nurbsObjects[identifier] = std::move(surface);
    return created;
}

VisualNurbs* VisualGraphics::getNurbsObject(const VisualIdentifier& identifier) const {
    const auto found = nurbsObjects.find(identifier);
    return found != nurbsObjects.end() ? found->second.get() : nullptr;
}

void VisualGraphics::deleteNurbsObject(const VisualIdentifier& identifier) {
    nurbsObjects.erase(identifier);
}

// The renderer is passed around as an untyped pointer, which keeps GLU's types out of the callers.
// It may be null, which the other NURBS methods accept. The caller releases it with
// deleteNurbsRenderer.
void* VisualGraphics::newNurbsRenderer() {
    GLUnurbs* renderer = gluNewNurbsRenderer();
    if (renderer != nullptr) {
        gluNurbsCallback(renderer, GLU_ERROR, reinterpret_cast<GLUCallbackPointer>(&nurbsErrorCallback));
    }
    return renderer;
}

void VisualGraphics::deleteNurbsRenderer(void* renderer) {
    if (renderer != nullptr) {
        gluDeleteNurbsRenderer(toRenderer(renderer));
    }
}

void VisualGraphics::setNurbsSamplingTolerance(void* renderer, double pixels) {
    if (renderer != nullptr) {
        gluNurbsProperty(toRenderer(renderer), GLU_SAMPLING_TOLERANCE, static_cast<GLfloat>(pixels));
    }
}

void VisualGraphics::setNurbsDisplayMode(void* renderer, bool outlined) {
    if (renderer != nullptr) {
        gluNurbsProperty(toRenderer(renderer), GLU_DISPLAY_MODE,
                         static_cast<GLfloat>(outlined ? GLU_OUTLINE_POLYGON : GLU_FILL));
    }
}

// Clears the error left from before, then opens the surface. The error variable is shared by all
// renderers, so one surface must be finished with endNurbsSurface before the next begins, or their
// errors mix.
void VisualGraphics::beginNurbsSurface(void* renderer) {
    nurbsErrorCode = 0;
    if (renderer != nullptr) {
        gluBeginSurface(toRenderer(renderer));
    }
}

// Belongs between beginNurbsSurface and endNurbsSurface. The strides are counted in floats, not
// bytes. With a null argument the call is dropped without setting an error.
void VisualGraphics::nurbsSurface(void* renderer, int32_t sKnotsCount, const float* sKnots,
                                  int32_t tKnotsCount, const float* tKnots, int32_t sStride, int32_t tStride,
                                  const float* controlPoints, int32_t sOrder, int32_t tOrder, uint32_t type) {
    if (renderer == nullptr || sKnots == nullptr || tKnots == nullptr || controlPoints == nullptr) {
        return;
    }
    // GLU takes the arrays as writable but only reads them.
    gluNurbsSurface(toRenderer(renderer), sKnotsCount, const_cast<GLfloat*>(sKnots), tKnotsCount,
                    const_cast<GLfloat*>(tKnots), sStride, tStride, const_cast<GLfloat*>(controlPoints),
                    sOrder, tOrder, type);
}

// The surface is closed before the error is read, because GLU may report problems only while it
// processes the finished surface. 0 means that no error was reported.
uint32_t VisualGraphics::endNurbsSurface(void* renderer) {
    if (renderer != nullptr) {
        gluEndSurface(toRenderer(renderer));
    }
    const GLenum error = nurbsErrorCode;
    nurbsErrorCode = 0;
    return error;
}

// The text belongs to the library and must not be freed. Codes it does not know give "unknown
// error", so the result can go straight into a log line.
const char* VisualGraphics::getGLUErrorString(uint32_t error) {
    const GLubyte* description = gluErrorString(error);
    return description != nullptr ? reinterpret_cast<const char*>(description) : "unknown error";
}

// The matrices arrive column by column, as OpenGL stores them: the translation is in elements 12
// to 14. Without a current context the viewport becomes zero, but the matrix arrays keep what the
// caller had in them, so they should be initialised.
void VisualGraphics::getTransformState(double modelView[16], double projection[16],
                                       int32_t viewport[4]) const {
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLint rect[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, rect);
    for (int index = 0; index < 4; ++index) {
        viewport[index] = rect[index];
    }
}

// Draws a grid of uCount x vCount points, filled or as lines along both directions. Positions and
// normals take three floats a point and texture coordinates two; these may be null. Fewer than two
// points in either direction make no surface, and nothing is drawn.
void VisualGraphics::drawSurfaceMesh(uint32_t uCount, uint32_t vCount, const float* positions,
                                     const float* normals, const float* textureCoordinates, bool outlined) {
    if (positions == nullptr || normals == nullptr || uCount < 2 || vCount < 2) {
        return;
    }
    const auto emit = [&](uint32_t i, uint32_t j) {
        // The v index runs fastest. In a grid of 3 x 4 the point i = 1, j = 2 has index 6, so its
        // position starts at float 18 and its texture coordinates at float 12.
        const size_t index = static_cast<size_t>(i) * vCount + j;
        if (textureCoordinates != nullptr) {
            glTexCoord2fv(textureCoordinates + index * 2);
        }
        glNormal3fv(normals + index * 3);
        glVertex3fv(positions + index * 3);
    };
    if (outlined) {
        for (uint32_t i = 0; i < uCount; ++i) {
            glBegin(GL_LINE_STRIP);
            for (uint32_t j = 0; j < vCount; ++j) {
                emit(i, j);
            }
            glEnd();
        }
        for (uint32_t j = 0; j < vCount; ++j) {
            glBegin(GL_LINE_STRIP);
            for (uint32_t i = 0; i < uCount; ++i) {
                emit(i, j);
            }
            glEnd();
        }
        return;
    }
    // Each strip joins two neighbouring lines of points, hence one strip fewer than there are
    // lines: 3 x 4 points give 2 strips of 8 vertices. The order of the two emits fixes the
    // winding, so swapping them would turn front faces into back faces for culling and lighting.
    for (uint32_t i = 0; i + 1 < uCount; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        for (uint32_t j = 0; j < vCount; ++j) {
            emit(i, j);
            emit(i + 1, j);
        }
        glEnd();
    }
}

// Fetching the error also clears it, even when there is no buffer to describe it in. Several may
// be pending, so callers that want them all repeat the call until it returns false.
bool VisualGraphics::getGLError(char* buffer, std::size_t bufferSize) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return false;
    }
    if (buffer != nullptr && bufferSize > 0) {
        const GLubyte* description = gluErrorString(error);
        const char* text = description ? reinterpret_cast<const char*>(description) : "unknown error";
        std::strncpy(buffer, text, bufferSize - 1);
        // strncpy writes no terminator when the text fills the space, so it is set here; a longer
        // text is cut to bufferSize - 1 characters.
        buffer[bufferSize - 1] = '\0';
    }
    return true;
}

} // namespace Vavavo
