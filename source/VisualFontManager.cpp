/*
 * Lists the installed font families for a reader and makes the font in the module's resources
 * usable. Listing runs in a fixed order, gatherSystemFontNames, then sortFontNames if wanted, then
 * getNextFontName until it returns false; these share the list and one read position, so two
 * readers at once would disturb each other. The availability check and activateFont are static and
 * touch neither.
 */
#include "VisualFontManager.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualModuleResource.h"
#include "VisualGraphicsCore.h"
#include "VisualTextLayout.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace Vavavo {

namespace {

VisualFontManager* theVisualFontManager = nullptr;

constexpr const char* kSourcePath = "..\\..\\source\\VisualFontManager";
constexpr const char* kEmbeddedFontName = "Zivevov";
constexpr uint16_t kEmbeddedFontResourceId = 134;
constexpr const char* kEmbeddedFontResourceType = "FONTRESOURCE";
/// The read position counts in 16 bits: a longer list could never be read to its end.
constexpr size_t kMostFontNames = 65535;

/// Copies text into a buffer of capacity bytes (capacity > 0), cut at a UTF-8 character boundary.
void copyCut(char* target, size_t capacity, const char* text) {
    size_t length = std::strlen(text);
    // A text of exactly capacity bytes is cut too, since the terminator needs a place: 64 bytes of
    // room hold at most 63 bytes of text.
    if (length >= capacity) {
        length = capacity - 1;
        // Steps back while the first dropped byte continues a character, so that a character
        // across the limit is left out whole.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(target, text, length);
    target[length] = '\0';
}

} // namespace

VisualFontManager::VisualFontManager() = default;
VisualFontManager::~VisualFontManager() = default;

VisualFontManager* VisualFontManager::getInstance() {
    if (theVisualFontManager == nullptr) {
        theVisualFontManager = new (std::nothrow) VisualFontManager;
        if (theVisualFontManager == nullptr) {
            VisualErrorHandling::writeLog("ERR: init VisualFontManager failed");
        }
    }
    return theVisualFontManager;
}

void VisualFontManager::dispose() {
    delete theVisualFontManager;
    theVisualFontManager = nullptr;
}

void VisualFontManager::gatherSystemFontNames() {
    fontNames.clear();
    // Reset together with the list, so that the position cannot lie beyond the end of a shorter
    // new one.
    readPosition = 0;
    for (const std::string& family : VisualTextLayout::listFontFamilies()) {
        if (fontNames.size() >= kMostFontNames) {
            break;
        }
        std::array<char, kFontNameSize> name{};
        copyCut(name.data(), name.size(), family.c_str());
        fontNames.push_back(name);
    }
}

void VisualFontManager::sortFontNames() {
    // strcmp compares plain byte values, so capitals sort before small letters ("Zapf" before
    // "arial") and names starting with a non-ASCII character come last.
    std::sort(fontNames.begin(), fontNames.end(),
              [](const std::array<char, kFontNameSize>& left, const std::array<char, kFontNameSize>& right) {
                  return std::strcmp(left.data(), right.data()) < 0;
              });
}

void VisualFontManager::resetFontNameIterator() {
    readPosition = 0;
}

bool VisualFontManager::getNextFontName(char* name, size_t capacity) {
    if (readPosition >= fontNames.size()) {
        return false;
    }
    // Without a usable buffer the name is skipped, yet the position advances and the call still
    // returns true.
    if (name != nullptr && capacity > 0) {
        copyCut(name, capacity, fontNames[readPosition].data());
    }
    ++readPosition;
    return true;
}

bool VisualFontManager::isFontAvailable(void* deviceContext, const char* faceName) {
    return VisualTextLayout::isFontFamilyInstalled(deviceContext, faceName);
}

bool VisualFontManager::isEmbeddedFontName(const char* name) {
    return name != nullptr && std::strcmp(name, kEmbeddedFontName) == 0;
}

// The name only decides whether anything has to be added. What is added is the embedded font
// whatever the name says; isEmbeddedFontName tells whether the two match.
int VisualFontManager::activateFont(const char* name) {
    VisualGraphicsCore* core = VisualGraphicsCore::getInstance();
    void* deviceContext = core != nullptr ? core->getDeviceContext() : nullptr;
    const bool installed = isFontAvailable(deviceContext, name);
    // Handed back right after the query and before the first return, so no path keeps the device
    // context.
    if (core != nullptr) {
        core->releaseDeviceContext(deviceContext);
    }
    if (installed) {
        return kFontAlreadyInstalled;
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // data and size are outputs and are used only after success.
    if (!getModuleResource(kEmbeddedFontResourceId, kEmbeddedFontResourceType, data, size)) {
        VisualErrorHandling::writeLogFormat("Err: Unable to get resource data in file: %s (line: %d) [%s])",
                                            kSourcePath, 251, "Vavavo::VisualFontManager::activateFont");
        return kFontActivationFailed;
    }
    // The result counts the fonts added; 0 means that the system took none from the resource.
    if (VisualTextLayout::addPrivateFont(data, size) > 0) {
        return kFontActivated;
    }
    VisualErrorHandling::writeLogFormat("AddFontMemResourceEx failed in file: %s (line: %d) [%s])",
                                        kSourcePath, 241, "Vavavo::VisualFontManager::activateFont");
    return kFontActivationFailed;
}

} // namespace Vavavo
