/*
 * Pins the constants the plug-in reports about itself: version, names, update address and the show
 * name in UTF-16. The getters are static, and the show name comes from a singleton that is created
 * on demand, so the last test disposes of it both midway and at its end.
 */
#include "VisualConfiguration.h"

#include <gtest/gtest.h>

#include <cstring>

using Vavavo::VisualConfiguration;

// Tens go into the high nibble and units into the low one: 12 becomes 0x12, which is 18 as a plain
// number. Larger values would need a third digit, so they stay at 0x99.
TEST(VisualConfigurationTest, BinaryCodedDecimalPutsTensInTheHighNibbleAndCapsAt99) {
    struct Case {
        uint8_t number;
        uint8_t bcd;
    };
    const Case cases[] = {{0, 0x00},  {2, 0x02},   {9, 0x09},   {10, 0x10}, {12, 0x12},
                          {99, 0x99}, {100, 0x99}, {150, 0x99}, {255, 0x99}};
    for (const auto& c : cases) {
        EXPECT_EQ(VisualConfiguration::convertToBCD(c.number), c.bcd) << "number " << int(c.number);
    }
}

TEST(VisualConfigurationTest, VersionIsTwoOneFive) {
    EXPECT_EQ(VisualConfiguration::getMajorVersion(), 2);
    EXPECT_EQ(VisualConfiguration::getMinorVersion(), 1);
    EXPECT_EQ(VisualConfiguration::getRevisionVersion(), 5);
    EXPECT_EQ(VisualConfiguration::getMajorVersionBCD(), 0x02);
    EXPECT_EQ(VisualConfiguration::getMinorVersionBCD(), 0x01);
}

TEST(VisualConfigurationTest, NamesAndUpdateAddress) {
    EXPECT_STREQ(VisualConfiguration::getVendorName(), "Vizizidud");
    EXPECT_STREQ(VisualConfiguration::getProductName(), "Dararizud");
    const char* url = VisualConfiguration::getUpdateInfoURL();
#ifdef _WIN32
    const char* path = "/dararizud/download/current_version_win.txt";
#else
    const char* path = "/dararizud/download/current_version_linux.txt";
#endif
    // Only the end of the address is compared. The length check must come first, as the
    // subtraction below would otherwise point before the string.
    ASSERT_GT(std::strlen(url), std::strlen(path));
    EXPECT_STREQ(url + std::strlen(url) - std::strlen(path), path);
}

TEST(VisualConfigurationTest, ShowNameInUTF16HasOneUnitPerCharacterAndATerminator) {
    uint32_t count = 0;
    const uint16_t* name = VisualConfiguration::getShowNameUTF16(count);
    ASSERT_NE(name, nullptr);
    const char* expected = "Dararizud";
    ASSERT_EQ(count, std::strlen(expected));
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(name[i], static_cast<uint16_t>(expected[i]));
    }
    // The count leaves out the terminator, so index count is still readable and holds 0.
    EXPECT_EQ(name[count], 0);

    VisualConfiguration::dispose();
    uint32_t again = 0;
    EXPECT_NE(VisualConfiguration::getShowNameUTF16(again), nullptr) << "a new singleton after dispose";
    EXPECT_EQ(again, count);
    VisualConfiguration::dispose();
}
