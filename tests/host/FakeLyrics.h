#pragma once

#include <string>

/// The fake plug-in's reading of the playing track's lyrics, by the way the real plug-in reads them
/// (Linux: xesam:asText of the MPRIS player its own process owns on the session bus, found through
/// DBUS_SESSION_BUS_ADDRESS). Windows: none yet.
class FakeLyrics {
public:
    /// True with the lyrics ("" when the player has none); false with the reason.
    static bool read(std::string& lyrics, std::string& problem);
};
