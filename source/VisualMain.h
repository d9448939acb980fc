#pragma once

#include "VisualHostProtocol.h"

namespace Vavavo {

/// The host bridge: the visualizer handler, the registration and the two calls into the host.
/// The host calls on its user-interface thread, one message at a time.
class VisualMain {
public:
    /// The handler registered with the host.
    static VisualStatus VisualPluginHandler(VisualCode message, VisualPluginMessageInfo* record,
                                            void* refCon);

    /// Builds the registration record and hands it to the host with "regv"; returns the host's status.
    static VisualStatus registerWithHost(void* appCookie, HostAppProc appProc);

    /// Asks the host for the current track's cover art with "rart"; returns the host's status.
    static VisualStatus requestCoverArtFromHost();

    /// Fills a registration record as the plug-in registers it.
    static void fillRegistrationRecord(VisualRegistrationRecord& registration);

    /// Disposes every singleton that is left, in the clean-up order.
    static void disposeAll();

    /// Offered every typed character while the show is on; true when it was consumed.
    static bool handleKeyPress(uint32_t character);

    /// The host connection kept from the visualizer's "init" (cookie under lock 11, callback under lock 10).
    static void setHostConnection(void* appCookie, HostAppProc appProc);
    static void* getAppCookie();
    static HostAppProc getAppProc();

private:
    static void activateShow(bool fullScreen);
    /// Ends the show: the window hook, the graphics with the stage, and the canvas's clock.
    static void deactivateShow();
    /// Characters of a counted host string, at most the field's 255.
    static uint32_t countedLength(const VisualCountedString& string);
    static bool isStream(const VisualStreamInfo* streamInfo);
    static void copyStreamInfo(const VisualStreamInfo& streamInfo);
    static bool copyTrackInfo(const VisualTrackInfo& trackInfo, bool stream);
    /// Fills and commits the incoming track record; returns whether the track changed.
    static bool takeTrack(const VisualPlayRecord& play);
};

} // namespace Vavavo
