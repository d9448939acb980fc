#pragma once

#include "PixelRect.h"
#include "PixelSize.h"
#include "RGBAColor.h"
#include "Vertex.h"
#include "VertexChain.h"
#include "ViewportShape.h"
#include "VisualHostProtocol.h"
#include "VisualIdentifier.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace Vavavo {

class VisualCamera;
class VisualNurbs;
class VisualString;

/// The one place where the plug-in talks to OpenGL (1.x, immediate mode) and GLU: the canvas and
/// its context, projections and matrices, state switches, textures, drawing of vertex chains and the
/// conversion between pixels and stage coordinates. Render thread only, with the context current.
/// Enumerations (formats, types, primitive modes) are OpenGL's own numbers.
class VisualGraphics {
public:
    static VisualGraphics* getInstance();
    /// Disposes the rendering context first, then the singleton.
    static void dispose();

    // Canvas and context.
    void setCanvasWindow(void* windowHandle);
    void setCanvasHeadless(VisualHeadlessCanvas* canvas);
    /// The host's window; null for a headless canvas.
    void* getCanvasWindow() const;
    void updateCanvasSize();
    bool setupContext();
    void cleanupContext();
    /// Also starts a pass that draws a frame nobody sees (drawsUnseenFrame) with rasterisation
    /// off: its work runs, its pixels are not drawn.
    uint8_t setCurrentContext();
    /// Presents the frame; one that nobody sees is neither presented nor handed over.
    void finishFrame();
    /// Set (for a scope, with VisualScopedFlag) around a pass whose frame a later pass of the same
    /// host message draws again.
    bool& nextFrameRedrawnFlag() { return nextFrameRedrawn; }
    /// Whether the pass now running draws a frame nobody sees: one drawn again later in its
    /// message, in a window, or on a headless canvas that takes only the last frame of each
    /// message (kVisualHeadlessLastFrameOption).
    bool drawsUnseenFrame() const;
    void initGdiplus();
    void terminateGdiplus();

    // Canvas, viewport and projection.
    PixelSize getCanvasSize() const;
    uint32_t getCanvasPixelWidth() const;
    uint32_t getCanvasPixelHeight() const;
    void setViewportToCanvas();
    PixelRect getViewportRect() const;
    /// An empty viewport (either side 0) counts as square.
    ViewportShape getViewportShape() const;
    /// Projection := an orthographic box with the four edges multiplied by scale; leaves the model-view
    /// matrix selected.
    void setOrthographicProjection(double left, double right, double bottom, double top, double nearPos,
                                   double farPos, double scale);
    void setPerspectiveProjection(double left, double right, double bottom, double top, double nearPos,
                                  double farPos, double scale);
    void resetModelViewMatrix();
    void translateMatrix(double x, double y, double z);
    void rotateMatrix(double angleInDegrees, double x, double y, double z);
    void enableScissor(uint32_t width, uint32_t height, uint32_t left, uint32_t bottom);
    void disableScissor();
    /// Clears colour and depth, to the background colour's effective components.
    void clearCanvas();

    // State switches.
    void enableDepthTest();
    void disableDepthTest();
    void enableCullFace();
    void disableCullFace();
    void cullFrontFaces();
    void cullBackFaces();
    void setPixelStorageParams();

    // Lighting: light 0 as the graphics library defines it (white, from the viewer), the light model's
    // ambient colour and the material of front faces; automatic normals for evaluated surfaces and
    // normalisation of normals that scaling stretched.
    void enableLighting();
    void disableLighting();
    void enableLight0();
    void disableLight0();
    void enableAutoNormals();
    void disableAutoNormals();
    void enableNormalize();
    void disableNormalize();
    void setLightModelAmbientColor(double red, double green, double blue, double alpha);
    void setFrontMaterialAmbientAndDiffuseColor(double red, double green, double blue, double alpha);

    // Textures: two-dimensional, power-of-two sides.
    uint32_t getNextFreeTextureName();
    void deleteTextures(uint32_t count, const uint32_t* names);
    void enableTexture();
    void disableTexture();
    void bindTexture(uint32_t name);
    /// Texture environment := modulate: the texture's colours are multiplied by the lit or drawn colour.
    /// Returns the mode it replaced, for setTextureEnvironmentMode.
    uint32_t modulateTexture();
    /// Texture environment mode := mode (OpenGL's number).
    void setTextureEnvironmentMode(uint32_t mode);
    /// Reads level 0 of the bound texture; buffer must hold the whole level in that format and type.
    void getTextureImage(uint32_t format, uint32_t type, void* buffer);
    /// Uploads width x height words 0xAARRGGBB (rows bottom up) into the lower-left corner of a
    /// power-of-two texture, with the picture's last column and row repeated once next to it; texels
    /// beyond those are left undefined (texture coordinates stop at the picture's logical size). An
    /// empty picture gives a transparent texture. False (and a log line) for missing data or a texture
    /// larger than the graphics library takes.
    bool copyARGBBitmapDataToTexture(uint32_t name, uint32_t width, uint32_t height, const uint32_t* data);
    /// The smallest power of two not below n; 1 for 0; 0 when no 32-bit power of two is that large.
    static uint32_t getPowerOfTwo(uint32_t n);

    /// Work that a steady frame should not do, counted since the process started, so that
    /// benchmarks and tests can see a frame that allocates textures or renders text.
    struct WorkCounters {
        uint64_t texturesCreated = 0;
        uint64_t stringBitmapsRendered = 0;
    };
    static WorkCounters getWorkCounters();
    /// The lower-left width x height block of source (rows of sourceRowLength pixels) in a buffer of its
    /// own; null when the block does not fit the rows or memory is short.
    static std::unique_ptr<uint32_t[]> copyPixelSubRect(const uint32_t* source, uint32_t sourceRowLength,
                                                        uint32_t width, uint32_t height);

    // Drawing and images.
    /// One textured polygon; blend mode 0 blends premultiplied pixels, 1 draws them as they are.
    void drawTexturedVertexChain(uint32_t textureName, const VertexChain& chain, int blendMode);
    /// The chain as primitive mode (2 line loop, 7 quads, 9 polygon ...), each vertex in its effective
    /// colour; blended with premultiplied alpha unless noBlend.
    void drawVertexChain(const VertexChain& chain, uint32_t mode, bool noBlend);
    /// GLU image scaling after setPixelStorageParams; false (logged) when GLU refuses.
    bool scaleImage(uint32_t format, int widthIn, int heightIn, uint32_t typeIn, const void* dataIn,
                    int widthOut, int heightOut, uint32_t typeOut, void* dataOut);
    /// Draws UTF-16 text wrapped at width into pixels, width x height words 0xAARRGGBB from the bottom
    /// row up: fontSize in points, colour components 0.0 ... 1.0, alignment "left", "center" or
    /// "right". Drawn pixels are opaque, the rest 0. False (logged, pixels untouched) when it cannot.
    static bool getStringBitmapData(const VisualString& text, uint32_t width, uint32_t height,
                                    const char* fontName, double fontSize, double red, double green,
                                    double blue, const char* alignment, uint32_t* pixels);
    /// Point index of count on a circle, z = 0, in a zero colour. A count of 0 gives the centre.
    static Vertex getCirclePoint(uint32_t index, uint32_t count, double radius, double centerX,
                                 double centerY);

    // Pixels and stage coordinates. Lengths for pixel to coordinate; positions from the left or lower
    // canvas edge for coordinate to pixel, clamped to 0 ... 65535. An empty canvas or camera gives 0.
    double xPixelToCoord(double pixels, const VisualCamera& camera) const;
    double yPixelToCoord(double pixels, const VisualCamera& camera) const;
    uint16_t xCoordToPixel(double x, const VisualCamera& camera) const;
    uint16_t yCoordToPixel(double y, const VisualCamera& camera) const;

    // NURBS surfaces by identifier; the singleton owns them.
    /// A new surface (knots copied, no control points, no texture) stored under the identifier in place
    /// of one stored there before.
    VisualNurbs* createNurbsObject(const VisualIdentifier& identifier, uint8_t sKnotsCount,
                                   const float* sKnots, uint8_t tKnotsCount, const float* tKnots,
                                   uint16_t sStride, uint16_t tStride, uint16_t sOrder, uint16_t tOrder);
    /// The surface stored under the identifier, or null.
    VisualNurbs* getNurbsObject(const VisualIdentifier& identifier) const;
    /// Deletes the surface stored under the identifier; an unknown identifier does nothing.
    void deleteNurbsObject(const VisualIdentifier& identifier);

    // The GLU NURBS renderer behind VisualNurbs, as an opaque handle.
    /// A new renderer whose errors endNurbsSurface reports; null where GLU has no NURBS renderer.
    static void* newNurbsRenderer();
    static void deleteNurbsRenderer(void* renderer);
    void setNurbsSamplingTolerance(void* renderer, double pixels);
    /// Filled polygons, or only their outlines.
    void setNurbsDisplayMode(void* renderer, bool outlined);
    void beginNurbsSurface(void* renderer);
    /// One map of the surface; type is GL_MAP2_VERTEX_3 or GL_MAP2_TEXTURE_COORD_2 (OpenGL's numbers).
    void nurbsSurface(void* renderer, int32_t sKnotsCount, const float* sKnots, int32_t tKnotsCount,
                      const float* tKnots, int32_t sStride, int32_t tStride, const float* controlPoints,
                      int32_t sOrder, int32_t tOrder, uint32_t type);
    /// Ends the surface; the first error the renderer reported since beginNurbsSurface, 0 for none.
    uint32_t endNurbsSurface(void* renderer);
    /// The description of a GLU error code (never null).
    static const char* getGLUErrorString(uint32_t error);

    // Surfaces evaluated by the caller.
    /// The current model-view and projection matrices (column by column) and the viewport.
    void getTransformState(double modelView[16], double projection[16], int32_t viewport[4]) const;
    /// A grid of uCount x vCount points (x, y, z; point (i, j) at i * vCount + j) with a normal per point
    /// and, unless null, texture coordinates (s, t): as triangle strips, or outlined as the grid's lines.
    void drawSurfaceMesh(uint32_t uCount, uint32_t vCount, const float* positions, const float* normals,
                         const float* textureCoordinates, bool outlined);

    /// True when the graphics library reports an error; buffer (of bufferSize bytes) then holds its
    /// description. False with the buffer untouched otherwise.
    bool getGLError(char* buffer, std::size_t bufferSize);

    VisualGraphics(const VisualGraphics&) = delete;
    VisualGraphics& operator=(const VisualGraphics&) = delete;

private:
    static std::atomic<uint64_t> texturesCreatedCount;
    static std::atomic<uint64_t> stringBitmapsRenderedCount;
    VisualGraphics();
    ~VisualGraphics();

    RGBAColor backgroundColor;
    std::map<VisualIdentifier, std::unique_ptr<VisualNurbs>> nurbsObjects;
    bool gdiplusStarted = false;
    uintptr_t gdiplusToken = 0;
    bool nextFrameRedrawn = false;
    bool rasterizerDiscarded = false;
};

} // namespace Vavavo
