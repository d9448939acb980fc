#include "VisualTextureContainer.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualConvolutionFilter.h"
#include "VisualGraphics.h"
#include "VisualImageDecoder.h"
#include "VisualImageScaler.h"
#include "VisualStyledString.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Vavavo {

namespace {

constexpr const char* kSourcePath = "..\\..\\source\\VisualTextureContainer";
// GL_BGRA (OpenGL 1.2); the Windows headers stop at 1.1.
constexpr uint32_t kBGRAFormat = 0x80E1;
// The longest side kept of a decoded image however small the canvas: enough for a cover on a
// full-screen canvas of common screens.
constexpr uint32_t kSmallestEncodedImageBound = 1024;
// The longer side of a decoded image at most this many times its shorter one.
constexpr uint32_t kLongestAspect = 64;

// The largest side of a texture the driver takes, as the largest power of two it allows (textures
// are powers of two); 0 without a context.
uint32_t largestTextureSide() {
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (maxTextureSize <= 0) {
        return 0;
    }
    uint32_t side = 1;
    // Comparing with half the limit keeps side from passing it or overflowing. A limit of 5000
    // gives 2500: 2048 still doubles to 4096, then the loop ends. A limit of 16384 is reached
    // exactly.
    while (side <= static_cast<uint32_t>(maxTextureSize) / 2) {
        side <<= 1;
    }
    return side;
}

} // namespace

VisualTextureContainer::VisualTextureContainer(const VisualTextureContainer& other) {
    copy(other);
}

VisualTextureContainer& VisualTextureContainer::operator=(const VisualTextureContainer& other) {
    if (this != &other) {
        copy(other);
    }
    return *this;
}

VisualTextureContainer::~VisualTextureContainer() {
    releaseTextureData();
}

// Runs when the last container holding the texture lets go, so the name is deleted once however
// many copies were made. It calls the graphics library, so that last release needs the context
// too.
VisualTextureContainer::SharedTexture::~SharedTexture() {
    if (name != 0) {
        VisualGraphics::getInstance()->deleteTextures(1, &name);
    }
}

// Drops the old reference before asking for a name, so pixels still needed from the old texture
// must be read back earlier. The sizes are left alone: the caller either sets them through upload
// or keeps an image of the same size.
void VisualTextureContainer::takeNewTexture() {
    releaseTextureData();
    texture = std::make_shared<SharedTexture>(VisualGraphics::getInstance()->getNextFreeTextureName());
}

// The sizes are recorded even when the upload fails, so the return value alone tells whether the
// texture holds the pixels.
bool VisualTextureContainer::upload(const uint32_t* pixels, uint32_t width, uint32_t height) {
    imageWidth = width;
    imageHeight = height;
    textureWidth = VisualGraphics::getPowerOfTwo(width);
    textureHeight = VisualGraphics::getPowerOfTwo(height);
    const bool uploaded =
        VisualGraphics::getInstance()->copyARGBBitmapDataToTexture(getTextureName(), width, height, pixels);
    // The cast makes this a floating-point division; whole numbers would give 0 for an image
    // smaller than its texture. A 640 x 480 image in a 1024 x 512 texture ends at 0.625 and
    // 0.9375.
    logicalWidth = textureWidth > 0 ? static_cast<double>(imageWidth) / textureWidth : 0.0;
    logicalHeight = textureHeight > 0 ? static_cast<double>(imageHeight) / textureHeight : 0.0;
    return uploaded;
}

bool VisualTextureContainer::initWithARGBPixelData(const uint32_t* pixels, uint32_t width, uint32_t height) {
    // A texture larger than the driver takes would be refused: scale the image down to fit instead.
    const uint32_t largest = largestTextureSide();
    // Declared outside the branch because pixels may point into it until upload has returned.
    std::unique_ptr<uint32_t[]> scaled;
    // Null pixels, as the empty placeholder passes them, have nothing to scale, and an unknown
    // limit (0) leaves the size as it is.
    if (largest > 0 && pixels != nullptr && (width > largest || height > largest)) {
        uint32_t fittedWidth = 0;
        uint32_t fittedHeight = 0;
        VisualImageScaler::fitSize(width, height, largest, fittedWidth, fittedHeight);
        scaled = VisualImageScaler::scale(pixels, width, height, fittedWidth, fittedHeight);
        // Returns before takeNewTexture, so a texture held on entry stays in place with its sizes.
        if (!scaled) {
            VisualErrorHandling::writeLogFormat("Err: unable to scale a %u x %u image to the largest texture "
                                                "size %u in file: %s (line: %d) [%s])",
                                                width, height, largest, kSourcePath, 180,
                                                "Vavavo::VisualTextureContainer::initWithARGBPixelData");
            return false;
        }
        VisualErrorHandling::writeLogFormat(
            "Warn: image of %u x %u pixels scaled to %u x %u to fit the largest "
            "texture size %u in file: %s (line: %d) [%s])",
            width, height, fittedWidth, fittedHeight, largest, kSourcePath, 187,
            "Vavavo::VisualTextureContainer::initWithARGBPixelData");
        pixels = scaled.get();
        width = fittedWidth;
        height = fittedHeight;
    }
    takeNewTexture();
    return upload(pixels, width, height);
}

uint32_t VisualTextureContainer::getLargestEncodedImageSide() {
    const PixelSize canvas = VisualGraphics::getInstance()->getCanvasSize();
    // Covers are not decoded again when the canvas grows (a full-screen switch): the floor keeps them
    // sharp on a larger canvas than the one they arrived on.
    uint32_t side = std::max({canvas.width, canvas.height, kSmallestEncodedImageBound});
    // The driver's limit comes after the floor and wins over it. An 800 x 600 canvas gives 1024
    // and a 1920 x 1080 one 1920, but a driver that stops at 512 brings both down to 512.
    const uint32_t largest = largestTextureSide();
    if (largest > 0) {
        side = std::min(side, largest);
    }
    return side;
}

bool VisualTextureContainer::initWithEncodedData(const uint8_t* bytes, uint32_t count) {
    releaseTextureData();
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    // A cover never needs more pixels than it can be shown with: decoders that can, decode at a
    // reduced scale, and whatever is still larger is shrunk before the texture and every later pass
    // (read-backs, filters, the histogram) see it.
    const uint32_t largestSide = getLargestEncodedImageSide();
    switch (VisualImageDecoder::decode(bytes, count, pixels, width, height, largestSide)) {
    case VisualImageDecoder::Result::kNoStream:
        return false;
    case VisualImageDecoder::Result::kUndecodable:
        // Nothing readable: an empty image on a transparent texture, as a placeholder.
        return initWithARGBPixelData(nullptr, 0, 0);
    case VisualImageDecoder::Result::kDecoded:
        break;
    }
    uint32_t fittedWidth = 0;
    uint32_t fittedHeight = 0;
    VisualImageScaler::fitSize(width, height, largestSide, fittedWidth, fittedHeight);
    // A picture far longer than it is wide (a 16384 x 2 strip) is drawn less than a pixel thin, which
    // shows nothing: its shorter side is stretched to a part of its longer one that can be seen.
    const uint32_t visibleWidth = std::max(fittedWidth, (fittedHeight + kLongestAspect - 1) / kLongestAspect);
    const uint32_t visibleHeight =
        std::max(fittedHeight, (fittedWidth + kLongestAspect - 1) / kLongestAspect);
    if (visibleWidth != fittedWidth || visibleHeight != fittedHeight) {
        VisualErrorHandling::writeLogFormat(
            "Warn: image of %u x %u pixels is stretched to %u x %u, as thinner would not be seen in file: "
            "%s (line: %d) [%s])",
            width, height, visibleWidth, visibleHeight, kSourcePath, 140,
            "Vavavo::VisualTextureContainer::initWithEncodedData");
        fittedWidth = visibleWidth;
        fittedHeight = visibleHeight;
    }
    if (fittedWidth == width && fittedHeight == height) {
        return initWithARGBPixelData(pixels.data(), width, height);
    }
    std::unique_ptr<uint32_t[]> reduced =
        VisualImageScaler::scale(pixels.data(), width, height, fittedWidth, fittedHeight);
    // The full-size pixels go before the upload: with a large cover they are most of the memory held.
    std::vector<uint32_t>().swap(pixels);
    if (!reduced) {
        VisualErrorHandling::writeLogFormat(
            "Err: no memory to reduce a %u x %u image to %u x %u in file: %s (line: %d) [%s])", width, height,
            fittedWidth, fittedHeight, kSourcePath, 136,
            "Vavavo::VisualTextureContainer::initWithEncodedData");
        return initWithARGBPixelData(nullptr, 0, 0);
    }
    return initWithARGBPixelData(reduced.get(), fittedWidth, fittedHeight);
}

bool VisualTextureContainer::initWithStyledString(VisualStyledString& styledString) {
    releaseTextureData();
    if (styledString.getLength() == 0) {
        return false;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    const PixelSize size =
        styledString.bitmapPixelRect(graphics->getCanvasPixelWidth(), graphics->getCanvasPixelHeight());
    const uint32_t width = size.width;
    const uint32_t height = size.height;
    takeNewTexture();
    // Widening to size_t keeps the product from wrapping at 32 bits. The zeros are transparent
    // pixels, which is what gets uploaded where the text rendering writes nothing.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0u);
    const VisualStringStyle& style = styledString.getStyle();
    // Indexed by the style's alignment number, 0 to 2; the range check below turns any other value
    // into "left" instead of reading past the table.
    static const char* const alignments[] = {"left", "center", "right"};
    const char* alignment = style.horizontalAlignment >= 0 && style.horizontalAlignment <= 2
                                ? alignments[style.horizontalAlignment]
                                : "left";
    // An empty rectangle skips the rendering but is still uploaded. A failed rendering is only
    // logged; the result reports the upload alone.
    if (width > 0 && height > 0 &&
        !graphics->getStringBitmapData(styledString, width, height, style.fontName, style.fontSize,
                                       style.fontColor.r, style.fontColor.g, style.fontColor.b, alignment,
                                       pixels.data())) {
        VisualErrorHandling::writeLogFormat(
            "Err: Failure on getStringBitmapData in file: %s (line: %d) [%s])", kSourcePath, 353,
            "Vavavo::VisualTextureContainer::initWithStyledString");
    }
    const bool uploaded = upload(pixels.data(), width, height);
    if (!uploaded) {
        VisualErrorHandling::writeLogFormat(
            "Err: Failure on copyARGBBitmapDataToTexture in file: %s (line: %d) [%s])", kSourcePath, 370,
            "Vavavo::VisualTextureContainer::initWithStyledString");
    }
    return uploaded;
}

std::unique_ptr<uint32_t[]> VisualTextureContainer::getTexturePixels() const {
    if (getTextureName() == 0 || imageWidth == 0 || imageHeight == 0) {
        return nullptr;
    }
    VisualGraphics* graphics = VisualGraphics::getInstance();
    // OpenGL hands back the whole texture, not just the image, so the buffer must hold all of it:
    // 524288 words for a 640 x 480 image in a 1024 x 512 texture, of which 307200 are returned.
    const size_t textureCount = static_cast<size_t>(textureWidth) * textureHeight;
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[textureCount]);
    if (!pixels) {
        return nullptr;
    }
    graphics->enableTexture();
    graphics->bindTexture(getTextureName());
    graphics->setPixelStorageParams();
    // BGRA bytes read as little-endian words are 0xAARRGGBB, the layout of the pixel buffers
    // everywhere else in this class.
    graphics->getTextureImage(kBGRAFormat, GL_UNSIGNED_BYTE, pixels.get());
    graphics->disableTexture();
    if (textureWidth == imageWidth && textureHeight == imageHeight) {
        return pixels;
    }
    // The image sits in the lower-left corner and rows run from the bottom up, so the crop begins
    // at the first word and steps by the texture's width.
    return VisualGraphics::copyPixelSubRect(pixels.get(), textureWidth, imageWidth, imageHeight);
}

void VisualTextureContainer::copy(const VisualTextureContainer& other) {
    if (this == &other) {
        return;
    }
    // Assigning the pointer lets go of the texture held until now and deletes it if no other
    // container shares it. The sizes are plain copies, so a later change to either container
    // leaves the other's alone.
    texture = other.texture;
    textureWidth = other.textureWidth;
    textureHeight = other.textureHeight;
    logicalWidth = other.logicalWidth;
    logicalHeight = other.logicalHeight;
    imageWidth = other.imageWidth;
    imageHeight = other.imageHeight;
}

// Reads the pixels back before anything is replaced, since takeNewTexture may drop the texture
// they come from. The image keeps its size, so the pixels are written directly without going
// through upload.
void VisualTextureContainer::applyConvolutionFilter(const VisualConvolutionFilter& filter) {
    const std::unique_ptr<uint32_t[]> pixels = getTexturePixels();
    if (!pixels) {
        return;
    }
    const std::unique_ptr<uint32_t[]> filtered =
        filter.applyToPixelData(pixels.get(), imageWidth, imageHeight);
    // Only a successful filter ends the sharing; after a failed one the container still shows the
    // common texture. An unshared texture is overwritten under its own name.
    if (filtered && sharesTexture()) {
        // The others sharing the texture keep the unfiltered pixels.
        takeNewTexture();
    }
    if (!filtered || !VisualGraphics::getInstance()->copyARGBBitmapDataToTexture(
                         getTextureName(), imageWidth, imageHeight, filtered.get())) {
        VisualErrorHandling::writeLogFormat(
            "Err: Failure on copyARGBBitmapDataToTexture in file: %s (line: %d) [%s])", kSourcePath, 779,
            "Vavavo::VisualTextureContainer::applyConvolutionFilter");
    }
}

// Goes through initWithARGBPixelData, which takes a new texture, so containers sharing the old one
// keep their image. A target above the driver's limit is reduced there once more. When the
// read-back, the allocation or the scaling fails, or a side is 0, the image stays as it was.
void VisualTextureContainer::resample(uint32_t width, uint32_t height) {
    const std::unique_ptr<uint32_t[]> pixels = getTexturePixels();
    if (!pixels || width == 0 || height == 0) {
        return;
    }
    std::unique_ptr<uint32_t[]> scaled(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
    if (!scaled || !VisualGraphics::getInstance()->scaleImage(
                       kBGRAFormat, static_cast<int>(imageWidth), static_cast<int>(imageHeight),
                       GL_UNSIGNED_BYTE, pixels.get(), static_cast<int>(width), static_cast<int>(height),
                       GL_UNSIGNED_BYTE, scaled.get())) {
        return;
    }
    initWithARGBPixelData(scaled.get(), width, height);
}

void VisualTextureContainer::releaseTextureData() {
    texture.reset();
}

} // namespace Vavavo
