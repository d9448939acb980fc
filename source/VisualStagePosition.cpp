/*
 * Copies, resets, compares and blends stage positions as plain values. No layout happens here:
 * interpolate works from the two positions alone, while reset and clone rely on the class's
 * default values and copy constructor.
 */
#include "VisualStagePosition.h"

#include <new>

namespace Vavavo {

// The copy has exactly this class's type, so a derived class has to override clone to keep fields
// of its own. Null comes back when memory runs out.
VisualStagePosition* VisualStagePosition::clone() const {
    return new (std::nothrow) VisualStagePosition(*this);
}

void VisualStagePosition::reset() {
    *this = VisualStagePosition();
}

bool VisualStagePosition::operator==(const VisualStagePosition& other) const {
    // Doubles are compared exactly, without a tolerance, and units count even beside a value of 0:
    // a margin of 0 pixels differs from one of 0 percent. A field added to the class has to be
    // added here too, or a change to it goes unnoticed.
    return horizontalAlignment == other.horizontalAlignment && verticalAlignment == other.verticalAlignment &&
           depthAlignment == other.depthAlignment && topMargin == other.topMargin &&
           leftMargin == other.leftMargin && bottomMargin == other.bottomMargin &&
           rightMargin == other.rightMargin && minTopMargin == other.minTopMargin &&
           minLeftMargin == other.minLeftMargin && minBottomMargin == other.minBottomMargin &&
           minRightMargin == other.minRightMargin && minWidth == other.minWidth &&
           maxWidth == other.maxWidth && minHeight == other.minHeight && maxHeight == other.maxHeight &&
           topMarginUnit == other.topMarginUnit && leftMarginUnit == other.leftMarginUnit &&
           rightMarginUnit == other.rightMarginUnit && bottomMarginUnit == other.bottomMarginUnit &&
           minTopMarginUnit == other.minTopMarginUnit && minLeftMarginUnit == other.minLeftMarginUnit &&
           minRightMarginUnit == other.minRightMarginUnit &&
           minBottomMarginUnit == other.minBottomMarginUnit && minWidthUnit == other.minWidthUnit &&
           maxWidthUnit == other.maxWidthUnit && minHeightUnit == other.minHeightUnit &&
           maxHeightUnit == other.maxHeightUnit && horizontalCoordOffset == other.horizontalCoordOffset &&
           verticalCoordOffset == other.verticalCoordOffset;
}

namespace {

// Linear and not clamped: from 100 to 200, fraction 0.25 gives 125 and fraction 1.5 gives 250.
double between(double from, double to, double fraction) {
    return from + (to - from) * fraction;
}

} // namespace

VisualStagePosition VisualStagePosition::interpolate(const VisualStagePosition& start,
                                                     const VisualStagePosition& stop, double fraction,
                                                     const VisualStageBox& /*box*/) {
    // Alignments, margins and units stay those of start even at fraction 1.0, so a minWidth going
    // from 50 pixels to 20 percent is still 50 pixels there.
    VisualStagePosition result(start);
    // A limit cannot move between pixels and percent; such a limit keeps its start value.
    if (start.minWidthUnit == stop.minWidthUnit) {
        result.minWidth = between(start.minWidth, stop.minWidth, fraction);
    }
    if (start.maxWidthUnit == stop.maxWidthUnit) {
        result.maxWidth = between(start.maxWidth, stop.maxWidth, fraction);
    }
    if (start.minHeightUnit == stop.minHeightUnit) {
        result.minHeight = between(start.minHeight, stop.minHeight, fraction);
    }
    if (start.maxHeightUnit == stop.maxHeightUnit) {
        result.maxHeight = between(start.maxHeight, stop.maxHeight, fraction);
    }
    // Offsets are in stage units on both sides, so they need no unit check.
    result.horizontalCoordOffset = between(start.horizontalCoordOffset, stop.horizontalCoordOffset, fraction);
    result.verticalCoordOffset = between(start.verticalCoordOffset, stop.verticalCoordOffset, fraction);
    return result;
}

} // namespace Vavavo
