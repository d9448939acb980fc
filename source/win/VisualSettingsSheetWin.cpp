// Windows settings window: not built yet; the configure message opens nothing.
#include "VisualSettingsSheet.h"

namespace Vavavo {

bool VisualSettingsSheet::open(const VisualSettingsState&, void*) {
    return false;
}

bool VisualSettingsSheet::isOpen() {
    return false;
}

void VisualSettingsSheet::poll() {}

void VisualSettingsSheet::dispose() {}

void VisualSettingsSheet::setProgramForTesting(const std::string&) {}

} // namespace Vavavo
