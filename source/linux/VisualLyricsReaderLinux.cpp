// Linux lyrics: no host automation interface is read yet; the reader delivers an empty text so that
// the rest of the lyrics path (thread, store, notification) runs as on Windows.
#include "Tools/VisualLyricsReader.h"

namespace Vavavo {

VisualString VisualLyricsReader::readLyricsOfCurrentTrack() { return VisualString(); }

} // namespace Vavavo
