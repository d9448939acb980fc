/*
 * Checks that a stage position behaves as a plain value (defaults, equality, reset, copy and
 * clone) and how interpolate() blends two of them. A table of single-field changes feeds several
 * tests: applied one at a time it probes equality and reset, and applied together it yields a
 * position that differs from the default in each listed field. The copy test and the last
 * interpolation test compare whole positions, so they rely on equality covering the fields, which
 * the equality test establishes. The interpolation tests share a fixture that supplies the box
 * argument.
 */
#include "VisualStagePosition.h"

#include "LogCapture.h"
#include "VisualStageBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Vavavo::VisualStageBox;
using Vavavo::VisualStagePosition;

namespace {

// Pairs a field's name, used to label failures, with a function that gives the field a value other
// than its default. A change that wrote the default would make the equality test fail. A field
// added to VisualStagePosition needs a row here, or these tests will not notice when equality,
// reset or copying leaves it out.
struct FieldCase {
    const char* field;
    std::function<void(VisualStagePosition&)> change;
};

// One case per field: each alone must tell two positions apart.
const FieldCase kEveryField[] = {
    {"horizontalAlignment", [](VisualStagePosition& p) { p.horizontalAlignment = Vavavo::kLeftAligned; }},
    {"verticalAlignment", [](VisualStagePosition& p) { p.verticalAlignment = Vavavo::kTopAligned; }},
    {"depthAlignment", [](VisualStagePosition& p) { p.depthAlignment = Vavavo::kBackAligned; }},
    {"topMargin", [](VisualStagePosition& p) { p.topMargin = 1.0; }},
    {"leftMargin", [](VisualStagePosition& p) { p.leftMargin = 1.0; }},
    {"bottomMargin", [](VisualStagePosition& p) { p.bottomMargin = 1.0; }},
    {"rightMargin", [](VisualStagePosition& p) { p.rightMargin = 1.0; }},
    {"minTopMargin", [](VisualStagePosition& p) { p.minTopMargin = 1.0; }},
    {"minLeftMargin", [](VisualStagePosition& p) { p.minLeftMargin = 1.0; }},
    {"minBottomMargin", [](VisualStagePosition& p) { p.minBottomMargin = 1.0; }},
    {"minRightMargin", [](VisualStagePosition& p) { p.minRightMargin = 1.0; }},
    {"minWidth", [](VisualStagePosition& p) { p.minWidth = 1.0; }},
    {"maxWidth", [](VisualStagePosition& p) { p.maxWidth = 1.0; }},
    {"minHeight", [](VisualStagePosition& p) { p.minHeight = 1.0; }},
    {"maxHeight", [](VisualStagePosition& p) { p.maxHeight = 1.0; }},
    {"topMarginUnit", [](VisualStagePosition& p) { p.topMarginUnit = Vavavo::kPercent; }},
    {"leftMarginUnit", [](VisualStagePosition& p) { p.leftMarginUnit = Vavavo::kPercent; }},
    {"rightMarginUnit", [](VisualStagePosition& p) { p.rightMarginUnit = Vavavo::kPercent; }},
    {"bottomMarginUnit", [](VisualStagePosition& p) { p.bottomMarginUnit = Vavavo::kPercent; }},
    {"minTopMarginUnit", [](VisualStagePosition& p) { p.minTopMarginUnit = Vavavo::kPercent; }},
    {"minLeftMarginUnit", [](VisualStagePosition& p) { p.minLeftMarginUnit = Vavavo::kPercent; }},
    {"minRightMarginUnit", [](VisualStagePosition& p) { p.minRightMarginUnit = Vavavo::kPercent; }},
    {"minBottomMarginUnit", [](VisualStagePosition& p) { p.minBottomMarginUnit = Vavavo::kPercent; }},
    {"minWidthUnit", [](VisualStagePosition& p) { p.minWidthUnit = Vavavo::kPercent; }},
    {"maxWidthUnit", [](VisualStagePosition& p) { p.maxWidthUnit = Vavavo::kPercent; }},
    {"minHeightUnit", [](VisualStagePosition& p) { p.minHeightUnit = Vavavo::kPercent; }},
    {"maxHeightUnit", [](VisualStagePosition& p) { p.maxHeightUnit = Vavavo::kPercent; }},
    {"horizontalCoordOffset", [](VisualStagePosition& p) { p.horizontalCoordOffset = 0.5; }},
    {"verticalCoordOffset", [](VisualStagePosition& p) { p.verticalCoordOffset = 0.5; }},
};

// interpolate() takes the box for its signature only; a box without an asset serves (its construction
// is reported, which the capture keeps out of the system log).
class VisualStagePositionInterpolationTest : public ::testing::Test {
protected:
    // Must stay declared before the box. Members are constructed in declaration order and
    // destroyed in reverse, so the capture is already active when the box reports its missing
    // asset and remains so until the box is gone.
    LogCapture capture;
    VisualStageBox box{nullptr};
};

} // namespace

TEST(VisualStagePositionTest, ANewPositionIsCentredWithoutMarginsAndFivePixelsAtLeast) {
    const VisualStagePosition p;
    EXPECT_EQ(p.horizontalAlignment, Vavavo::kCenterAligned);
    EXPECT_EQ(p.verticalAlignment, Vavavo::kMiddleAligned);
    EXPECT_EQ(p.depthAlignment, Vavavo::kFrontAligned);
    for (double margin : {p.topMargin, p.leftMargin, p.bottomMargin, p.rightMargin, p.minTopMargin,
                          p.minLeftMargin, p.minBottomMargin, p.minRightMargin}) {
        EXPECT_EQ(margin, 0.0);
    }
    // The default minimum of 5.0 is greater than the default maximum of 0.0, so code that uses
    // these limits cannot assume that the minimum is at most the maximum.
    EXPECT_EQ(p.minWidth, 5.0);
    EXPECT_EQ(p.maxWidth, 0.0);
    EXPECT_EQ(p.minHeight, 5.0);
    EXPECT_EQ(p.maxHeight, 0.0);
    for (int32_t unit : {p.topMarginUnit, p.leftMarginUnit, p.rightMarginUnit, p.bottomMarginUnit,
                         p.minTopMarginUnit, p.minLeftMarginUnit, p.minRightMarginUnit, p.minBottomMarginUnit,
                         p.minWidthUnit, p.maxWidthUnit, p.minHeightUnit, p.maxHeightUnit}) {
        EXPECT_EQ(unit, Vavavo::kPixel);
    }
    EXPECT_EQ(p.horizontalCoordOffset, 0.0);
    EXPECT_EQ(p.verticalCoordOffset, 0.0);
}

TEST(VisualStagePositionTest, EveryFieldTakesPartInEqualityAndResetRestoresIt) {
    for (const FieldCase& c : kEveryField) {
        SCOPED_TRACE(c.field);
        // A fresh position for each row keeps the changes apart, so one field that is compared
        // correctly cannot hide another that is not.
        VisualStagePosition changed;
        c.change(changed);
        EXPECT_FALSE(changed == VisualStagePosition());
        // Both operators are checked, since a field could be missing from one of them if they are
        // written separately.
        EXPECT_TRUE(changed != VisualStagePosition());
        // Works on the changed object itself, so a field that reset() forgets keeps its changed
        // value and the comparison after it fails.
        changed.reset();
        EXPECT_TRUE(changed == VisualStagePosition());
    }
}

TEST(VisualStagePositionTest, CopiesAndClonesCarryEveryField) {
    VisualStagePosition source;
    // The changes pile up in one object. A field that a copy fails to carry over would then hold
    // something other than the source's value and show up as a difference.
    for (const FieldCase& c : kEveryField) {
        c.change(source);
    }
    const VisualStagePosition copy(source);
    EXPECT_EQ(copy, source);
    // Built with defaults first so that the next line runs the assignment operator; initialising
    // it from the source directly would call the copy constructor again.
    VisualStagePosition assigned;
    assigned = source;
    EXPECT_EQ(assigned, source);
    // clone() returns a raw pointer that the caller owns, and the unique_ptr frees it even if the
    // assertion below leaves the test early.
    const std::unique_ptr<VisualStagePosition> clone(source.clone());
    // Fatal on purpose, because the next line dereferences the pointer.
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(*clone, source);
}

// Both positions keep the default pixel units, so the size limits are free to move. Each value
// follows start + (stop - start) * fraction; at 0.25, minWidth is 10 + 100 * 0.25 = 35 and
// verticalCoordOffset is 2 - 4 * 0.25 = 1.
TEST_F(VisualStagePositionInterpolationTest, SizeLimitsOfAgreeingUnitsAndOffsetsMoveByTheFraction) {
    VisualStagePosition start;
    start.minWidth = 10.0;
    start.maxWidth = 20.0;
    start.minHeight = 30.0;
    start.maxHeight = 40.0;
    start.horizontalCoordOffset = -1.0;
    start.verticalCoordOffset = 2.0;
    VisualStagePosition stop;
    // The four limits span 100, 200, 300 and 400, and the two offsets run in opposite directions,
    // so mixing up two fields gives a wrong number at each fraction in the table.
    stop.minWidth = 110.0;
    stop.maxWidth = 220.0;
    stop.minHeight = 330.0;
    stop.maxHeight = 440.0;
    stop.horizontalCoordOffset = 1.0;
    stop.verticalCoordOffset = -2.0;

    struct Case {
        double fraction;
        double minWidth, maxWidth, minHeight, maxHeight, horizontal, vertical;
    };
    const Case cases[] = {
        {0.0, 10, 20, 30, 40, -1, 2},
        {0.25, 35, 70, 105, 140, -0.5, 1},
        {0.5, 60, 120, 180, 240, 0, 0},
        {1.0, 110, 220, 330, 440, 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        const VisualStagePosition p = VisualStagePosition::interpolate(start, stop, c.fraction, box);
        EXPECT_DOUBLE_EQ(p.minWidth, c.minWidth);
        EXPECT_DOUBLE_EQ(p.maxWidth, c.maxWidth);
        EXPECT_DOUBLE_EQ(p.minHeight, c.minHeight);
        EXPECT_DOUBLE_EQ(p.maxHeight, c.maxHeight);
        EXPECT_DOUBLE_EQ(p.horizontalCoordOffset, c.horizontal);
        EXPECT_DOUBLE_EQ(p.verticalCoordOffset, c.vertical);
    }
}

// Whether a limit may move is decided for each limit on its own. minWidth and maxHeight change
// from pixels to percent and stay put, while maxWidth and minHeight keep their unit and still
// move, although their counterparts do not.
TEST_F(VisualStagePositionInterpolationTest, ALimitWhoseUnitChangesKeepsItsStartValue) {
    VisualStagePosition start;
    start.minWidth = 10.0;
    start.maxWidth = 20.0;
    start.minHeight = 30.0;
    start.maxHeight = 40.0;
    // Starts from a copy so that the two positions differ only in the fields set below.
    VisualStagePosition stop = start;
    stop.minWidth = 100.0;
    stop.minWidthUnit = Vavavo::kPercent;
    stop.maxWidth = 100.0;
    stop.minHeight = 100.0;
    stop.maxHeight = 100.0;
    stop.maxHeightUnit = Vavavo::kPercent;

    const VisualStagePosition p = VisualStagePosition::interpolate(start, stop, 0.5, box);
    EXPECT_DOUBLE_EQ(p.minWidth, 10.0);
    // The unit has to stay with the value: 10.0 kept from the start but labelled as percent would
    // describe a different size.
    EXPECT_EQ(p.minWidthUnit, Vavavo::kPixel);
    // Halfway from 20 to 100 is 60, and below, halfway from 30 to 100 is 65.
    EXPECT_DOUBLE_EQ(p.maxWidth, 60.0);
    EXPECT_DOUBLE_EQ(p.minHeight, 65.0);
    EXPECT_DOUBLE_EQ(p.maxHeight, 40.0);
    EXPECT_EQ(p.maxHeightUnit, Vavavo::kPixel);
}

TEST_F(VisualStagePositionInterpolationTest, AlignmentsMarginsAndUnitsStayThoseOfTheStart) {
    VisualStagePosition start;
    start.horizontalAlignment = Vavavo::kLeftAligned;
    start.topMargin = 10.0;
    start.minLeftMargin = 5.0;
    VisualStagePosition stop;
    // Makes the stop differ from the start nearly everywhere, including a percent unit for each
    // size limit where the start has pixels.
    for (const FieldCase& c : kEveryField) {
        c.change(stop);
    }
    // The table row sets kLeftAligned, which is also the start's value, so without this line a
    // wrongly copied horizontal alignment would go unnoticed.
    stop.horizontalAlignment = Vavavo::kRightAligned;
    stop.topMargin = 50.0;
    stop.minLeftMargin = 50.0;

    // At a fraction of 1.0 anything that is blended arrives at the stop's value, which makes a
    // field that wrongly moves as visible as possible.
    VisualStagePosition p = VisualStagePosition::interpolate(start, stop, 1.0, box);
    // Only the offsets move here: every size-limit unit differs between start and stop.
    EXPECT_DOUBLE_EQ(p.horizontalCoordOffset, 0.5);
    EXPECT_DOUBLE_EQ(p.verticalCoordOffset, 0.5);
    // Puts the two offsets back to the start's 0.0, so that the whole-object comparison below
    // covers the remaining fields in one go.
    p.horizontalCoordOffset = 0.0;
    p.verticalCoordOffset = 0.0;
    EXPECT_EQ(p, start);
}
