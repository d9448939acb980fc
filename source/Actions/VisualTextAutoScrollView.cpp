/*
 * Splits a styled text into lines and draws the stretch that belongs to a play progress, clipped
 * to a box at the top of the canvas. layout cuts the text and gives each line an estimated height,
 * so it must run before update can show anything. update then eases the progress, measures a few
 * more lines, finds the visible range, renders images for it and draws them. The line heights are
 * shared through heightTree, a binary indexed tree that turns a scroll offset into a line, and a
 * line into its top, without walking the whole text.
 */
#include "Actions/VisualTextAutoScrollView.h"

#include "Tools/VisualString.h"
#include "VisualCamera.h"
#include "VisualGraphics.h"
#include "VisualImage.h"
#include "VisualStyledString.h"

#include <algorithm>
#include <cmath>

namespace Vavavo {

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kCarriageReturn = 13;
constexpr uint16_t kSpace = 32;
/// Measuring and the visible range may need each other's result a few times before they agree.
constexpr int kRangePasses = 3;

bool isLineBreak(uint16_t unit) {
    return unit == kLineFeed || unit == kCarriageReturn;
}

bool isBlankUnit(uint16_t unit) {
    return unit == kTab || unit == kSpace || isLineBreak(unit);
}

// True for the first unit of a surrogate pair, such as 0xD83D in 0xD83D 0xDE00; a cut right after
// it would split one character.
bool isHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

uint32_t canvasWidth() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    return graphics != nullptr ? graphics->getCanvasPixelWidth() : 0;
}

uint32_t canvasHeight() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    return graphics != nullptr ? graphics->getCanvasPixelHeight() : 0;
}

} // namespace

// One drawn line: a whole line of the text, or one piece of a line too long for a single image.
// Size and measured last until the next layout, while image and skipRender last only as long as
// the line stays in the visible range.
struct VisualTextAutoScrollView::TextLine {
    /// The line's units within the text.
    uint32_t start = 0;
    uint32_t length = 0;
    // Stays 0 for a line with ink until it is measured, so widestLine knows nothing of it before
    // then.
    uint32_t width = 0;
    // Once layout has built the tree, change this through setLineHeight only; otherwise heightTree
    // and totalHeight no longer match the lines.
    uint32_t height = 0;
    /// Nothing but tabs and blanks (or nothing at all): measured as "Tg", never rendered.
    bool blank = false;
    /// width and height come from the text engine (or from "Tg" for a blank line), not the estimate.
    bool measured = false;
    /// Nothing to render for this stretch of visibility (empty, or the rendering failed).
    bool skipRender = false;
    /// The rendered line while it is visible.
    std::unique_ptr<VisualImage> image;
};

// The four vertices are made once, and draw overwrites them for each line.
VisualTextAutoScrollView::VisualTextAutoScrollView() : maxHeight(canvasHeight()) {
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    for (int corner = 0; corner < 4; ++corner) {
        quad.addVertex(new Vertex(0.0, 0.0, 0.0, 0.0, 0.0, white));
    }
}

// Takes over the text but neither the lines nor the maximum height, which comes from the present
// canvas. The copy shows nothing until layout has run on it.
VisualTextAutoScrollView::VisualTextAutoScrollView(const VisualTextAutoScrollView& other)
    : VisualTextAutoScrollView() {
    static_cast<VisualObject&>(*this) = static_cast<const VisualObject&>(other);
    if (other.text) {
        text = std::make_unique<VisualStyledString>(*other.text);
    }
}

// The lines refer to positions in the old text, so they are dropped and layout has to follow.
// Assigning the view to itself leaves its lines in place.
VisualTextAutoScrollView& VisualTextAutoScrollView::operator=(const VisualTextAutoScrollView& other) {
    if (this != &other) {
        VisualObject::operator=(other);
        deleteLines();
        text = other.text ? std::make_unique<VisualStyledString>(*other.text) : nullptr;
        maxHeight = canvasHeight();
        scrollOffsetInPixels = 0.0;
    }
    return *this;
}

VisualTextAutoScrollView::~VisualTextAutoScrollView() {
    deleteLines();
}

VisualTextAutoScrollView* VisualTextAutoScrollView::clone() const {
    return new VisualTextAutoScrollView(*this);
}

// The copy is made before the old text is released, and the layout follows at once because the old
// lines hold offsets into the old text.
void VisualTextAutoScrollView::setStyledString(const VisualStyledString& newText) {
    text = std::make_unique<VisualStyledString>(newText);
    layout();
}

// Colour and horizontal alignment count from the next draw. Anything that alters the size or shape
// of the letters needs a layout as well, since measured sizes and rendered images keep the old
// style. Without a text the style is dropped.
void VisualTextAutoScrollView::setStyle(const VisualStringStyle& style) {
    if (text) {
        text->setStyle(style);
    }
}

VisualStringStyle VisualTextAutoScrollView::getStyle() const {
    return text ? text->getStyle() : VisualStringStyle();
}

// Needs no layout: line sizes do not depend on it, and the next update works out range and
// overflow from it.
void VisualTextAutoScrollView::setMaxHeight(uint32_t pixels) {
    maxHeight = pixels;
}

void VisualTextAutoScrollView::deleteLines() {
    lines.clear();
    lines.shrink_to_fit();
    heightTree.clear();
    heightTree.shrink_to_fit();
    totalHeight = 0;
    widestLine = 0;
    nextLineToMeasure = 0;
    // Both flags must fall together with the lines, or updateLineImages and getLineImageCount
    // would index lines that are gone.
    visibleLinesFound = false;
    imageRangeSet = false;
}

void VisualTextAutoScrollView::layout() {
    deleteLines();
    if (!text) {
        return;
    }
    const uint16_t* units = text->getCodeUnits();
    const uint32_t length = text->getLength();
    if (units != nullptr) {
        // The lines as VisualString counts them: CR LF and LF CR are one break, a repeated break unit
        // ends an empty line, a break at the very end opens no line of its own.
        uint32_t lineStart = 0;
        uint32_t lineLength = 0;
        bool breakSeen = false;
        bool previousWasBreak = false;
        uint16_t firstBreakUnit = 0;
        // For "a", CR, LF, CR, LF, "b": the first CR ends "a", the LF after it only moves
        // lineStart, the second CR equals firstBreakUnit and ends an empty line, and "b" is added
        // after the loop. That makes three lines.
        for (uint32_t i = 0; i < length; ++i) {
            const uint16_t unit = units[i];
            if (!isLineBreak(unit)) {
                ++lineLength;
                previousWasBreak = false;
                continue;
            }
            const bool startsBreak = !breakSeen || !previousWasBreak;
            if (startsBreak || unit == firstBreakUnit) {
                appendLine(units, lineStart, lineLength);
                if (startsBreak) {
                    firstBreakUnit = unit;
                    breakSeen = true;
                }
            }
            lineStart = i + 1;
            lineLength = 0;
            previousWasBreak = true;
        }
        if (lineLength > 0) {
            appendLine(units, lineStart, lineLength);
        }
    }
    if (lines.empty()) {
        return;
    }

    // Every line counts as one of "Tg" until it is measured; a blank line keeps that size.
    VisualStyledString sample;
    // One measurement stands in for the whole text, so a long text has a usable total height
    // before its lines are measured.
    sample.setString(VisualString("Tg"));
    sample.setStyle(text->getStyle());
    blankLineSize = sample.bitmapPixelRect(canvasWidth(), 0);
    const size_t count = lines.size();
    heightTree.assign(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        TextLine& line = lines[i];
        line.height = blankLineSize.height;
        if (line.blank) {
            line.width = blankLineSize.width;
            line.measured = true;
            widestLine = std::max(widestLine, line.width);
        }
        // Running sums built in one pass: each entry hands its sum on to the entry that covers it.
        const size_t entry = i + 1;
        heightTree[entry] += line.height;
        // entry & (~entry + 1) is the lowest set bit of entry, which is also the number of lines
        // the entry sums up. Entry 6 covers the 5th and 6th line and hands its sum to entry 8.
        // Entries are visited in rising order, so a sum is complete before it is passed on.
        const size_t parent = entry + (entry & (~entry + 1));
        if (parent <= count) {
            heightTree[parent] += heightTree[entry];
        }
        totalHeight += line.height;
    }
    // The first lines get their real sizes now; update works through the rest in small portions,
    // so a long text does not hold up a single call.
    measureInTextOrder(kLinesMeasuredByLayout);
}

// Adds the line in pieces of at most kLongestLineUnits. The loop tests at its end so that an empty
// line, with count 0, still gets its entry and keeps its room.
void VisualTextAutoScrollView::appendLine(const uint16_t* units, uint32_t start, uint32_t count) {
    do {
        uint32_t pieceLength = count;
        if (count > kLongestLineUnits) {
            // Cut after the last blank in the second half of the piece, else where the piece is full
            // (never between the two halves of a surrogate pair).
            pieceLength = kLongestLineUnits;
            // Searching backwards finds the last blank, which stays at the end of this piece.
            // Stopping at the half keeps an early blank from producing a very short piece.
            for (uint32_t i = kLongestLineUnits; i > kLongestLineUnits / 2; --i) {
                const uint16_t unit = units[start + i - 1];
                if (unit == kSpace || unit == kTab) {
                    pieceLength = i;
                    break;
                }
            }
            if (pieceLength == kLongestLineUnits && isHighSurrogate(units[start + pieceLength - 1])) {
                --pieceLength;
            }
        }
        TextLine line;
        line.start = start;
        line.length = pieceLength;
        // Also true for a piece without units, so empty lines are treated as blank ones.
        line.blank = std::all_of(units + start, units + start + pieceLength, isBlankUnit);
        lines.push_back(std::move(line));
        start += pieceLength;
        count -= pieceLength;
    } while (count > 0);
}

// Replaces the estimate with the real size. The new height goes through setLineHeight, which still
// needs the old one to work out the difference.
void VisualTextAutoScrollView::measureLine(uint32_t index) {
    TextLine& line = lines[index];
    PixelSize size = blankLineSize;
    if (!line.blank) {
        VisualStyledString piece;
        piece.setString(VisualString(text->getCodeUnits() + line.start, static_cast<int32_t>(line.length)));
        piece.setStyle(text->getStyle());
        size = piece.bitmapPixelRect(canvasWidth(), 0);
        ++measuredLineCount;
    }
    line.width = size.width;
    line.measured = true;
    widestLine = std::max(widestLine, size.width);
    setLineHeight(index, size.height);
}

// Only lines that really get measured use up count; blank lines and those already measured near
// the view are passed over for free. nextLineToMeasure moves forward only, until deleteLines
// resets it.
void VisualTextAutoScrollView::measureInTextOrder(uint32_t count) {
    const uint32_t lineCount = getLineCount();
    while (count > 0 && nextLineToMeasure < lineCount) {
        if (!lines[nextLineToMeasure].measured) {
            measureLine(nextLineToMeasure);
            --count;
        }
        ++nextLineToMeasure;
    }
}

// Returns true only when a height differed from its estimate, because only then can the visible
// range have moved. Needs a range from computeVisibleRange, which also guarantees at least one
// line for the subtraction below.
bool VisualTextAutoScrollView::measureAroundVisibleLines() {
    if (!visibleLinesFound) {
        return false;
    }
    const uint32_t from =
        firstVisibleLine > kMeasuredMarginLines ? firstVisibleLine - kMeasuredMarginLines : 0;
    const uint32_t to = std::min(getLineCount() - 1, lastVisibleLine + kMeasuredMarginLines);
    bool changed = false;
    for (uint32_t i = from; i <= to; ++i) {
        if (!lines[i].measured) {
            const uint32_t estimate = lines[i].height;
            measureLine(i);
            changed = changed || lines[i].height != estimate;
        }
    }
    return changed;
}

void VisualTextAutoScrollView::setLineHeight(uint32_t index, uint32_t height) {
    TextLine& line = lines[index];
    // Unsigned arithmetic wraps, so a smaller height subtracts correctly.
    const uint64_t delta = uint64_t{height} - uint64_t{line.height};
    line.height = height;
    const size_t count = lines.size();
    // Visits just the entries that cover this line: with 8 lines, index 4 updates entries 5, 6 and
    // 8.
    for (size_t entry = size_t{index} + 1; entry <= count; entry += entry & (~entry + 1)) {
        heightTree[entry] += delta;
    }
    totalHeight += delta;
}

// Sums the heights of the first index lines by removing the lowest set bit each time: index 6 adds
// entry 6 (5th and 6th line) and entry 4 (1st to 4th). An index past the end gives the total
// height.
uint64_t VisualTextAutoScrollView::heightBefore(uint32_t index) const {
    uint64_t sum = 0;
    for (size_t entry = std::min<size_t>(index, lines.size()); entry > 0; entry -= entry & (~entry + 1)) {
        sum += heightTree[entry];
    }
    return sum;
}

// With heights 10, 20 and 30, offset 29 gives index 1 and offset 30 gives index 2, since a line
// ending exactly at the offset is already passed. An offset at or beyond the total height gives
// the line count, so the caller must limit the result.
uint32_t VisualTextAutoScrollView::lineAtOffset(uint64_t offset) const {
    // Descends the tree: position ends as the number of lines whose bottom lies at or above offset.
    const size_t count = lines.size();
    size_t step = 1;
    while (step * 2 <= count) {
        step *= 2;
    }
    size_t position = 0;
    uint64_t remaining = offset;
    for (; step > 0; step /= 2) {
        const size_t next = position + step;
        if (next <= count && heightTree[next] <= remaining) {
            position = next;
            remaining -= heightTree[next];
        }
    }
    return static_cast<uint32_t>(position);
}

// The distance the text can scroll. The comparison comes first because the unsigned difference
// would wrap for a text shorter than the view.
uint64_t VisualTextAutoScrollView::overflow() const {
    return totalHeight > maxHeight ? totalHeight - maxHeight : 0;
}

// Ten lines of 30 in a view of 100 overflow by 200; at progress 0.5 the scroll is 100, so index 3
// (top at 90) comes first. The heights after it reach 120 at index 7, which ends the range.
void VisualTextAutoScrollView::computeVisibleRange(float easedProgress) {
    const uint32_t count = getLineCount();
    visibleLinesFound = count > 0;
    if (count == 0) {
        return;
    }
    if (totalHeight <= maxHeight) {
        firstVisibleLine = 0;
        lastVisibleLine = std::min(count, kMostLinesInView) - 1;
        return;
    }
    const auto scroll = static_cast<uint64_t>(static_cast<double>(overflow()) * easedProgress);
    // With maxHeight 0 and full progress the scroll equals the total height, and lineAtOffset then
    // returns one past the last line.
    firstVisibleLine = std::min(lineAtOffset(scroll), count - 1);
    lastVisibleLine = firstVisibleLine;
    if (firstVisibleLine == count - 1 || lines[firstVisibleLine].height > maxHeight) {
        return;
    }
    // Bounds the number of images held at once, even when many lines have little or no height.
    const uint32_t lastAllowed = std::min(count - 1, firstVisibleLine + kMostLinesInView - 1);
    // The first line is left out of the sum because it may be almost scrolled away; the lines
    // after it must fill the view by themselves.
    uint64_t sum = 0;
    for (uint32_t j = firstVisibleLine + 1; j <= lastAllowed; ++j) {
        sum += lines[j].height;
        lastVisibleLine = j;
        if (sum >= maxHeight) {
            break;
        }
    }
}

void VisualTextAutoScrollView::renderLine(uint32_t index) {
    TextLine& line = lines[index];
    if (line.blank || line.height == 0) {
        // Nothing would show: blanks draw no ink, and a line that failed to measure takes no room.
        line.skipRender = true;
        return;
    }
    VisualStyledString piece;
    piece.setString(VisualString(text->getCodeUnits() + line.start, static_cast<int32_t>(line.length)));
    // White lines take the text colour from the vertex colours they are drawn with.
    VisualStringStyle white = text->getStyle();
    white.fontColor = RGBAColor(1.0, 1.0, 1.0, 1.0);
    piece.setStyle(white);
    // Counts attempts, including those that give no image.
    ++renderedLineCount;
    line.image = VisualImage::createWithStyledString(piece);
    // Remembers a failure, so that the line is not rendered again on each update while it stays
    // visible.
    line.skipRender = !line.image;
}

void VisualTextAutoScrollView::updateLineImages() {
    if (imageRangeSet) {
        for (uint32_t i = firstImageLine; i <= lastImageLine; ++i) {
            if (!visibleLinesFound || i < firstVisibleLine || i > lastVisibleLine) {
                lines[i].image.reset();
                // A line whose rendering failed gets another try when it comes back into view.
                lines[i].skipRender = false;
            }
        }
    }
    imageRangeSet = visibleLinesFound;
    if (!visibleLinesFound) {
        return;
    }
    firstImageLine = firstVisibleLine;
    lastImageLine = lastVisibleLine;
    for (uint32_t i = firstVisibleLine; i <= lastVisibleLine; ++i) {
        if (!lines[i].image && !lines[i].skipRender) {
            renderLine(i);
        }
    }
}

// The progress is eased once, so range and drawing agree on the scroll. Real heights can shift the
// range onto lines not yet measured, hence the repeated passes; their limit bounds the work when
// heights keep changing. Images are made only after the range has settled or the passes have run
// out.
void VisualTextAutoScrollView::update(float progress) {
    const float easedProgress = easeProgress(progress);
    measureInTextOrder(kLinesMeasuredPerUpdate);
    computeVisibleRange(easedProgress);
    for (int pass = 0; pass < kRangePasses && measureAroundVisibleLines(); ++pass) {
        computeVisibleRange(easedProgress);
    }
    updateLineImages();
    draw(easedProgress);
}

void VisualTextAutoScrollView::draw(float easedProgress) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    VisualCamera camera;
    camera.setOrthographicProjection();
    const uint32_t width = canvasWidth();
    const uint32_t height = canvasHeight();
    const PixelSize size = getSize();
    // Negative when the widest line is wider than the canvas; the text then sticks out on both
    // sides, and only the scissor box is held at the edge.
    const auto left = static_cast<int64_t>((static_cast<double>(width) - widestLine) / 2.0);
    const int64_t bottom = static_cast<int64_t>(height) - size.height;
    // A box wider or taller than the canvas starts at its edge.
    graphics->enableScissor(size.width, size.height, left > 0 ? static_cast<uint32_t>(left) : 0,
                            bottom > 0 ? static_cast<uint32_t>(bottom) : 0);
    scrollOffsetInPixels = 0.0;
    if (!visibleLinesFound) {
        graphics->disableScissor();
        return;
    }
    if (totalHeight > maxHeight) {
        // How far the first visible line is pushed above the top edge: a scroll of 100 with 90
        // pixels of lines before it leaves 10.
        scrollOffsetInPixels = static_cast<double>(overflow()) * easedProgress -
                               static_cast<double>(heightBefore(firstVisibleLine));
    }
    const double offset = graphics->yPixelToCoord(scrollOffsetInPixels, camera);
    const double baseX = camera.getLeftCoord() + graphics->xPixelToCoord(static_cast<double>(left), camera);
    const VisualStringStyle& style = text->getStyle();
    const RGBAColor& color = style.fontColor;
    const double depth = camera.getNearPos();
    const double top = camera.getTopCoord();

    // Counted from the first visible line, not from the start of the text, since the offset above
    // has already taken off the lines before it.
    uint64_t y = 0;
    for (uint32_t i = firstVisibleLine; i <= lastVisibleLine; ++i) {
        const TextLine& line = lines[i];
        if (line.image) {
            // Not negative, because widestLine has taken in the width of each measured line. A
            // widest line of 300 and a line of 201 leave 99, so centring moves it by 49.
            const int64_t room = static_cast<int64_t>(widestLine) - line.width;
            double lineX = baseX;
            if (style.horizontalAlignment == VisualStringStyle::kCentered) {
                lineX += graphics->xPixelToCoord(static_cast<double>(room / 2), camera);
            } else if (style.horizontalAlignment == VisualStringStyle::kRightAligned) {
                lineX += graphics->xPixelToCoord(static_cast<double>(room), camera);
            }
            const double topEdge = top - graphics->yPixelToCoord(static_cast<double>(y), camera) + offset;
            const double bottomEdge =
                top - graphics->yPixelToCoord(static_cast<double>(y + line.image->getHeight()), camera) +
                offset;
            const double rightEdge = lineX + graphics->xPixelToCoord(line.image->getWidth(), camera);
            const double logicalWidth = line.image->getLogicalWidth();
            const double logicalHeight = line.image->getLogicalHeight();
            // Place and texture coordinates of each corner: the quad's size comes from getWidth
            // and getHeight, the texture coordinates from the logical size, with t at 0 on the
            // bottom edge.
            const double corners[4][4] = {{lineX, topEdge, 0.0, logicalHeight},
                                          {lineX, bottomEdge, 0.0, 0.0},
                                          {rightEdge, bottomEdge, logicalWidth, 0.0},
                                          {rightEdge, topEdge, logicalWidth, logicalHeight}};
            for (size_t corner = 0; corner < 4; ++corner) {
                Vertex* vertex = quad.at(corner);
                vertex->x = corners[corner][0];
                vertex->y = corners[corner][1];
                vertex->z = depth;
                vertex->s = corners[corner][2];
                vertex->t = corners[corner][3];
                // Read from the style at each draw, so a changed text colour shows without
                // rendering the line again.
                vertex->color = color;
            }
            line.image->draw(quad);
        }
        // Advances for lines without an image too, so blank lines and failed ones keep their room.
        y += line.height;
    }
    graphics->disableScissor();
}

// The box grows wider and its height may change while update measures further lines, as both rest
// on what is known so far. The minimum is taken in 64 bits and cannot exceed maxHeight, so the
// narrowing loses nothing.
PixelSize VisualTextAutoScrollView::getSize() const {
    PixelSize size;
    if (!text) {
        return size;
    }
    size.width = widestLine;
    size.height = static_cast<uint32_t>(std::min<uint64_t>(maxHeight, totalHeight));
    return size;
}

// Stretches the progress by a tenth around its middle, then runs it through a cosine curve with a
// slow start and end. Progress 0 gives q = -0.05 and 1 gives 1.05, so the text rests at the top up
// to about 0.045 and at the bottom from about 0.955. 0.25 becomes q = 0.225 and a result near
// 0.12; 0.5 stays 0.5.
float VisualTextAutoScrollView::easeProgress(float progress) {
    // NaN fails each comparison below and would reach the conversion to a whole scroll offset,
    // which is undefined for it.
    if (std::isnan(progress)) {
        progress = 0.0f;
    }
    float q = 0.0f;
    if (progress < 0.5f) {
        q = progress - (0.5f - progress) * 2.0f * 0.05f;
    } else {
        q = progress + (progress - 0.5f) * 2.0f * 0.05f;
    }
    if (q > 1.0f) {
        return 1.0f;
    }
    if (q < 0.0f) {
        return 0.0f;
    }
    return 0.5f - 0.5f * std::cos(3.1415927f * q);
}

uint32_t VisualTextAutoScrollView::getLineCount() const {
    return static_cast<uint32_t>(lines.size());
}

// Rests on estimates for unmeasured lines above, so the result can change from one update to the
// next.
uint64_t VisualTextAutoScrollView::getLineTop(uint32_t index) const {
    return heightBefore(index);
}

uint32_t VisualTextAutoScrollView::getLineHeight(uint32_t index) const {
    return index < lines.size() ? lines[index].height : 0;
}

uint32_t VisualTextAutoScrollView::getLineWidth(uint32_t index) const {
    return index < lines.size() ? lines[index].width : 0;
}

// True for blank lines right after layout, since the sample's size is final for them.
bool VisualTextAutoScrollView::lineIsMeasured(uint32_t index) const {
    return index < lines.size() && lines[index].measured;
}

bool VisualTextAutoScrollView::lineHasImage(uint32_t index) const {
    return index < lines.size() && lines[index].image != nullptr;
}

// Looking through the image range is enough, because updateLineImages frees the image of any line
// that leaves it.
uint32_t VisualTextAutoScrollView::getLineImageCount() const {
    if (!imageRangeSet) {
        return 0;
    }
    uint32_t count = 0;
    for (uint32_t i = firstImageLine; i <= lastImageLine; ++i) {
        count += lines[i].image ? 1 : 0;
    }
    return count;
}

} // namespace Vavavo
