#pragma once

#include "VisualIdentifier.h"

#include <cstdint>

namespace Vavavo {

class VisualNotification;

/// What the host bridge calls for every host event: the render pass and the event handlers for
/// play, stop, position, audio data and cover art, the graphics start-up and shut-down of an
/// activation, and the producers of the track information, cover request and lyrics.
/// Host thread only, except the lyrics reader, which runs on a worker thread.
class VisualMainAction {
public:
    /// One frame: reap threads, clear, drain the queue, end fade-ins, draw, present. Never re-entered:
    /// a request during a pass is dropped with a warning.
    static void renderAction();
    static void handleAudioPlayStartedEvent(bool trackChanged);
    static void handleAudioPlayStoppedEvent();
    static void handleTrackPlayPositionChange(uint32_t positionInMS);
    static void handleAudioData(uint32_t positionInMS);
    static void handleCoverArtData(const void* data, uint32_t size, uint32_t format);
    static void handleCanvasReshape();
    static bool setupGraphics();
    static void cleanupGraphics();
    static void postTrackInfoOfCurrentAudioData();
    static void requestAlbumCoverArtworkOfCurrentAudioData();
    static bool postLyricsOfCurrentAudioData();
    /// Seeds the show's random choices: from the current track on a headless canvas, so that a render
    /// repeats, else from the clock.
    static void seedRandomChoices();

    /// Identities that live for the whole load of the library.
    static const VisualIdentifier& coverArtIdentifier();
    static const VisualIdentifier& trackInfoIdentifier();
    static const VisualIdentifier& updateInfoIdentifier();

    /// Whether a lyrics reader thread is running.
    static bool lyricsReaderIsBusy();
    /// After the threading manager ended or gave up its threads: no reader of ours runs any more.
    static void forgetLyricsReader();

    /// Whether each render pass first waits for the worker threads to end, so that their results
    /// arrive in the same frame of the host's time at any speed (a host rendering off screen asks for
    /// it). Off from the start and after each show.
    static void setSettlesWorkEachPass(bool settles);

private:
    static void handleNotification(VisualNotification& notification);
    static void handleLyricsAvailable();
    /// Key 14: decodes the image's bytes and announces it with key 16.
    static void handleEncodedImageData(const VisualNotification& notification);
    /// Key 21: the track information text becomes an image for the title (key 11).
    static void handleStyledString(const VisualNotification& notification);
    /// Deletes the images that notifications still carry when the queue goes away.
    static void discardPendingImages();
    static void lyricsReader(void* argument);
};

} // namespace Vavavo
