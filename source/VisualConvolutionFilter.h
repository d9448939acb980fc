#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

/// The kernels a filter can be built with.
enum FilterKind : int32_t {
    kNoFilter = 0,
    kBoxBlurFilter = 1,
    kDiagonalBlurFilter = 2,
    kGaussianBlurFilter = 3,
    kHighPassFilter = 4,
    kEdgeDetectFilter = 5,
    kSharpenFilter = 6,
    kEmbossFilter = 7,
};

/// A small convolution kernel with a scale and a bias, applied in software to buffers of words
/// 0xAARRGGBB. Taps outside the image are dropped without renormalising, so blurs thin out at the
/// border. Any thread.
class VisualConvolutionFilter {
public:
    VisualConvolutionFilter(FilterKind kind, uint8_t columns, uint8_t rows);

    /// One filtering pass over width x height words, into a new buffer; null when memory is short.
    std::unique_ptr<uint32_t[]> applyToPixelData(const uint32_t* pixels, uint32_t width,
                                                 uint32_t height) const;

    const std::vector<float>& getValues() const { return values; }
    uint8_t getColumns() const { return columns; }
    uint8_t getRows() const { return rows; }
    float getScale() const { return scale; }
    float getBias() const { return bias; }

private:
    std::vector<float> values;
    uint8_t columns;
    uint8_t rows;
    float scale = 1.0f;
    float bias = 0.0f;
};

} // namespace Vavavo
