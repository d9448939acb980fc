#pragma once

#include "Tools/Timing/VisualAnimationComponent.h"
#include "Tools/VisualTimeTagReader.h"
#include "VisualIdentifier.h"
#include "VisualStringStyle.h"

#include <cstdint>
#include <memory>

namespace Vavavo {

class VisualStyledString;
class VisualTextAutoScrollView;
class VisualTimedLyricsView;

/// The lyrics of the playing track as a scroll view at the top of the canvas, scrolled with the play
/// position, and their fades: an animation of a custom value that multiplies the text colour. Lyrics
/// with time tags are shown in time with the music (VisualTimedLyricsView) while the preferences
/// follow time tags; otherwise their words, without the tags, scroll as any other text does.
/// Render thread only.
class TrackLyrics {
public:
    TrackLyrics();
    /// Removes its fade animations (they call back into this action) and deletes the view.
    ~TrackLyrics();

    /// Scrolls the view to position / (position + remaining) and draws it; progress 0 when both are 0.
    /// Timed lyrics show the line of the position instead.
    void show(uint32_t positionInMS, uint32_t remainingInMS);
    /// What show passes to the view.
    static float computeProgress(uint32_t positionInMS, uint32_t remainingInMS);

    /// Font, size, colour and alignment of the preferences ("left" aligns left, anything else centres).
    static VisualStringStyle getTrackLyricsStringStyle();

    /// Takes a copy of text, invisible until a fade raises it, into the view (made when needed);
    /// null deletes the lyrics and the view.
    void setStyledString(const VisualStyledString* text);
    /// Takes the style of the preferences (opaque) at the strength the fades left and the height
    /// available now, and lays the lines out again. Without a view but with lyrics, makes the view. A
    /// change of the preference for time tags changes the kind of view here.
    void reshape();
    /// Fades the text colour from its present strength to target (0.0 ... 1.0) in durationInMS (0 counts
    /// as 1), replacing a running fade. diedCallback, when given, runs with userData once it has ended.
    void fade(uint32_t durationInMS, double target, AnimationComponentCallback diedCallback, void* userData);
    /// Visible height of the view in pixels; 0 without a view.
    uint16_t getHeightInPixels() const;
    /// Stops the fades and deletes the view.
    void clear();

    /// The fade's receiver: the colour of the preferences times value. userData is the action.
    static void applyFadeValue(double value, void* userData);

    /// The plain view; null while the lyrics are shown in time.
    const VisualTextAutoScrollView* getView() const { return view.get(); }
    /// The timed view; null while the lyrics scroll as plain text.
    const VisualTimedLyricsView* getTimedView() const { return timedView.get(); }
    const VisualIdentifier& getAnimationOwner() const { return animationOwner; }

    TrackLyrics(const TrackLyrics&) = delete;
    TrackLyrics& operator=(const TrackLyrics&) = delete;

private:
    /// The canvas height less the title's room when the title is shown.
    static uint32_t getAvailableHeight();
    /// Whether the lyrics are to be shown in time: they have time tags and the preferences follow them.
    bool showsInTime() const;
    /// Makes the view of the kind the lyrics and preferences ask for (dropping one of the other kind).
    void makeView();
    /// Gives the view the lyrics (their words alone when they have time tags but scroll as plain text).
    void giveLyricsToView();
    bool hasView() const { return view || timedView; }
    VisualStringStyle getViewStyle() const;
    void setViewStyle(const VisualStringStyle& style);

    std::unique_ptr<VisualTextAutoScrollView> view;
    std::unique_ptr<VisualTimedLyricsView> timedView;
    std::unique_ptr<VisualStyledString> lyrics;
    /// The time tags of the lyrics, read once per text.
    VisualTimeTagReader::Lyrics timeTags;
    VisualIdentifier animationOwner;
    /// The value the fades last gave the colour: 0 for new lyrics, 1 when fully shown.
    double strength = 0.0;
};

} // namespace Vavavo
