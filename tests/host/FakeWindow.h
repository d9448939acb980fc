#pragma once

#include <cstdint>
#include <string>

/// The fake plug-in's hold on the host's window: it listens for typed characters the way the real
/// plug-in does (its own X connection on Linux, a replaced window procedure on Windows) and fills
/// the window with a colour. One window at a time.
class FakeWindow {
public:
    static bool attach(void* handle, std::string& error);
    static void detach();
    static bool isAttached();
    static void fill(uint8_t red, uint8_t green, uint8_t blue);
    /// Asks for the window to be closed, as the user does through the window manager.
    static void requestClose();
    /// UTF-8 of the characters typed into the window since the last call.
    static std::string takeTypedText();
};
