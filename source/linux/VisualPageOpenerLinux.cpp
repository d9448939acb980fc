// Being written.
#include "Tools/VisualPageOpener.h"

namespace Vavavo {

void VisualPageOpener::openWithSystem(const std::string&) {}

} // namespace Vavavo
