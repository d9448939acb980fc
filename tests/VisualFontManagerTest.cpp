/*
 * Exercises the font manager's list of installed font families, its lookups by name and its
 * activation of a font. The list tests share one pattern: gather the names, sort them where order
 * matters, then walk the iterator until it returns false. The manager comes from getInstance() and
 * holds both the list and the iterator's position, so calls within a test build on each other. The
 * lookups and the activation are static and need no gathering first.
 */
#include "VisualFontManager.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "VisualHostProtocol.h"
#include "VisualMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using Vavavo::VisualFontManager;

namespace {

// A family every test machine has (Wine takes the fonts of the system it runs on).
constexpr const char* kInstalledFamily = "DejaVu Sans";

class VisualFontManagerTest : public HeadlessGraphicsFixture {
protected:
    // The manager is reached through a shared instance, so it is disposed of after each test,
    // before the base fixture takes down its own part.
    void TearDown() override {
        VisualFontManager::dispose();
        HeadlessGraphicsFixture::TearDown();
    }

    // Rewinds first, so the result does not depend on earlier reads, and leaves the iterator at
    // its end.
    static std::vector<std::string> readAll(VisualFontManager* manager) {
        std::vector<std::string> names;
        char name[VisualFontManager::kFontNameSize];
        manager->resetFontNameIterator();
        while (manager->getNextFontName(name, sizeof(name))) {
            names.push_back(name);
        }
        return names;
    }
};

} // namespace

TEST_F(VisualFontManagerTest, ListsTheInstalledFamiliesOnceEachAndSortsThemByteWise) {
    VisualFontManager* manager = VisualFontManager::getInstance();
    manager->gatherSystemFontNames();
    manager->sortFontNames();
    const std::vector<std::string> names = readAll(manager);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.size(), manager->getFontNameCount());
    for (size_t i = 1; i < names.size(); ++i) {
        // Strictly less, so one comparison checks both order and uniqueness: two equal neighbours
        // give 0 and fail. Byte order puts "Z" (0x5A) before "a" (0x61).
        EXPECT_LT(std::strcmp(names[i - 1].c_str(), names[i].c_str()), 0)
            << names[i - 1] << " / " << names[i];
    }
    EXPECT_NE(std::find(names.begin(), names.end(), kInstalledFamily), names.end());
}

TEST_F(VisualFontManagerTest, GatheringAgainReplacesTheListAndRewindsTheIterator) {
    VisualFontManager* manager = VisualFontManager::getInstance();
    manager->gatherSystemFontNames();
    const uint32_t count = manager->getFontNameCount();
    char name[VisualFontManager::kFontNameSize];
    ASSERT_TRUE(manager->getNextFontName(name, sizeof(name)));
    manager->gatherSystemFontNames();
    EXPECT_EQ(manager->getFontNameCount(), count);
    EXPECT_EQ(readAll(manager).size(), count);
}

TEST_F(VisualFontManagerTest, CleanUpForgetsTheListOfInstalledFamilies) {
    // A host may load and unload the plug-in many times: each clean-up gives the list back.
    VisualFontManager* manager = VisualFontManager::getInstance();
    manager->gatherSystemFontNames();
    // Without a filled list beforehand, the zero after the clean-up would prove nothing.
    ASSERT_GT(manager->getFontNameCount(), 0u);

    Vavavo::VisualMain::VisualPluginHandler(kVisualPluginCleanupMessage, nullptr, nullptr);

    // The instance is fetched anew, so the test does not rely on the earlier pointer outliving the
    // clean-up.
    EXPECT_EQ(VisualFontManager::getInstance()->getFontNameCount(), 0u);
}

TEST_F(VisualFontManagerTest, TheIteratorEndsWithFalseAndLeavesTheBufferAlone) {
    VisualFontManager* manager = VisualFontManager::getInstance();
    manager->gatherSystemFontNames();
    // Called only to run the iterator to its end; the names are not needed.
    readAll(manager);
    char name[8] = "kept";
    EXPECT_FALSE(manager->getNextFontName(name, sizeof(name)));
    EXPECT_STREQ(name, "kept");
}

TEST_F(VisualFontManagerTest, ANameIsCutToTheCallersBuffer) {
    VisualFontManager* manager = VisualFontManager::getInstance();
    manager->gatherSystemFontNames();
    manager->sortFontNames();
    const std::vector<std::string> names = readAll(manager);
    ASSERT_FALSE(names.empty());
    manager->resetFontNameIterator();
    // Filled without a terminator, so the string built below is only valid if the call writes one.
    // Four bytes leave room for three of the name: "DejaVu Sans" would become "Dej".
    char name[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(manager->getNextFontName(name, sizeof(name)));
    EXPECT_EQ(std::string(name), names[0].substr(0, 3));
}

TEST_F(VisualFontManagerTest, KnowsTheEmbeddedFontByItsExactName) {
    EXPECT_TRUE(VisualFontManager::isEmbeddedFontName("Zivevov"));
    EXPECT_FALSE(VisualFontManager::isEmbeddedFontName("zivevov"));
    EXPECT_FALSE(VisualFontManager::isEmbeddedFontName("Zivevov "));
    EXPECT_FALSE(VisualFontManager::isEmbeddedFontName(nullptr));
}

TEST_F(VisualFontManagerTest, TellsInstalledFamiliesFromMissingOnes) {
    EXPECT_TRUE(VisualFontManager::isFontAvailable(nullptr, kInstalledFamily));
    // The embedded font is not an installed family, so knowing its name does not make it
    // available.
    EXPECT_FALSE(VisualFontManager::isFontAvailable(nullptr, "Zivevov"));
    EXPECT_FALSE(VisualFontManager::isFontAvailable(nullptr, ""));
    EXPECT_FALSE(VisualFontManager::isFontAvailable(nullptr, nullptr));
}

TEST_F(VisualFontManagerTest, ActivatingAnInstalledFamilyReportsItAsInstalledAlready) {
    LogCapture capture;
    EXPECT_EQ(VisualFontManager::activateFont(kInstalledFamily), VisualFontManager::kFontAlreadyInstalled);
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(VisualFontManagerTest, ActivatingTheEmbeddedFontFailsWithoutItsResource) {
    LogCapture capture;
    EXPECT_EQ(VisualFontManager::activateFont("Zivevov"), VisualFontManager::kFontActivationFailed);
    // The status is checked before this skip, so that part of the test also counts where logs
    // cannot be captured.
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    // The test program is not the plug-in's module.
    const std::vector<std::string> texts = capture.texts();
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "pluginHandle is NULL");
    // The message is compared whole, path and line number included, so a change to either in the
    // logged text must be repeated here.
    EXPECT_EQ(texts[1], "Err: Unable to get resource data in file: ..\\..\\source\\VisualFontManager "
                        "(line: 251) [Vavavo::VisualFontManager::activateFont])");
}
