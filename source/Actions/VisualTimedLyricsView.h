#pragma once

#include "PixelSize.h"
#include "Tools/VisualTimeTagReader.h"
#include "VertexChain.h"
#include "VisualStringStyle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vavavo {

class VisualCamera;
class VisualImage;

/// Lyrics with time tags in a box that hangs from the top edge of the canvas, centred horizontally and
/// clipped by a scissor rectangle, as the plain lyrics are. The line being sung sits at the reading
/// height, a third of the box from its top, at the full strength of the text colour; the lines sung and
/// those to come are dimmed to kDimmedStrength. At each line's time the text glides up to it over
/// kGlideInMS (or the time since the line before, if that is shorter) while the two lines trade
/// strength. Before the first line's time the first line waits at the reading height, dimmed; a line
/// stays lit until the next begins, so an empty line of the lyrics ends the highlight. With word times
/// the line fills with strength from the left as its words are sung, across each word as it goes.
///
/// The picture is a function of the play position alone: pausing holds it, a seek shows the line of
/// the new position, and a video renders the same at any speed. Each written line is measured once per
/// layout and rendered into one white image while one of its lines is near the box (a repeated chorus
/// shares its image); the colour, the highlight and the fill are vertex colours and the part of the
/// image a quad draws (a lit and a dimmed quad side by side), so steady frames render no text and make
/// no texture. Render thread only.
class VisualTimedLyricsView {
public:
    static constexpr double kReadingHeightShare = 1.0 / 3.0;
    static constexpr double kDimmedStrength = 0.4;
    static constexpr int64_t kGlideInMS = 300;
    /// Longest time the last word of a line fills in when no time ends it.
    static constexpr int64_t kLongestLastWordInMS = 1000;
    /// Written lines measured by a layout, in text order; the others a few per update and near the box.
    static constexpr uint32_t kLinesMeasuredByLayout = 512;
    static constexpr uint32_t kLinesMeasuredPerUpdate = 8;
    /// Most display lines that one update draws, whatever their heights.
    static constexpr uint32_t kMostLinesInView = 1024;

    /// What the last update drew of a display line, for tests: pixels from the top of the box.
    struct DrawnLine {
        uint32_t index = 0;
        double top = 0.0;
        uint32_t height = 0;
        /// Strength of the lit part (the whole line without word fill) and of the rest.
        double litStrength = 0.0;
        double dimStrength = 0.0;
        /// Pixels from the line's left edge up to which it is lit; the image's width when all of it is.
        double litWidth = 0.0;
        uint32_t width = 0;
    };

    VisualTimedLyricsView();
    ~VisualTimedLyricsView();
    VisualTimedLyricsView(const VisualTimedLyricsView&) = delete;
    VisualTimedLyricsView& operator=(const VisualTimedLyricsView&) = delete;

    /// Takes the lines and the style and lays them out.
    void setLyrics(const VisualTimeTagReader::Lyrics& lyrics, const VisualStringStyle& style);
    /// Sizes and images stay: colour changes show at the next update; a new font or size needs layout().
    void setStyle(const VisualStringStyle& style);
    VisualStringStyle getStyle() const { return style; }
    void setMaxHeight(uint32_t pixels);
    uint32_t getMaxHeight() const { return maxHeight; }
    /// Measures the lines again (wrapping at the canvas width) and drops every line image.
    void layout();
    /// (widest line, min(maximum height, total height of the display's lines)).
    PixelSize getSize() const;
    /// Draws the lyrics as they are at positionInMS of the track.
    void update(int64_t positionInMS);

    // What the layout and the last update hold, for tests and benchmarks.
    uint32_t getLineCount() const { return static_cast<uint32_t>(lyrics.timedLines.size()); }
    /// The display line being sung at the last update; -1 before the first line's time.
    int32_t getCurrentLine() const { return currentLine; }
    /// Pixels from the top of the box at which the line being sung is centred.
    double getReadingHeight() const;
    const std::vector<DrawnLine>& getDrawnLines() const { return drawnLines; }
    uint64_t getMeasuredLineCount() const { return measuredLineCount; }
    uint64_t getRenderedLineCount() const { return renderedLineCount; }
    uint32_t getLineImageCount() const { return static_cast<uint32_t>(heldImages.size()); }

private:
    struct WrittenLine;

    uint32_t heightOf(uint32_t index) const;
    void measure(uint32_t written);
    void measureInTextOrder(uint32_t count);
    /// The display lines in the box for the line being sung and the glide: top of the first, range.
    void findLinesInView(int32_t current, double eased, double& firstTop, uint32_t& first,
                         uint32_t& last) const;
    void updateImages(uint32_t first, uint32_t last);
    void renderLine(uint32_t written);
    /// Pixels from the left of the line up to which its words are sung at positionInMS.
    double litWidthOf(uint32_t index, int64_t positionInMS, const WrittenLine& line) const;
    void drawLine(const DrawnLine& drawn, const WrittenLine& line, const VisualCamera& camera, double x);

    VisualTimeTagReader::Lyrics lyrics;
    VisualStringStyle style;
    std::vector<WrittenLine> writtenLines;
    /// Written lines holding images.
    std::vector<uint32_t> heldImages;
    uint64_t totalHeight = 0;
    uint32_t widestLine = 0;
    uint32_t maxHeight = 0;
    PixelSize blankLineSize;
    uint32_t nextLineToMeasure = 0;
    int32_t currentLine = -1;
    std::vector<DrawnLine> drawnLines;
    uint64_t measuredLineCount = 0;
    uint64_t renderedLineCount = 0;
    uint64_t updateStamp = 0;
    VertexChain quad;
};

} // namespace Vavavo
