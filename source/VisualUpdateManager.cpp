#include "VisualUpdateManager.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualHttpTransfer.h"
#include "Tools/VisualPageOpener.h"
#include "Tools/VisualString.h"
#include "VisualConfiguration.h"
#include "VisualGraphics.h"
#include "VisualMainAction.h"
#include "VisualPreferences.h"

#include <cstring>
#include <new>
#include <string>

namespace Vavavo {

namespace {

VisualUpdateManager* theVisualUpdateManager = nullptr;

bool urlIsOverridden = false;
std::string overriddenURL;
bool checksHeadlessCanvas = false;

const char* updateInfoURL() {
    return urlIsOverridden ? overriddenURL.c_str() : VisualConfiguration::getUpdateInfoURL();
}

/// A headless canvas is a render or a test: it must not reach out to the network by itself.
bool canvasIsHeadless() {
    VisualGraphics* graphics = VisualGraphics::getInstance();
    return graphics == nullptr || graphics->getCanvasWindow() == nullptr;
}

} // namespace

VisualUpdateManager::VisualUpdateManager() = default;

VisualUpdateManager::~VisualUpdateManager() = default;

VisualUpdateManager* VisualUpdateManager::getInstance() {
    if (theVisualUpdateManager == nullptr) {
        theVisualUpdateManager = new (std::nothrow) VisualUpdateManager;
        if (theVisualUpdateManager == nullptr) {
            VisualErrorHandling::writeLog("ERR: init theVisualUpdateManager failed");
        }
    }
    return theVisualUpdateManager;
}

void VisualUpdateManager::checkForUpdate() {
    if (!VisualPreferences::getValue(kCheckForUpdate)) {
        return;
    }
    const char* url = updateInfoURL();
    if (url == nullptr || url[0] == '\0') {
        return;
    }
    if (!checksHeadlessCanvas && canvasIsHeadless()) {
        return;
    }
    VisualUpdateManager* manager = getInstance();
    // One check per activation: a record whose download may still run is never replaced.
    if (manager == nullptr || manager->versionRecord) {
        return;
    }
    auto downloadTarget = std::make_unique<VisualString>();
    if (downloadTarget->initWithContentsOfURL(url, VisualMainAction::updateInfoIdentifier())) {
        manager->versionRecord = std::move(downloadTarget);
    }
}

bool VisualUpdateManager::isNewerVersionAvailable() {
    VisualUpdateManager* manager = theVisualUpdateManager;
    if (manager == nullptr || !manager->versionRecord) {
        return false;
    }
    // The download decoded the record as UTF-8; its 8-bit form is that again, with U+FFFD where
    // the bytes were not UTF-8.
    const char* text = manager->versionRecord->getUTF8();
    manager->record.initWithText(text, std::strlen(text));
    return manager->record.isNewerThan(VisualConfiguration::getMajorVersion(),
                                       VisualConfiguration::getMinorVersion(),
                                       VisualConfiguration::getRevisionVersion());
}

void VisualUpdateManager::openInfoPage() {
    if (VisualUpdateManager* manager = theVisualUpdateManager) {
        openPage(manager->record.getInfoPageAddress());
    }
}

void VisualUpdateManager::openDownloadPage() {
    if (VisualUpdateManager* manager = theVisualUpdateManager) {
        openPage(manager->record.getDownloadPageAddress());
    }
}

void VisualUpdateManager::openPage(const std::string& address) {
    // The record keeps only fit addresses; the browser gets nothing else, whatever changes there.
    if (!address.empty() && VisualHttpTransfer::isFetchableAddress(address)) {
        VisualPageOpener::open(address);
    }
}

void VisualUpdateManager::dispose() {
    delete theVisualUpdateManager;
    theVisualUpdateManager = nullptr;
}

void VisualUpdateManager::setUpdateInfoURLForTesting(const char* url) {
    urlIsOverridden = url != nullptr;
    overriddenURL = url != nullptr ? url : "";
}

void VisualUpdateManager::setChecksHeadlessCanvasForTesting(bool checks) {
    checksHeadlessCanvas = checks;
}

} // namespace Vavavo
