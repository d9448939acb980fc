/*
 * Serves the plug-in's compile-time identity and keeps one derived value, the show name in UTF-16.
 * The plain getters return constants and need no instance; getShowNameUTF16 goes through
 * getInstance, whose constructor converts the name once into a buffer that lives until dispose.
 * The instance pointer is tested and set without a lock, so first use, later reads and dispose
 * belong on one thread.
 */
#include "VisualConfiguration.h"

#include "Tools/VisualErrorHandling.h"
#include "Tools/VisualTextConversion.h"

#include <cstring>
#include <new>

namespace Vavavo {

namespace {
constexpr const char* kVendorName = "Vizizidud";
constexpr const char* kProductName = "Dararizud";
constexpr const char* kVisualizerShowName = "Dararizud";
// Each platform's build has a version record of its own; the build names its file.
constexpr const char* kUpdateInfoURL =
    "https://www.vizizidud.com/dararizud/download/" DARARIZUD_VERSION_RECORD_NAME;
constexpr uint8_t kMajorVersion = 2;
constexpr uint8_t kMinorVersion = 1;
constexpr uint8_t kRevisionVersion = 5;

VisualConfiguration* theVisualConfiguration = nullptr;
} // namespace

const char* VisualConfiguration::getVendorName() {
    return kVendorName;
}
const char* VisualConfiguration::getProductName() {
    return kProductName;
}
const char* VisualConfiguration::getVisualizerShowName() {
    return kVisualizerShowName;
}
const char* VisualConfiguration::getUpdateInfoURL() {
    return kUpdateInfoURL;
}

uint8_t VisualConfiguration::getMajorVersion() {
    return kMajorVersion;
}
uint8_t VisualConfiguration::getMinorVersion() {
    return kMinorVersion;
}
uint8_t VisualConfiguration::getRevisionVersion() {
    return kRevisionVersion;
}

uint8_t VisualConfiguration::getMajorVersionBCD() {
    return convertToBCD(kMajorVersion);
}
uint8_t VisualConfiguration::getMinorVersionBCD() {
    return convertToBCD(kMinorVersion);
}

uint8_t VisualConfiguration::convertToBCD(uint8_t number) {
    // Two nibbles hold two decimal digits, so 100 and above saturate at 99.
    if (number >= 100) {
        return 0x99;
    }
    // For 25 this gives 2 * 16 + 5 = 37, which is 0x25.
    return static_cast<uint8_t>((number / 10) * 16 + number % 10);
}

VisualConfiguration::VisualConfiguration() {
    const size_t byteCount = std::strlen(kVisualizerShowName);
    // A null target with capacity 0 only asks how many units are needed, so the buffer can be
    // sized before the real conversion.
    const size_t requiredSize = VisualTextConversion::utf8ToUtf16(kVisualizerShowName, byteCount, nullptr, 0);
    if (requiredSize < 1) {
        VisualErrorHandling::writeLog("ERR: aVisualizerShowNameRequiredSize == 0");
        return;
    }
    // The extra unit is reserved for the terminator; the conversion below is told requiredSize,
    // not the allocated size, so it cannot use it up.
    showNameUTF16 = new uint16_t[requiredSize + 1];
    const size_t sizeConverted =
        VisualTextConversion::utf8ToUtf16(kVisualizerShowName, byteCount, showNameUTF16, requiredSize);
    if (sizeConverted == 0) {
        VisualErrorHandling::writeLog(
            "ERR: aSizeConverted == 0 when converting visualizer show name from UTF8 to UTF16");
    }
    showNameUTF16[sizeConverted] = 0;
    showNameUTF16Count = static_cast<uint32_t>(sizeConverted);
}

VisualConfiguration::~VisualConfiguration() {
    delete[] showNameUTF16;
}

VisualConfiguration* VisualConfiguration::getInstance() {
    if (theVisualConfiguration == nullptr) {
        // If the allocation gives null, the pointer stays null and the next call tries again.
        theVisualConfiguration = new (std::nothrow) VisualConfiguration;
        if (theVisualConfiguration == nullptr) {
            VisualErrorHandling::writeLog("ERR: init theVisualConfiguration failed");
        }
    }
    return theVisualConfiguration;
}

const uint16_t* VisualConfiguration::getShowNameUTF16(uint32_t& count) {
    // Set first, so that the caller has a defined count on the null path too.
    count = 0;
    VisualConfiguration* configuration = getInstance();
    if (configuration == nullptr) {
        return nullptr;
    }
    count = configuration->showNameUTF16Count;
    return configuration->showNameUTF16;
}

// Frees the name buffer as well, so pointers obtained from getShowNameUTF16 end here; a later call
// builds a new instance.
void VisualConfiguration::dispose() {
    delete theVisualConfiguration;
    theVisualConfiguration = nullptr;
}

} // namespace Vavavo
