#pragma once

#include <cstdint>

namespace Vavavo {

/// The plug-in's own identity: names, version and the address of the version information.
/// Fixed data; the singleton only holds the show name converted to UTF-16.
class VisualConfiguration {
public:
    static const char* getVendorName();
    static const char* getProductName();
    static const char* getVisualizerShowName();
    static const char* getUpdateInfoURL();

    static uint8_t getMajorVersion();
    static uint8_t getMinorVersion();
    static uint8_t getRevisionVersion();

    static uint8_t getMajorVersionBCD();
    static uint8_t getMinorVersionBCD();

    /// Binary-coded decimal of n: tens in the high nibble, units in the low one; 0x99 above 99.
    static uint8_t convertToBCD(uint8_t number);

    /// The show name in UTF-16, zero-terminated, and its count of units (0 and null if it could
    /// not be converted). Creates the singleton on first use. Host thread.
    static const uint16_t* getShowNameUTF16(uint32_t& count);

    static void dispose();

    VisualConfiguration(const VisualConfiguration&) = delete;
    VisualConfiguration& operator=(const VisualConfiguration&) = delete;

private:
    VisualConfiguration();
    ~VisualConfiguration();
    static VisualConfiguration* getInstance();

    uint16_t* showNameUTF16 = nullptr;
    uint32_t showNameUTF16Count = 0;
};

} // namespace Vavavo
