// Windows: the common dialogs, loaded once and never freed.
#include "PlayerLibraries.h"

#include <windows.h>

namespace DararizudEndurance {

std::string PlayerLibraries::keepLoaded() {
    return LoadLibraryA("comdlg32.dll") != nullptr ? "comdlg32.dll" : "";
}

} // namespace DararizudEndurance
