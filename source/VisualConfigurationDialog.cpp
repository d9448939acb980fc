#include "VisualConfigurationDialog.h"

namespace Vavavo {

void VisualConfigurationDialog::show() {}
void VisualConfigurationDialog::dispose() {}

} // namespace Vavavo
