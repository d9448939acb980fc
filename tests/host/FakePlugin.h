#pragma once

#include <cstdint>

// What the fake plug-in and the tests that drive it agree on.
namespace FakePlugin {

/// File the fake plug-in appends its log lines to (standard error when unset).
constexpr const char* kLogVariable = "DARARIZUD_FAKE_PLUGIN_LOG";
/// When set (to anything), the fake plug-in reads the lyrics of each track it is told of ("Vply",
/// "Ctrk") the way the real plug-in does and logs them: `lyrics "TEXT"` (line feeds as \n, quotes
/// and backslashes escaped), or `lyrics failed: REASON`.
constexpr const char* kReadLyricsVariable = "DARARIZUD_FAKE_PLUGIN_READ_LYRICS";
/// Pulse rate in Hz the fake plug-in asks for (30 when unset).
constexpr const char* kPulseRateVariable = "DARARIZUD_FAKE_PLUGIN_PULSE_RATE";

struct Colour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

/// Headless frames: the lower half of the canvas in one colour, the upper half in another, so that
/// the row order shows. A window is filled with the upper colour.
constexpr Colour kLowerColour = {20, 40, 200};
constexpr Colour kUpperColour = {230, 120, 10};

} // namespace FakePlugin
