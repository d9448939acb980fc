#include "Tools/VisualRandom.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vavavo;

namespace {

std::vector<double> draws(uint32_t seed, int count) {
    VisualRandom::seed(seed);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(VisualRandom::nextUnit());
    }
    return values;
}

} // namespace

TEST(VisualRandomTest, TheSameSeedRepeatsTheDrawsAndAnotherDoesNot) {
    EXPECT_EQ(draws(42, 50), draws(42, 50));
    EXPECT_NE(draws(42, 50), draws(43, 50));
    EXPECT_EQ(draws(0, 5), draws(0, 5)) << "a zero seed is taken, not refused";
}

// Normalised by the generator's own range: the draws fill 0 ... 1, neither bunched near 0 (a range
// larger than the divisor assumed) nor running past 1.
TEST(VisualRandomTest, DrawsSpreadOverTheWholeUnitInterval) {
    const std::vector<double> values = draws(7, 20000);
    double smallest = 1.0;
    double largest = 0.0;
    double sum = 0.0;
    for (double value : values) {
        ASSERT_GE(value, 0.0);
        ASSERT_LE(value, 1.0);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
        sum += value;
    }
    EXPECT_LT(smallest, 0.001);
    EXPECT_GT(largest, 0.999);
    EXPECT_NEAR(sum / static_cast<double>(values.size()), 0.5, 0.01);
}

TEST(VisualRandomTest, SeedsOfTextAreStableAndTellTextsApart) {
    EXPECT_EQ(VisualRandom::seedOfText("Traditional : Shenandoah"),
              VisualRandom::seedOfText("Traditional : Shenandoah"));
    EXPECT_NE(VisualRandom::seedOfText("Traditional : Shenandoah"),
              VisualRandom::seedOfText("Traditional : Greensleeves"));
    // FNV-1a of the empty text is its offset basis, on every platform.
    EXPECT_EQ(VisualRandom::seedOfText(""), 2166136261u);
    EXPECT_EQ(VisualRandom::seedOfText(nullptr), 2166136261u);
}
