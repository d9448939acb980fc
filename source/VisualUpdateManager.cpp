#include "VisualUpdateManager.h"

namespace Vavavo {

void VisualUpdateManager::checkForUpdate() {}
void VisualUpdateManager::openInfoPage() {}
void VisualUpdateManager::openDownloadPage() {}
void VisualUpdateManager::dispose() {}

} // namespace Vavavo
