#pragma once

#include "VisualObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

class VertexChain;
class VisualConvolutionFilter;
class VisualStyledString;
class VisualTextureContainer;

/// How an image is blended when drawn.
enum BlendMode : int32_t {
    kBlendPremultiplied = 0,
    kBlendNone = 1,
};

/// One colour of an image's histogram: the colour, how many of the counted pixels it stands for and
/// their share of all counted pixels in percent.
struct HistogramEntry {
    uint32_t color = 0;
    uint32_t pixelCount = 0;
    double percent = 0.0;
};

using Histogram = std::vector<HistogramEntry>;

/// The image that actors, notifications and assets pass around: one texture container plus whether
/// it holds a picture, how it blends, the decoding of encoded bytes collected in its object data and a
/// colour histogram computed on a worker thread. Render thread only, except that the histogram may be
/// read from any thread.
class VisualImage : public VisualObject {
public:
    VisualImage();
    VisualImage(const VisualImage& other);
    VisualImage& operator=(const VisualImage& other);
    ~VisualImage() override;

    VisualImage* clone() const override;
    /// Posts this image (as pointer) for decoding in the next render pass; nothing is decoded here.
    void dataLoadDidEnd(const VisualIdentifier& identifier) override;

    /// A new image showing the text, or null when it cannot be made.
    static std::unique_ptr<VisualImage> createWithStyledString(VisualStyledString& styledString);
    bool initWithStyledString(VisualStyledString& styledString);
    bool initWithARGBPixelData(const uint32_t* pixels, uint32_t width, uint32_t height);
    /// Decodes the bytes collected in the object data and releases them; false when they are missing.
    /// A picture larger than VisualTextureContainer::getLargestEncodedImageSide is shrunk to it.
    bool initWithLoadedEncodedData();

    void draw(const VertexChain& chain) const;
    void applyConvolutionFilter(const VisualConvolutionFilter& filter);
    void resample(uint32_t width, uint32_t height);

    uint32_t getWidth() const;
    uint32_t getHeight() const;
    double getLogicalWidth() const;
    double getLogicalHeight() const;
    VisualTextureContainer& getTextureContainer() { return *textureContainer; }
    const VisualTextureContainer& getTextureContainer() const { return *textureContainer; }
    bool isEmpty() const { return !isSet; }
    void setBlendMode(int32_t mode) { blendMode = mode; }
    int32_t getBlendMode() const { return blendMode; }

    /// Reads a small copy of the pixels here and counts their colours on a worker thread, which posts
    /// kImageHistogramCompletedMsg when it stored a result. False when the thread could not start.
    bool createHistogram();
    /// The last completed histogram, or null.
    std::shared_ptr<const Histogram> getHistogram() const;

    /// The colour clustering behind createHistogram, on prepared pixel words. Any thread.
    static Histogram computeHistogram(const std::vector<uint32_t>& pixels);
    /// The size createHistogram scales an image of width x height to: its shorter side 32 pixels.
    static void getHistogramSampleSize(uint32_t width, uint32_t height, uint32_t& sampleWidth,
                                       uint32_t& sampleHeight);

private:
    struct HistogramSlot;
    struct HistogramJob;

    static void histogramWorker(void* job);

    std::unique_ptr<VisualTextureContainer> textureContainer;
    bool isSet = false;
    int32_t blendMode = kBlendPremultiplied;
    /// Shared with running workers, which drop their result once the image is gone.
    std::shared_ptr<HistogramSlot> histogramSlot;
};

} // namespace Vavavo
