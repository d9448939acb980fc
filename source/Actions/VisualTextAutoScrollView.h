#pragma once

#include "PixelSize.h"
#include "VertexChain.h"
#include "VisualObject.h"
#include "VisualStringStyle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

class VisualImage;
class VisualStyledString;

/// A multi-line styled text (the lyrics) in a box that hangs from the top edge of the canvas,
/// centred horizontally and clipped by a scissor rectangle, scrolled from its first to its last line
/// as a progress value goes from 0 to 1. Each line becomes its own white image only while it is
/// visible and is drawn on a quad whose vertex colours carry the text colour, so colour and opacity
/// change without rendering text again. Render thread only.
///
/// The cost does not grow with the text. A layout scans the text for its lines but measures only the
/// first kLinesMeasuredByLayout of them; the others count with the height of "Tg" (which is exact for
/// every line that does not wrap) until they are measured: those near the view at once, the rest a
/// few per update in text order. Line tops come from a running-sum tree, so finding the lines in view
/// costs the logarithm of the line count plus the lines in view. Lines longer than kLongestLineUnits
/// are cut into pieces at a blank, so that no single line needs an image of unbounded size.
class VisualTextAutoScrollView : public VisualObject {
public:
    /// Lines measured by a layout, in text order; ordinary lyrics are thus measured whole.
    static constexpr uint32_t kLinesMeasuredByLayout = 512;
    /// Lines measured by an update, in text order, beside those measured because they come into view.
    static constexpr uint32_t kLinesMeasuredPerUpdate = 8;
    /// Lines before and after the visible ones that are measured before they come into view.
    static constexpr uint32_t kMeasuredMarginLines = 8;
    /// Longest piece of text that becomes one line (UTF-16 units).
    static constexpr uint32_t kLongestLineUnits = 1024;
    /// Most lines that one update shows, whatever their heights (lines that failed to measure have none).
    static constexpr uint32_t kMostLinesInView = 1024;

    /// No text; the maximum height is the canvas height.
    VisualTextAutoScrollView();
    /// The same identity and a copy of the text; no line table until layout().
    VisualTextAutoScrollView(const VisualTextAutoScrollView& other);
    VisualTextAutoScrollView& operator=(const VisualTextAutoScrollView& other);
    ~VisualTextAutoScrollView() override;

    VisualTextAutoScrollView* clone() const override;

    /// Replaces the text by a copy and lays it out.
    void setStyledString(const VisualStyledString& text);
    /// Gives the text a copy of style. Sizes and line images stay: colour changes show through the
    /// vertex colours at the next update; a new font or size needs layout().
    void setStyle(const VisualStringStyle& style);
    /// A copy of the text's style (the default style without text).
    VisualStringStyle getStyle() const;
    void setMaxHeight(uint32_t pixels);
    uint32_t getMaxHeight() const { return maxHeight; }
    /// Rebuilds the line table from the text, wrapping at the canvas width; drops every line image.
    void layout();
    /// (widest line, min(maximum height, total height)); (0, 0) without text.
    PixelSize getSize() const;
    /// Shows the text scrolled to progress (0 ... 1): finds the visible lines, renders the newly
    /// visible ones, releases those that left the view and draws.
    void update(float progress);

    /// The scroll curve: waits briefly at both ends and moves in a raised cosine between them.
    static float easeProgress(float progress);

    // What the line table and the last update hold, for tests and benchmarks.
    uint32_t getLineCount() const;
    /// Whether the last update found lines to show; the range below is meaningful only then.
    bool hasVisibleLines() const { return visibleLinesFound; }
    uint32_t getFirstVisibleLine() const { return firstVisibleLine; }
    uint32_t getLastVisibleLine() const { return lastVisibleLine; }
    /// Top of a line in pixels from the top of the text (the heights of all lines before it).
    uint64_t getLineTop(uint32_t index) const;
    uint32_t getLineHeight(uint32_t index) const;
    uint32_t getLineWidth(uint32_t index) const;
    bool lineIsMeasured(uint32_t index) const;
    bool lineHasImage(uint32_t index) const;
    uint64_t getTotalHeight() const { return totalHeight; }
    uint32_t getWidestLine() const { return widestLine; }
    /// Pixels by which the last update moved the text up.
    double getScrollOffsetInPixels() const { return scrollOffsetInPixels; }
    /// Lines measured through the text engine, and line images rendered, since construction.
    uint64_t getMeasuredLineCount() const { return measuredLineCount; }
    uint64_t getRenderedLineCount() const { return renderedLineCount; }
    /// Line images held now.
    uint32_t getLineImageCount() const;

private:
    struct TextLine;

    void deleteLines();
    /// Appends the lines of the text (units start ... start + count, no break inside), cut into pieces.
    void appendLine(const uint16_t* units, uint32_t start, uint32_t count);
    void measureLine(uint32_t index);
    /// Measures up to count unmeasured lines in text order.
    void measureInTextOrder(uint32_t count);
    /// Measures the unmeasured lines around the visible range; whether any height changed.
    bool measureAroundVisibleLines();
    void setLineHeight(uint32_t index, uint32_t height);
    uint64_t heightBefore(uint32_t index) const;
    /// Index of the first line whose bottom lies below offset pixels from the top, or the line count.
    uint32_t lineAtOffset(uint64_t offset) const;
    void computeVisibleRange(float easedProgress);
    void updateLineImages();
    void renderLine(uint32_t index);
    void draw(float easedProgress);
    uint64_t overflow() const;

    std::unique_ptr<VisualStyledString> text;
    std::vector<TextLine> lines;
    /// Running sums of the line heights (a Fenwick tree: entry i covers the i & -i lines up to line i).
    std::vector<uint64_t> heightTree;
    uint64_t totalHeight = 0;
    uint32_t widestLine = 0;
    uint32_t maxHeight = 0;
    /// Size of "Tg" in the text's style: the height of a line that does not wrap, and of a blank one.
    PixelSize blankLineSize;
    uint32_t nextLineToMeasure = 0;
    bool visibleLinesFound = false;
    uint32_t firstVisibleLine = 0;
    uint32_t lastVisibleLine = 0;
    /// Lines that may hold images: the visible range of the previous update.
    bool imageRangeSet = false;
    uint32_t firstImageLine = 0;
    uint32_t lastImageLine = 0;
    double scrollOffsetInPixels = 0.0;
    uint64_t measuredLineCount = 0;
    uint64_t renderedLineCount = 0;
    /// The quad each line is drawn on, reused from line to line.
    VertexChain quad;
};

} // namespace Vavavo
