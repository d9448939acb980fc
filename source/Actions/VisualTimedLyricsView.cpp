/*
 * Shows lyrics in a box that hangs from the top edge of the canvas, scrolled and lit by the
 * playing position. Text is kept as written lines, which own the measurements and images, while
 * timed lines say when a written line is shown, so a repeated line shares one measurement and one
 * image. layout() rebuilds the table of written lines with estimated heights. Each update() then
 * picks the line being sung, finds the lines in view, corrects estimates near them, renders or
 * releases images and draws. Since both tables are joined by index, new lyrics must pass through
 * layout() before the next update().
 */
#include "Actions/VisualTimedLyricsView.h"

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
constexpr uint16_t kSpace = 32;
/// Lines beyond the box either way that are measured before they come into it.
constexpr uint32_t kMeasuredMarginLines = 8;
/// Measuring and the lines in view may need each other's result a few times before they agree.
constexpr int kRangePasses = 3;

// Yields 0 while there is no graphics instance, so callers need no null check of their own.
uint32_t canvasWidth() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    return graphics != nullptr ? graphics->getCanvasPixelWidth() : 0;
}

uint32_t canvasHeight() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    return graphics != nullptr ? graphics->getCanvasPixelHeight() : 0;
}

// Decides both whether a whole line is blank and where the ink of a word ends before its trailing
// blanks.
bool isBlankUnit(uint16_t unit) {
    return unit == kSpace || unit == kTab || unit == kLineFeed;
}

// Works on a copy and scales all four effective components alike, so the style's own colour is
// never dimmed and each draw starts from full strength.
RGBAColor scaled(const RGBAColor& color, double strength) {
    RGBAColor result = color;
    result.effectiveR = color.effectiveR * strength;
    result.effectiveG = color.effectiveG * strength;
    result.effectiveB = color.effectiveB * strength;
    result.effectiveA = color.effectiveA * strength;
    return result;
}

} // namespace

// What is known about one entry of lyrics.lines, at the same index. Several timed lines may point
// here, so nothing in it depends on the time of a particular showing.
struct VisualTimedLyricsView::WrittenLine {
    uint32_t width = 0;
    uint32_t height = 0;
    /// Display lines that show it.
    uint32_t uses = 0;
    bool blank = false;
    // Until this is set, height is only the estimate taken from "Tg" and width is 0.
    bool measured = false;
    /// One row of text: word fill works along it.
    bool singleRow = true;
    /// Nothing to render for this stretch of nearness (blank, or the rendering failed).
    bool skipRender = false;
    /// Update at which it was last near the box.
    uint64_t neededAt = 0;
    // Held only while a timed line showing this text is in view; null for blank lines and after a
    // failed rendering.
    std::unique_ptr<VisualImage> image;
    /// Pixels from the left edge of the line at which each word starts and its ink ends.
    bool edgesMeasured = false;
    // Both lists run parallel to the words of the line. They outlive the image, so a line that
    // comes back into view does not have its words measured again.
    std::vector<double> wordStarts;
    std::vector<double> wordEnds;
};

// The height limit is the canvas height at the time of construction and does not follow later
// canvas changes; setMaxHeight() replaces it. The quad gets its four vertices once, and drawLine()
// only overwrites their values.
VisualTimedLyricsView::VisualTimedLyricsView() : maxHeight(canvasHeight()) {
    const RGBAColor white(1.0, 1.0, 1.0, 1.0);
    for (int corner = 0; corner < 4; ++corner) {
        quad.addVertex(new Vertex(0.0, 0.0, 0.0, 0.0, 0.0, white));
    }
}

VisualTimedLyricsView::~VisualTimedLyricsView() = default;

void VisualTimedLyricsView::setLyrics(const VisualTimeTagReader::Lyrics& newLyrics,
                                      const VisualStringStyle& newStyle) {
    lyrics = newLyrics;
    style = newStyle;
    layout();
}

// Nothing is measured again here. The colour is read at every draw and so shows at the next
// update, but heights, widths and word edges stay as measured with the earlier style until
// layout() runs.
void VisualTimedLyricsView::setStyle(const VisualStringStyle& newStyle) {
    style = newStyle;
}

// Needs no layout, because getSize() applies the limit each time it is asked.
void VisualTimedLyricsView::setMaxHeight(uint32_t pixels) {
    maxHeight = pixels;
}

void VisualTimedLyricsView::layout() {
    // Clearing the table frees the images with it. heldImages holds indices into this table, so it
    // has to be emptied together with it.
    writtenLines.clear();
    writtenLines.resize(lyrics.lines.size());
    heldImages.clear();
    drawnLines.clear();
    totalHeight = 0;
    widestLine = 0;
    nextLineToMeasure = 0;
    currentLine = -1;
    if (lyrics.timedLines.empty()) {
        return;
    }
    VisualStyledString sample;
    sample.setString(VisualString("Tg"));
    sample.setStyle(style);
    // Wraps at the canvas width; this size serves as the height estimate of unmeasured lines, the
    // full size of blank ones and the yardstick for telling one row from several.
    blankLineSize = sample.bitmapPixelRect(canvasWidth(), 0);
    for (size_t i = 0; i < writtenLines.size(); ++i) {
        const std::vector<uint16_t>& text = lyrics.lines[i].text;
        WrittenLine& line = writtenLines[i];
        // An empty text counts as blank too, since all_of is true for an empty range. Blank lines
        // are complete at once and never go through the text engine.
        line.blank = std::all_of(text.begin(), text.end(), isBlankUnit);
        line.height = blankLineSize.height;
        line.width = line.blank ? blankLineSize.width : 0;
        line.measured = line.blank;
        line.singleRow = std::find(text.begin(), text.end(), kLineFeed) == text.end();
    }
    for (const VisualTimeTagReader::TimedLine& timedLine : lyrics.timedLines) {
        // Has to be counted before the total below: a line written once and shown three times
        // takes up its height three times.
        ++writtenLines[timedLine.line].uses;
    }
    for (const WrittenLine& line : writtenLines) {
        totalHeight += uint64_t{line.height} * line.uses;
        widestLine = std::max(widestLine, line.width);
    }
    measureInTextOrder(kLinesMeasuredByLayout);
}

// Replaces the estimate of a line by its real size and keeps totalHeight and widestLine in step,
// so the total need not be summed again. With an estimate of 40, a measured height of 80 and 3
// uses, the total grows by 120.
void VisualTimedLyricsView::measure(uint32_t written) {
    WrittenLine& line = writtenLines[written];
    PixelSize size = blankLineSize;
    if (!line.blank) {
        const std::vector<uint16_t>& text = lyrics.lines[written].text;
        VisualStyledString piece;
        piece.setString(VisualString(text.data(), static_cast<int32_t>(text.size())));
        piece.setStyle(style);
        size = piece.bitmapPixelRect(canvasWidth(), 0);
        ++measuredLineCount;
    }
    // Unsigned arithmetic wraps, so a smaller height subtracts correctly.
    totalHeight += (uint64_t{size.height} - uint64_t{line.height}) * line.uses;
    line.height = size.height;
    line.width = size.width;
    line.measured = true;
    // A line the canvas is too narrow for wraps into rows; it is lit as a whole.
    line.singleRow = line.singleRow && size.height <= blankLineSize.height + blankLineSize.height / 2;
    // The widest line only grows between layouts, so the box may widen while lines are still being
    // measured but never narrows.
    widestLine = std::max(widestLine, size.width);
}

// Spreads the measuring over many calls. The cursor only moves forward, and lines that are blank
// or were already measured near the view are passed over without using up the count.
void VisualTimedLyricsView::measureInTextOrder(uint32_t count) {
    while (count > 0 && nextLineToMeasure < writtenLines.size()) {
        if (!writtenLines[nextLineToMeasure].measured) {
            measure(nextLineToMeasure);
            --count;
        }
        ++nextLineToMeasure;
    }
}

uint32_t VisualTimedLyricsView::heightOf(uint32_t index) const {
    return writtenLines[lyrics.timedLines[index].line].height;
}

PixelSize VisualTimedLyricsView::getSize() const {
    PixelSize size;
    if (lyrics.timedLines.empty()) {
        return size;
    }
    size.width = widestLine;
    // The comparison is done in 64 bits and the result never exceeds maxHeight, so narrowing it
    // loses nothing even for a very long text.
    size.height = static_cast<uint32_t>(std::min<uint64_t>(maxHeight, totalHeight));
    return size;
}

// Taken from the present box, so it moves down while measuring raises the total height, until the
// box reaches its maximum. Rounding down keeps it on a whole pixel.
double VisualTimedLyricsView::getReadingHeight() const {
    return std::floor(getSize().height * kReadingHeightShare);
}

// Works outwards from the current line, so the cost depends on the lines in view and not on the
// length of the lyrics. Needs at least one timed line. The range is inclusive, and firstTop is the
// top of the first line in pixels below the top of the box, negative when that line is partly cut
// off.
void VisualTimedLyricsView::findLinesInView(int32_t current, double eased, double& firstTop, uint32_t& first,
                                            uint32_t& last) const {
    const auto count = static_cast<uint32_t>(lyrics.timedLines.size());
    const auto base = static_cast<uint32_t>(std::max(current, 0));
    const double boxHeight = getSize().height;
    const double baseHeight = heightOf(base);
    // The centre of the line being sung, moving from the line before it, stands at the reading height.
    double focus = baseHeight / 2.0;
    if (current >= 1) {
        const double before = -static_cast<double>(heightOf(base - 1)) / 2.0;
        focus = before + (focus - before) * eased;
    }
    const double baseTop = getReadingHeight() - focus;
    first = base;
    double y = baseTop;
    // Lines of height 0 do not move y, so the count limit is what ends the walk through a run of
    // them. Half the limit is used upwards to leave room for the lines below.
    while (first > 0 && y > 0.0 && base - first < kMostLinesInView / 2) {
        --first;
        y -= heightOf(first);
    }
    firstTop = y;
    last = base;
    y = baseTop + baseHeight;
    while (last + 1 < count && y < boxHeight && last - first + 1 < kMostLinesInView) {
        ++last;
        y += heightOf(last);
    }
}

void VisualTimedLyricsView::renderLine(uint32_t written) {
    WrittenLine& line = writtenLines[written];
    // Setting skipRender keeps updateImages() from coming back to this line at every update.
    if (line.blank || line.height == 0) {
        line.skipRender = true;
        return;
    }
    const VisualTimeTagReader::Line& source = lyrics.lines[written];
    VisualStyledString piece;
    piece.setString(VisualString(source.text.data(), static_cast<int32_t>(source.text.size())));
    // White lines take the text colour from the vertex colours they are drawn with.
    VisualStringStyle white = style;
    white.fontColor = RGBAColor(1.0, 1.0, 1.0, 1.0);
    piece.setStyle(white);
    ++renderedLineCount;
    line.image = VisualImage::createWithStyledString(piece);
    line.skipRender = !line.image;
    if (line.image && line.singleRow && !source.words.empty() && !line.edgesMeasured) {
        // Where the words lie in the image: the widths of the text up to each word and up to its ink.
        const auto prefixWidth = [&](uint32_t units) -> double {
            if (units == 0) {
                return 0.0;
            }
            VisualStyledString prefix;
            prefix.setString(VisualString(source.text.data(), static_cast<int32_t>(units)));
            prefix.setStyle(style);
            ++measuredLineCount;
            return std::min<double>(prefix.bitmapPixelRect(canvasWidth(), 0).width, line.image->getWidth());
        };
        line.wordStarts.clear();
        line.wordEnds.clear();
        for (const VisualTimeTagReader::Word& word : source.words) {
            uint32_t inkEnd = word.start + word.length;
            // Leaves trailing blanks out of the lit stretch but keeps at least one unit. A word
            // starting at 4 with length 3 whose last unit is a space has its ink end at 6.
            while (inkEnd > word.start + 1 && isBlankUnit(source.text[inkEnd - 1])) {
                --inkEnd;
            }
            line.wordStarts.push_back(prefixWidth(word.start));
            line.wordEnds.push_back(std::max(line.wordStarts.back(), prefixWidth(inkEnd)));
        }
        line.edgesMeasured = true;
    }
}

// Marks the lines in view with a fresh stamp, releases held images without it, and only then
// renders the missing ones, so old images are gone before new ones are made. Stamping the written
// line keeps its image while any of its timed lines is in view.
void VisualTimedLyricsView::updateImages(uint32_t first, uint32_t last) {
    const uint64_t stamp = ++updateStamp;
    for (uint32_t i = first; i <= last; ++i) {
        writtenLines[lyrics.timedLines[i].line].neededAt = stamp;
    }
    std::vector<uint32_t> kept;
    for (uint32_t written : heldImages) {
        WrittenLine& line = writtenLines[written];
        if (line.neededAt == stamp) {
            kept.push_back(written);
        } else {
            line.image.reset();
            line.skipRender = false;
        }
    }
    heldImages.swap(kept);
    for (uint32_t i = first; i <= last; ++i) {
        const uint32_t written = lyrics.timedLines[i].line;
        WrittenLine& line = writtenLines[written];
        // A text shown twice within the range has its image by the second visit, so it enters
        // heldImages only once.
        if (!line.image && !line.skipRender) {
            renderLine(written);
            if (line.image) {
                heldImages.push_back(written);
            }
        }
    }
}

// Tells how many pixels from the left of the current line are lit. Without usable word edges the
// answer is the whole width, which lights the line at once.
double VisualTimedLyricsView::litWidthOf(uint32_t index, int64_t positionInMS,
                                         const WrittenLine& line) const {
    const double width = line.image ? line.image->getWidth() : line.width;
    const VisualTimeTagReader::Line& source = lyrics.lines[lyrics.timedLines[index].line];
    const std::vector<VisualTimeTagReader::Word>& words = source.words;
    if (words.empty() || !line.edgesMeasured || line.wordStarts.size() != words.size()) {
        return width;
    }
    const auto timeOf = [&](size_t k) { return lyrics.wordTimeOf(index, words[k]); };
    if (positionInMS < timeOf(0)) {
        return line.wordStarts[0]; // what comes before the first word time is sung with the line
    }
    // The last word whose time has come (word times never go back).
    size_t low = 0;
    size_t high = words.size();
    // Throughout the search the time of word low has come and that of word high, if there is one,
    // has not. That leaves the last of several words with equal times.
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        if (timeOf(middle) <= positionInMS) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const size_t k = low;
    const int64_t start = timeOf(k);
    int64_t end = 0;
    // A word is filled until the next one starts; the last word until the end time given for the
    // words, or else for at most kLongestLastWordInMS and not beyond the end of the line.
    if (k + 1 < words.size()) {
        end = timeOf(k + 1);
    } else if (source.wordsEndInMS >= 0) {
        VisualTimeTagReader::Word ending;
        ending.timeInMS = source.wordsEndInMS;
        end = lyrics.wordTimeOf(index, ending);
    } else {
        const int64_t lineEnd = lyrics.endOf(index);
        end = start + kLongestLastWordInMS;
        if (lineEnd >= 0) {
            end = std::min(end, lineEnd);
        }
    }
    // A word from 1000 to 1400 ms is filled to 0.25 at 1100 ms; with its ink from 50 to 90 pixels
    // the lit width is 60. A word without duration counts as filled, which also avoids dividing by
    // zero.
    const double share =
        end > start
            ? std::min(1.0, static_cast<double>(positionInMS - start) / static_cast<double>(end - start))
            : 1.0;
    if (k + 1 == words.size() && share >= 1.0) {
        return width;
    }
    return line.wordStarts[k] + (line.wordEnds[k] - line.wordStarts[k]) * share;
}

// Needs a line that has an image and a graphics instance; update() sees to both. Pixel rows count
// downwards and coordinates upwards, hence the subtraction from the top coordinate.
void VisualTimedLyricsView::drawLine(const DrawnLine& drawn, const WrittenLine& line,
                                     const VisualCamera& camera, double x) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    const double topCoord = camera.getTopCoord();
    const VisualImage& image = *line.image;
    const double imageWidth = image.getWidth();
    if (imageWidth <= 0.0) {
        return;
    }
    const double topEdge = topCoord - graphics->yPixelToCoord(drawn.top, camera);
    const double bottomEdge = topCoord - graphics->yPixelToCoord(drawn.top + image.getHeight(), camera);
    const double logicalWidth = image.getLogicalWidth();
    const double logicalHeight = image.getLogicalHeight();
    const double depth = camera.getNearPos();
    const auto drawPart = [&](double from, double to, double strength) {
        const double left = x + graphics->xPixelToCoord(from, camera);
        const double right = x + graphics->xPixelToCoord(to, camera);
        // Texture positions follow the same share of the width as the pixels, so the two parts
        // meet without a shift. For an image 200 wide split at 50, the first quad takes the left
        // quarter of the texture and the second the rest.
        const double sLeft = logicalWidth * from / imageWidth;
        const double sRight = logicalWidth * to / imageWidth;
        const double corners[4][4] = {{left, topEdge, sLeft, logicalHeight},
                                      {left, bottomEdge, sLeft, 0.0},
                                      {right, bottomEdge, sRight, 0.0},
                                      {right, topEdge, sRight, logicalHeight}};
        const RGBAColor color = scaled(style.fontColor, strength);
        for (size_t corner = 0; corner < 4; ++corner) {
            Vertex* vertex = quad.at(corner);
            vertex->x = corners[corner][0];
            vertex->y = corners[corner][1];
            vertex->z = depth;
            vertex->s = corners[corner][2];
            vertex->t = corners[corner][3];
            vertex->color = color;
        }
        image.draw(quad);
    };
    // The lit part and the rest side by side: one image, two quads, no text rendered.
    const double split = std::min(std::max(drawn.litWidth, 0.0), imageWidth);
    if (split > 0.0) {
        drawPart(0.0, split, drawn.litStrength);
    }
    if (split < imageWidth) {
        drawPart(split, imageWidth, drawn.dimStrength);
    }
}

// Measuring comes before the range search and images before drawing, as each step uses the result
// of the one before. Without lines or graphics it draws nothing and reports no current line.
void VisualTimedLyricsView::update(int64_t positionInMS) {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    drawnLines.clear();
    const auto count = static_cast<uint32_t>(lyrics.timedLines.size());
    if (count == 0 || graphics == nullptr) {
        currentLine = -1;
        return;
    }
    measureInTextOrder(kLinesMeasuredPerUpdate);

    // The line being sung: the last whose time has come.
    const auto after = std::upper_bound(lyrics.timedLines.begin(), lyrics.timedLines.end(), positionInMS,
                                        [](int64_t position, const VisualTimeTagReader::TimedLine& line) {
                                            return position < line.timeInMS;
                                        });
    currentLine = static_cast<int32_t>(after - lyrics.timedLines.begin()) - 1;
    double eased = 1.0;
    double highlight = 0.0;
    if (currentLine >= 0) {
        const int64_t start = lyrics.timedLines[static_cast<uint32_t>(currentLine)].timeInMS;
        int64_t glide = kGlideInMS;
        if (currentLine > 0) {
            // The glide lasts no longer than the gap to the previous line: after a gap of 100 ms
            // it is over within 100 ms, if kGlideInMS is not shorter still. A gap of 0 skips the
            // glide.
            glide =
                std::min(glide, start - lyrics.timedLines[static_cast<uint32_t>(currentLine) - 1].timeInMS);
        }
        const double share =
            glide > 0 ? std::min(1.0, static_cast<double>(positionInMS - start) / static_cast<double>(glide))
                      : 1.0;
        // Raised cosine from 0 to 1 that starts and stops softly: a share of 0.25 gives about
        // 0.15, 0.5 gives 0.5.
        eased = 0.5 - 0.5 * std::cos(3.14159265358979 * share);
        highlight = eased;
    }

    double firstTop = 0.0;
    uint32_t first = 0;
    uint32_t last = 0;
    findLinesInView(currentLine, eased, firstTop, first, last);
    for (int pass = 0; pass < kRangePasses; ++pass) {
        bool changed = false;
        const uint32_t from = first > kMeasuredMarginLines ? first - kMeasuredMarginLines : 0;
        const uint32_t to = std::min(count - 1, last + kMeasuredMarginLines);
        for (uint32_t i = from; i <= to; ++i) {
            const uint32_t written = lyrics.timedLines[i].line;
            if (!writtenLines[written].measured) {
                const uint32_t estimate = writtenLines[written].height;
                measure(written);
                changed = changed || writtenLines[written].height != estimate;
            }
        }
        if (!changed) {
            break;
        }
        // A changed height shifts the lines around it and may alter the box, so the range is
        // searched again after every change. It therefore matches the present heights even when
        // the passes run out.
        findLinesInView(currentLine, eased, firstTop, first, last);
    }
    updateImages(first, last);

    VisualCamera camera;
    camera.setOrthographicProjection();
    const uint32_t width = canvasWidth();
    const uint32_t height = canvasHeight();
    const PixelSize size = getSize();
    const auto left = static_cast<int64_t>((static_cast<double>(width) - widestLine) / 2.0);
    // The scissor rectangle is placed from the bottom edge: a box 400 high on a canvas of 1080
    // starts at 680 and so touches the top.
    const int64_t bottom = static_cast<int64_t>(height) - size.height;
    graphics->enableScissor(size.width, size.height, left > 0 ? static_cast<uint32_t>(left) : 0,
                            bottom > 0 ? static_cast<uint32_t>(bottom) : 0);
    const double baseX = camera.getLeftCoord() + graphics->xPixelToCoord(static_cast<double>(left), camera);

    double y = firstTop;
    for (uint32_t i = first; i <= last; ++i) {
        const WrittenLine& line = writtenLines[lyrics.timedLines[i].line];
        DrawnLine drawn;
        drawn.index = i;
        drawn.top = y;
        drawn.height = line.height;
        drawn.dimStrength = kDimmedStrength;
        drawn.litStrength = kDimmedStrength;
        drawn.width = line.image ? line.image->getWidth() : line.width;
        drawn.litWidth = drawn.width;
        // The current line brightens while the one before it dims by the same amount, so their lit
        // strengths always add up to 1 + kDimmedStrength. Every other line has equal strengths and
        // full lit width, and is drawn as one quad.
        if (static_cast<int32_t>(i) == currentLine) {
            drawn.litStrength = kDimmedStrength + (1.0 - kDimmedStrength) * highlight;
            drawn.litWidth = litWidthOf(i, positionInMS, line);
        } else if (static_cast<int32_t>(i) + 1 == currentLine) {
            drawn.litStrength = 1.0 - (1.0 - kDimmedStrength) * highlight;
        }
        if (line.image) {
            // Lines are aligned within the widest line, not within the canvas. The integer
            // division keeps centred lines on whole pixel offsets.
            const int64_t room = static_cast<int64_t>(widestLine) - line.width;
            double lineX = baseX;
            if (style.horizontalAlignment == VisualStringStyle::kCentered) {
                lineX += graphics->xPixelToCoord(static_cast<double>(room / 2), camera);
            } else if (style.horizontalAlignment == VisualStringStyle::kRightAligned) {
                lineX += graphics->xPixelToCoord(static_cast<double>(room), camera);
            }
            drawLine(drawn, line, camera, lineX);
        }
        // Lines without an image are recorded as well and still advance y, so blank lines keep
        // their space.
        drawnLines.push_back(drawn);
        y += line.height;
    }
    // Ends the clipping set above; otherwise later drawing would be cut to the lyrics box.
    graphics->disableScissor();
}

} // namespace Vavavo
