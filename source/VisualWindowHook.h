#pragma once

#include <cstdint>

namespace Vavavo {

/// Watches the host's drawing window for typed characters and offers them to a handler.
/// Windows: replaces the window procedure; a character the handler consumes is answered with 1
/// and not passed on. Linux: selects key presses on the X11 window through a display connection of
/// its own and offers them when pending events are processed; X11 cannot withhold a key from the
/// window's owner, so the host sees every key as well. Host thread only.
class VisualWindowHook {
public:
    /// Returns whether the character was consumed.
    using KeyHandler = bool (*)(uint32_t character);

    /// Starts watching the window, unless a window is watched already. Returns whether it watches.
    static bool install(void* window, KeyHandler handler);
    /// Stops watching and puts everything back.
    static void remove();
    static bool isInstalled();
    /// Offers the characters typed since the last call (Linux); nothing to do on Windows.
    static void processPendingKeys();
};

} // namespace Vavavo
