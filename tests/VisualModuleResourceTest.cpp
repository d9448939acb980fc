/*
 * Checks the lookup of resources in the plug-in's own module, first without that module and then,
 * on Windows, with the built DLL loaded beside the tests. LoadedPlugin holds the library for the
 * length of one test, and the tests that need it skip themselves if it cannot be loaded. The
 * return value tells whether the resource was found; a pointer and a size carry the result.
 */
#include "Tools/VisualModuleResource.h"

#include "LogCapture.h"
#include "VisualConfiguration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

using Vavavo::getModuleResource;

TEST(VisualModuleResourceTest, OutsideThePluginsModuleNothingIsFoundAndTheOutputsStay) {
    LogCapture capture;
    const uint8_t kept = 0;
    // A non-null pointer and a size of 77 would reveal a failed lookup that still clears or
    // overwrites its outputs.
    const uint8_t* data = &kept;
    uint32_t size = 77;
    EXPECT_FALSE(getModuleResource(134, "FONTRESOURCE", data, size));
    EXPECT_EQ(data, &kept);
    EXPECT_EQ(size, 77u);
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], "pluginHandle is NULL");
}

#ifdef _WIN32
namespace {

// The plug-in's DLL, loaded beside the test program for the length of a test.
class LoadedPlugin {
public:
    LoadedPlugin() : module(LoadLibraryA("Dararizud.dll")) {}
    ~LoadedPlugin() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    // A copy would hold the same handle, and FreeLibrary would then run twice for one load.
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    bool isLoaded() const { return module != nullptr; }

private:
    HMODULE module;
};

} // namespace

TEST(VisualModuleResourceTest, ThePluginsDllCarriesItsVersion) {
    LoadedPlugin plugin;
    if (!plugin.isLoaded()) {
        GTEST_SKIP() << "Dararizud.dll is not built beside the tests";
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // The version resource: id 1 of the numeric type 16.
    ASSERT_TRUE(getModuleResource(1, "#16", data, size));
    ASSERT_NE(data, nullptr);
    // The fixed part starts with its signature, then the structure version, then the file version.
    const uint8_t signature[4] = {0xBD, 0x04, 0xEF, 0xFE};
    const uint8_t* fixed = nullptr;
    // Moves in steps of 4 because the fixed part is aligned to 32 bits. The bound keeps the 16
    // bytes read from a match, up to fixed + 15, inside the data.
    for (uint32_t i = 0; i + 16 <= size; i += 4) {
        if (std::memcmp(data + i, signature, 4) == 0) {
            fixed = data + i;
            break;
        }
    }
    ASSERT_NE(fixed, nullptr);
    uint32_t versionHigh = 0;
    uint32_t versionLow = 0;
    std::memcpy(&versionHigh, fixed + 8, 4);
    std::memcpy(&versionLow, fixed + 12, 4);
    // The resource states the version the plug-in reports to the host.
    using Vavavo::VisualConfiguration;
    // Each 32-bit word packs two 16-bit numbers with the more significant one on top: 0x00020001
    // would give 2 and then 1.
    EXPECT_EQ(versionHigh >> 16, VisualConfiguration::getMajorVersion());
    EXPECT_EQ(versionHigh & 0xFFFF, VisualConfiguration::getMinorVersion());
    EXPECT_EQ(versionLow >> 16, VisualConfiguration::getRevisionVersion());
    EXPECT_EQ(versionLow & 0xFFFF, 0u);
}

TEST(VisualModuleResourceTest, ThePluginsDllHoldsNoFontResource) {
    LoadedPlugin plugin;
    if (!plugin.isLoaded()) {
        GTEST_SKIP() << "Dararizud.dll is not built beside the tests";
    }
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(getModuleResource(134, "FONTRESOURCE", data, size));
    // A null type must fail like an unknown resource, and neither call may touch data, which is
    // still null afterwards.
    EXPECT_FALSE(getModuleResource(1, nullptr, data, size));
    EXPECT_EQ(data, nullptr);
}
#endif
