#pragma once

#include "VisualString.h"

namespace Vavavo {

/// Reads the lyrics of the track the host plays, on a worker thread. Windows: the host's
/// automation interface (COM). Linux: the xesam:asText of the host's own MPRIS player on the
/// session bus.
class VisualLyricsReader {
public:
    /// The lyrics, or a string without text when the host offers none. Never throws.
    static VisualString readLyricsOfCurrentTrack();
};

} // namespace Vavavo
