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

    /// The host connection kept from the visualizer's "init" (cookie under lock 11, callback under lock 10).
    static void setHostConnection(void* appCookie, HostAppProc appProc);
    static void* getAppCookie();
    static HostAppProc getAppProc();
};

} // namespace Vavavo
