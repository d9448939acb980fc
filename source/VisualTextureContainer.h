#pragma once

#include <cstdint>
#include <memory>

namespace Vavavo {

class VisualConvolutionFilter;
class VisualStyledString;

/// One OpenGL texture with the sizes needed to draw it: the image's pixel size, the power-of-two size
/// of the texture and the logical size (the texture coordinates at which the image ends). Pixel
/// buffers are words 0xAARRGGBB, colour premultiplied by alpha, rows from the bottom up; the image
/// sits in the lower-left corner of the texture. Render thread only (needs the context).
class VisualTextureContainer {
public:
    VisualTextureContainer() = default;
    /// A copy shares the other's texture: copies of a cover for tiles, reflections and effects cost
    /// no read-back and no upload. Changing the pixels of one (filter, resample, a new image) gives it a
    /// texture of its own first.
    VisualTextureContainer(const VisualTextureContainer& other);
    VisualTextureContainer& operator=(const VisualTextureContainer& other);
    ~VisualTextureContainer();

    /// Decodes an image file held in memory, no larger than getLargestEncodedImageSide on either side
    /// (a larger one keeps its aspect ratio). Data no decoder reads gives a 0 x 0 image on a 1 x 1
    /// transparent texture and true; false only when the bytes could not be handed to a decoder.
    bool initWithEncodedData(const uint8_t* bytes, uint32_t count);
    /// The longest side of an image decoded from a file: the canvas's longer side, at least 1024
    /// (the canvas may grow after the image arrived), at most the largest texture the driver takes.
    static uint32_t getLargestEncodedImageSide();
    /// A new texture from width x height words; the buffer stays the caller's. An image larger than
    /// the largest texture the driver takes is scaled down to fit first.
    bool initWithARGBPixelData(const uint32_t* pixels, uint32_t width, uint32_t height);
    /// Renders the text, wrapped at the canvas width, into a new texture. False for an empty string.
    bool initWithStyledString(VisualStyledString& styledString);

    /// The image's pixels read back from the texture (imageWidth x imageHeight words); null without a
    /// texture or an image.
    std::unique_ptr<uint32_t[]> getTexturePixels() const;
    /// Shares the other's texture and takes over its sizes.
    void copy(const VisualTextureContainer& other);
    /// Filters the image in place, in software.
    void applyConvolutionFilter(const VisualConvolutionFilter& filter);
    /// Replaces the image by a copy scaled to width x height.
    void resample(uint32_t width, uint32_t height);
    /// Lets go of the texture (deleted with the last container that shares it); the sizes stay.
    void releaseTextureData();

    uint32_t getTextureName() const { return texture ? texture->name : 0; }
    /// Whether another container shares this one's texture.
    bool sharesTexture() const { return texture && texture.use_count() > 1; }
    uint32_t getTextureWidth() const { return textureWidth; }
    uint32_t getTextureHeight() const { return textureHeight; }
    double getLogicalWidth() const { return logicalWidth; }
    double getLogicalHeight() const { return logicalHeight; }
    uint32_t getImageWidth() const { return imageWidth; }
    uint32_t getImageHeight() const { return imageHeight; }

private:
    /// A texture name of the graphics library, deleted when the last container sharing it lets go.
    struct SharedTexture {
        uint32_t name = 0;
        explicit SharedTexture(uint32_t textureName) : name(textureName) {}
        ~SharedTexture();
        SharedTexture(const SharedTexture&) = delete;
        SharedTexture& operator=(const SharedTexture&) = delete;
    };

    /// Takes a new texture name of its own.
    void takeNewTexture();
    /// Uploads into the texture (taken before) and sets the sizes.
    bool upload(const uint32_t* pixels, uint32_t width, uint32_t height);

    std::shared_ptr<SharedTexture> texture;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    double logicalWidth = 0.0;
    double logicalHeight = 0.0;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
};

} // namespace Vavavo
