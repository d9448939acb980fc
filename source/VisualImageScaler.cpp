#include "VisualImageScaler.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Vavavo {

namespace {

/// Which source pixels one new pixel covers along one axis, and how much of the first and the last.
/// Lengths are in units in which a source pixel is newCount long and a new pixel count long, so every
/// overlap is a whole number; the pixels between first and last count newCount each.
struct Span {
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t firstWeight = 0;
    uint64_t lastWeight = 0;
};

std::vector<Span> makeSpans(uint32_t count, uint32_t newCount) {
    std::vector<Span> spans(newCount);
    for (uint32_t index = 0; index < newCount; ++index) {
        const uint64_t start = uint64_t(index) * count;
        const uint64_t end = start + count;
        Span& span = spans[index];
        span.first = static_cast<uint32_t>(start / newCount);
        span.last = static_cast<uint32_t>((end - 1) / newCount);
        if (span.first == span.last) {
            span.firstWeight = count;
            span.lastWeight = 0;
        } else {
            span.firstWeight = (uint64_t(span.first) + 1) * newCount - start;
            span.lastWeight = end - uint64_t(span.last) * newCount;
        }
    }
    return spans;
}

/// The four channels of one source row summed over each new column's span, weighted by overlap:
/// sums holds blue, green, red, alpha per new column. Sums are whole numbers below 2^53 for any image
/// that fits in memory, so doubles hold them exactly (and add up faster than 64-bit integers).
void sumRow(const uint32_t* row, const std::vector<Span>& spans, uint64_t middleWeight, double* sums) {
    for (const Span& span : spans) {
        const uint32_t firstWord = row[span.first];
        uint64_t blue = (firstWord & 0xFFu) * span.firstWeight;
        uint64_t green = ((firstWord >> 8) & 0xFFu) * span.firstWeight;
        uint64_t red = ((firstWord >> 16) & 0xFFu) * span.firstWeight;
        uint64_t alpha = (firstWord >> 24) * span.firstWeight;
        if (span.last != span.first) {
            // The pixels in between count whole: add them up plainly and weigh the sums once.
            uint64_t middleBlue = 0;
            uint64_t middleGreen = 0;
            uint64_t middleRed = 0;
            uint64_t middleAlpha = 0;
            for (uint32_t index = span.first + 1; index < span.last; ++index) {
                const uint32_t word = row[index];
                middleBlue += word & 0xFFu;
                middleGreen += (word >> 8) & 0xFFu;
                middleRed += (word >> 16) & 0xFFu;
                middleAlpha += word >> 24;
            }
            const uint32_t lastWord = row[span.last];
            blue += middleBlue * middleWeight + (lastWord & 0xFFu) * span.lastWeight;
            green += middleGreen * middleWeight + ((lastWord >> 8) & 0xFFu) * span.lastWeight;
            red += middleRed * middleWeight + ((lastWord >> 16) & 0xFFu) * span.lastWeight;
            alpha += middleAlpha * middleWeight + (lastWord >> 24) * span.lastWeight;
        }
        sums[0] = static_cast<double>(static_cast<int64_t>(blue));
        sums[1] = static_cast<double>(static_cast<int64_t>(green));
        sums[2] = static_cast<double>(static_cast<int64_t>(red));
        sums[3] = static_cast<double>(static_cast<int64_t>(alpha));
        sums += 4;
    }
}

uint32_t channelOf(double sum, double scale) {
    return std::min(255u, static_cast<uint32_t>(sum * scale + 0.5));
}

} // namespace

void VisualImageScaler::fitSize(uint32_t width, uint32_t height, uint32_t largestSide, uint32_t& fittedWidth,
                                uint32_t& fittedHeight) {
    fittedWidth = width;
    fittedHeight = height;
    if (largestSide == 0 || (width <= largestSide && height <= largestSide)) {
        return;
    }
    // The shorter side rounded to the nearest pixel: shorter x largestSide / longer.
    const auto shorterSide = [largestSide](uint32_t shorter, uint32_t longer) {
        const uint64_t rounded = (uint64_t(shorter) * largestSide * 2 + longer) / (uint64_t(longer) * 2);
        return static_cast<uint32_t>(std::max<uint64_t>(1, rounded));
    };
    if (width >= height) {
        fittedWidth = largestSide;
        fittedHeight = shorterSide(height, width);
    } else {
        fittedHeight = largestSide;
        fittedWidth = shorterSide(width, height);
    }
}

std::unique_ptr<uint32_t[]> VisualImageScaler::scale(const uint32_t* pixels, uint32_t width, uint32_t height,
                                                     uint32_t newWidth, uint32_t newHeight) {
    if (pixels == nullptr || width == 0 || height == 0 || newWidth == 0 || newHeight == 0) {
        return nullptr;
    }
    std::unique_ptr<uint32_t[]> scaled(new (std::nothrow) uint32_t[size_t(newWidth) * newHeight]);
    if (!scaled) {
        return nullptr;
    }
    if (newWidth == width && newHeight == height) {
        std::copy(pixels, pixels + size_t(width) * height, scaled.get());
        return scaled;
    }
    std::vector<Span> columns;
    std::vector<Span> rows;
    std::vector<double> rowSums;
    std::vector<double> sums;
    try {
        columns = makeSpans(width, newWidth);
        rows = makeSpans(height, newHeight);
        rowSums.resize(size_t(newWidth) * 4);
        sums.resize(size_t(newWidth) * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Every new pixel's weights add up to width x height (its span's length on each axis).
    const double normalisation = 1.0 / (static_cast<double>(width) * height);
    // A source row on the border of two new rows is summed once for both.
    uint32_t summedRow = height;
    uint32_t* target = scaled.get();
    for (const Span& rowSpan : rows) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (uint32_t row = rowSpan.first; row <= rowSpan.last; ++row) {
            if (row != summedRow) {
                sumRow(pixels + size_t(row) * width, columns, newWidth, rowSums.data());
                summedRow = row;
            }
            const double weight = static_cast<double>(row == rowSpan.first  ? rowSpan.firstWeight
                                                      : row == rowSpan.last ? rowSpan.lastWeight
                                                                            : uint64_t(newHeight));
            for (size_t index = 0; index < sums.size(); ++index) {
                sums[index] += rowSums[index] * weight;
            }
        }
        for (uint32_t column = 0; column < newWidth; ++column) {
            const double* channels = &sums[size_t(column) * 4];
            *target++ = channelOf(channels[0], normalisation) | channelOf(channels[1], normalisation) << 8 |
                        channelOf(channels[2], normalisation) << 16 |
                        channelOf(channels[3], normalisation) << 24;
        }
    }
    return scaled;
}

} // namespace Vavavo
