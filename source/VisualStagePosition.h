#pragma once

#include <cstdint>

namespace Vavavo {

class VisualStageBox;

enum HorizontalAlignment : int32_t { kLeftAligned = 0, kCenterAligned = 1, kRightAligned = 2 };
enum VerticalAlignment : int32_t { kTopAligned = 0, kMiddleAligned = 1, kBottomAligned = 2 };
enum DepthAlignment : int32_t { kFrontAligned = 0, kDepthCenterAligned = 1, kBackAligned = 2 };
/// Unit of a margin or size limit: pixels of the canvas, or percent of the stage's width or height.
enum MeasureUnit : int32_t { kPixel = 0, kPercent = 1 };

/// Where a box sits on the stage: alignments, margins, minimum margins and size limits (each in its
/// own unit) and offsets in stage units added after the layout. A value object; a stage box turns it
/// into coordinates. Margins and limits of 0 have no effect; a maximum of 0 means no limit.
class VisualStagePosition {
public:
    VisualStagePosition() = default;
    VisualStagePosition(const VisualStagePosition& other) = default;
    VisualStagePosition& operator=(const VisualStagePosition& other) = default;
    virtual ~VisualStagePosition() = default;

    /// A heap copy; the caller owns it.
    virtual VisualStagePosition* clone() const;

    /// Back to the defaults.
    void reset();

    /// True when all fields are equal.
    bool operator==(const VisualStagePosition& other) const;
    bool operator!=(const VisualStagePosition& other) const { return !(*this == other); }

    /// The position at fraction (0.0 start, 1.0 stop) of the way from start to stop: the size limits
    /// whose units agree and both offsets move, everything else stays that of start. The box plays no
    /// part in the result.
    static VisualStagePosition interpolate(const VisualStagePosition& start, const VisualStagePosition& stop,
                                           double fraction, const VisualStageBox& box);

    int32_t horizontalAlignment = kCenterAligned;
    int32_t verticalAlignment = kMiddleAligned;
    int32_t depthAlignment = kFrontAligned;

    double topMargin = 0.0;
    double leftMargin = 0.0;
    double bottomMargin = 0.0;
    double rightMargin = 0.0;

    double minTopMargin = 0.0;
    double minLeftMargin = 0.0;
    double minBottomMargin = 0.0;
    double minRightMargin = 0.0;

    double minWidth = 5.0;
    double maxWidth = 0.0;
    double minHeight = 5.0;
    double maxHeight = 0.0;

    int32_t topMarginUnit = kPixel;
    int32_t leftMarginUnit = kPixel;
    int32_t rightMarginUnit = kPixel;
    int32_t bottomMarginUnit = kPixel;

    int32_t minTopMarginUnit = kPixel;
    int32_t minLeftMarginUnit = kPixel;
    int32_t minRightMarginUnit = kPixel;
    int32_t minBottomMarginUnit = kPixel;

    int32_t minWidthUnit = kPixel;
    int32_t maxWidthUnit = kPixel;
    int32_t minHeightUnit = kPixel;
    int32_t maxHeightUnit = kPixel;

    /// Added to the left and right edges after the layout, in stage units.
    double horizontalCoordOffset = 0.0;
    /// Added to the top and bottom edges after the layout, in stage units.
    double verticalCoordOffset = 0.0;
};

} // namespace Vavavo
