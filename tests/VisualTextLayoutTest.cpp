// The system's text engine below the styled strings: what only it can show.
#include "VisualTextLayout.h"

#include "HeadlessGraphicsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using Vavavo::VisualTextLayout;

namespace {

#ifdef _WIN32
constexpr const char* kSerifFile = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSerif.ttf";
#else
constexpr const char* kSerifFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
#endif

const std::u16string kSample = u"Rag Hog";

std::vector<uint32_t> draw(const char* faceName, int32_t fontHeight) {
    std::vector<uint32_t> pixels(100 * 40, 0);
    VisualTextLayout::render(reinterpret_cast<const uint16_t*>(kSample.data()),
                             static_cast<uint32_t>(kSample.size()), faceName, fontHeight,
                             VisualTextLayout::kAlignLeft, 255, 255, 255, 100, 40, pixels.data());
    return pixels;
}

VisualTextLayout::Measurement measure(const std::u16string& text, int32_t fontHeight) {
    return VisualTextLayout::measure(reinterpret_cast<const uint16_t*>(text.data()),
                                     static_cast<uint32_t>(text.size()), "DejaVu Sans", fontHeight,
                                     VisualTextLayout::kAlignLeft, 1000, 1000);
}

// Every occurrence of from (in ASCII and in UTF-16 big-endian, as a font's name table holds names)
// replaced by to, of the same length.
void rename(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
    std::vector<uint8_t> wideFrom;
    std::vector<uint8_t> wideTo;
    for (size_t i = 0; i < from.size(); ++i) {
        wideFrom.insert(wideFrom.end(), {0, static_cast<uint8_t>(from[i])});
        wideTo.insert(wideTo.end(), {0, static_cast<uint8_t>(to[i])});
    }
    const std::vector<uint8_t> narrowFrom(from.begin(), from.end());
    const std::vector<uint8_t> narrowTo(to.begin(), to.end());
    for (const auto& [pattern, replacement] :
         {std::make_pair(narrowFrom, narrowTo), std::make_pair(wideFrom, wideTo)}) {
        for (auto at = bytes.begin();
             (at = std::search(at, bytes.end(), pattern.begin(), pattern.end())) != bytes.end();) {
            at = std::copy(replacement.begin(), replacement.end(), at);
        }
    }
}

class VisualTextLayoutTest : public HeadlessGraphicsFixture {};

} // namespace

TEST_F(VisualTextLayoutTest, AHeadlessCanvasIsDrawnForNinetySixDotsPerInch) {
    EXPECT_EQ(VisualTextLayout::getVerticalDotsPerInch(), 96);
}

TEST_F(VisualTextLayoutTest, APositiveHeightIsTheCellANegativeOneTheEmAndZeroADefault) {
    const VisualTextLayout::Measurement cell = measure(u"Hg", 40);
    EXPECT_EQ(cell.bottom, 40);
    EXPECT_EQ(cell.result, 40);
    EXPECT_TRUE(cell.fontCreated);
    // An em of 40 pixels has a larger cell (DejaVu's is 1.16 em).
    EXPECT_NEAR(measure(u"Hg", -40).bottom, 46, 1);
    EXPECT_GT(measure(u"Hg", 0).bottom, 8);
}

TEST_F(VisualTextLayoutTest, AWordWiderThanTheLimitWidensTheMeasurement) {
    const std::u16string word = u"Supercalifragilisticexpialidocious";
    const VisualTextLayout::Measurement wide = measure(word, 21);
    const VisualTextLayout::Measurement narrow = VisualTextLayout::measure(
        reinterpret_cast<const uint16_t*>(word.data()), static_cast<uint32_t>(word.size()), "DejaVu Sans", 21,
        VisualTextLayout::kAlignLeft, 50, 1000);
    EXPECT_GT(narrow.right, 50);
    EXPECT_EQ(narrow.right, wide.right);
    EXPECT_EQ(narrow.bottom, 21);
}

TEST_F(VisualTextLayoutTest, AFontFileAddedFromMemoryIsDrawnUnderItsOwnName) {
    std::ifstream file(kSerifFile, std::ios::binary);
    if (!file) {
        GTEST_SKIP() << "no DejaVu Serif font file at " << kSerifFile;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    rename(bytes, "DejaVu", "Zivevo");

    // Checked at another size: a system may keep the font it chose for a name and size until the
    // process ends, and the one chosen before the font was added is not the one to test.
    ASSERT_NE(draw("Zivevo Serif", 29), draw("DejaVu Serif", 29))
        << "the renamed family is installed already";
    const std::vector<uint32_t> serif = draw("DejaVu Serif", 30);
    EXPECT_GE(VisualTextLayout::addPrivateFont(bytes.data(), static_cast<uint32_t>(bytes.size())), 1u);
    EXPECT_EQ(draw("Zivevo Serif", 30), serif);
}

TEST_F(VisualTextLayoutTest, BytesThatAreNoFontAddNothing) {
    const std::vector<uint8_t> bytes(4096, 0x5A);
    EXPECT_EQ(VisualTextLayout::addPrivateFont(bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
    EXPECT_EQ(VisualTextLayout::addPrivateFont(nullptr, 10), 0u);
}

TEST_F(VisualTextLayoutTest, TheFontListHoldsFamiliesOnlyAndMissingFacesResolveToOneOfThem) {
    const std::vector<std::string> families = VisualTextLayout::listFontFamilies();
    ASSERT_FALSE(families.empty());
    for (const std::string& family : families) {
        SCOPED_TRACE(family);
        // A family, as a face name selects it: no vertical "@" form, no full name of one face.
        EXPECT_NE(family.front(), '@');
        EXPECT_TRUE(VisualTextLayout::isFontFamilyInstalled(nullptr, family.c_str()));
    }
    for (const char* face : {"DejaVu Sans ExtraLight", "DejaVu Sans Bold", "DejaVu Serif Italic"}) {
        EXPECT_EQ(std::find(families.begin(), families.end(), face), families.end()) << face;
    }
    ASSERT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    EXPECT_EQ(VisualTextLayout::resolveFontFamily("DejaVu Sans"), "DejaVu Sans");
    // Faces that are not installed here: the show draws an installed family for them, the one the
    // list then names, and it draws them alike.
    for (const char* missing : {"Verdana", "Tahoma", "No Such Face 12"}) {
        SCOPED_TRACE(missing);
        ASSERT_FALSE(VisualTextLayout::isFontFamilyInstalled(nullptr, missing));
        const std::string resolved = VisualTextLayout::resolveFontFamily(missing);
        EXPECT_NE(std::find(families.begin(), families.end(), resolved), families.end()) << resolved;
        EXPECT_EQ(draw(missing, 30), draw(resolved.c_str(), 30)) << resolved;
    }
    EXPECT_EQ(VisualTextLayout::resolveFontFamily(""), "");
}
