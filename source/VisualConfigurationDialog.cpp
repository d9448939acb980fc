/*
 * Opens, polls and closes the settings sheet for the host. Opening collects the sorted font names,
 * lets the settings controller build the sheet's starting state from them and from a face-name
 * resolver, and passes that state on with the canvas window.
 */
#include "VisualConfigurationDialog.h"

#include "VisualFontManager.h"
#include "VisualGraphicsCore.h"
#include "VisualSettingsController.h"
#include "VisualSettingsSheet.h"
#include "VisualTextLayout.h"

#include <string>
#include <vector>

namespace Vavavo {

namespace {

std::vector<std::string> installedFontNames() {
    VisualFontManager* fonts = VisualFontManager::getInstance();
    fonts->gatherSystemFontNames();
    fonts->sortFontNames();
    // The rewind follows the refill, so that the loop below starts at the first name; it ends when
    // getNextFontName returns false at the end of the list.
    fonts->resetFontNameIterator();
    std::vector<std::string> names;
    char name[VisualFontManager::kFontNameSize];
    while (fonts->getNextFontName(name, sizeof(name))) {
        names.emplace_back(name);
    }
    return names;
}

} // namespace

void VisualConfigurationDialog::show() {
    void* hostWindow = VisualGraphicsCore::getInstance()->getWindow();
    if (VisualSettingsSheet::isOpen()) {
        // A second configure message brings the open sheet to the front.
        VisualSettingsSheet::open(VisualSettingsState(), hostWindow);
        return;
    }
    VisualSettingsSheet::open(
        VisualSettingsController::readState(
            installedFontNames(),
            [](const std::string& face) { return VisualTextLayout::resolveFontFamily(face.c_str()); }),
        hostWindow);
}

void VisualConfigurationDialog::poll() {
    VisualSettingsSheet::poll();
}

void VisualConfigurationDialog::dispose() {
    VisualSettingsSheet::dispose();
}

} // namespace Vavavo
