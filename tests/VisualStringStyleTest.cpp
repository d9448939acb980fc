/*
 * Checks a text style as a plain value: the state it starts in, the ways it can be copied, and how
 * it stores a font name in limited space. Each test builds its own style objects, so the tests
 * share no state and can run in any order.
 */
#include "VisualStringStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using Vavavo::VisualStringStyle;

TEST(VisualStringStyleTest, StartsAsSixteenPointWhiteLeftAlignedTahoma) {
    const VisualStringStyle style;
    EXPECT_STREQ(style.fontName, "Tahoma");
    EXPECT_EQ(style.fontSize, 16.0);
    // The effective components are checked beside the plain ones, so a default that sets just one
    // of the two groups fails here.
    for (double component : {style.fontColor.r, style.fontColor.g, style.fontColor.b, style.fontColor.a,
                             style.fontColor.effectiveR, style.fontColor.effectiveG,
                             style.fontColor.effectiveB, style.fontColor.effectiveA}) {
        EXPECT_EQ(component, 1.0);
    }
    EXPECT_EQ(style.horizontalAlignment, VisualStringStyle::kLeftAligned);
}

TEST(VisualStringStyleTest, CopiesAssignmentsAndClonesCarryAllFourFieldsAndTheIdentity) {
    VisualStringStyle style;
    style.setFontName("DejaVu Serif");
    style.fontSize = 24.5;
    style.fontColor = Vavavo::RGBAColor(0.25, 0.5, 0.75, 1.0);
    style.horizontalAlignment = VisualStringStyle::kRightAligned;

    const VisualStringStyle copy(style);
    VisualStringStyle assigned;
    assigned = style;
    const std::unique_ptr<VisualStringStyle> clone(style.clone());
    for (const VisualStringStyle* other :
         std::initializer_list<const VisualStringStyle*>{&copy, &assigned, clone.get()}) {
        EXPECT_STREQ(other->fontName, "DejaVu Serif");
        EXPECT_EQ(other->fontSize, 24.5);
        EXPECT_EQ(other->fontColor.g, 0.5);
        EXPECT_EQ(other->fontColor.effectiveB, 0.75);
        EXPECT_EQ(other->horizontalAlignment, VisualStringStyle::kRightAligned);
        // A copy keeps the identifier of its source, so equal identifiers do not mean the same
        // object.
        EXPECT_EQ(other->getIdentifier(), style.getIdentifier());
    }
}

TEST(VisualStringStyleTest, SettingALongFontNameKeepsWholeCharactersAndTheTerminator) {
    VisualStringStyle style;
    // 510 bytes, then a three-byte character that does not fit the 511 bytes before the terminator.
    const std::string name = std::string(510, 'a') + "\xE2\x82\xAC";
    // The cut falls on a character boundary: one more byte would fit after the 510, but a third of
    // a character would be invalid UTF-8.
    style.setFontName(name.c_str());
    EXPECT_EQ(std::string(style.fontName), std::string(510, 'a'));
    // Null is accepted and clears the name set before.
    style.setFontName(nullptr);
    EXPECT_STREQ(style.fontName, "");
}
