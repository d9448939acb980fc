/*
 * Checks that a chain copies its vertices deeply, ignores null ones and answers a bad index with
 * null, and which defaults the vertex constructors leave.
 */
#include "VertexChain.h"

#include <gtest/gtest.h>

using Vavavo::RGBAColor;
using Vavavo::Vertex;
using Vavavo::VertexChain;

TEST(VertexChainTest, CopyOwnsVerticesOfItsOwn) {
    VertexChain original;
    // The chain takes over a vertex given by pointer; the test does not delete it.
    original.addVertex(new Vertex(1.0, 2.0, 3.0, RGBAColor(1, 1, 1, 1)));
    original.addVertex(Vertex(4.0, 5.0, 6.0, 0.25, 0.75, RGBAColor(0, 0, 0, 1)));
    VertexChain copy = original;
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_NE(copy.at(0), original.at(0));
    copy.at(1)->x = 9.0;
    EXPECT_EQ(original.at(1)->x, 4.0);
    EXPECT_EQ(copy.at(1)->s, 0.25);
    // Shared vertices would be gone from the copy after this.
    original.clear();
    EXPECT_EQ(copy.at(0)->z, 3.0);
}

TEST(VertexChainTest, NullVerticesAreIgnoredAndIndicesBeyondTheEndFindNothing) {
    VertexChain chain;
    // The cast picks the pointer overload.
    chain.addVertex(static_cast<Vertex*>(nullptr));
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(chain.at(0), nullptr);
}

TEST(VertexChainTest, VertexConstructorsKeepTheDefaultsOfWhatTheyDoNotTake) {
    const Vertex plain(1, 2, 3, RGBAColor(0.5, 0.5, 0.5, 0.5));
    // Relative values not given stay at -1, while s starts at 0.
    EXPECT_EQ(plain.relX, -1.0);
    EXPECT_EQ(plain.relS, -1.0);
    EXPECT_EQ(plain.s, 0.0);
    EXPECT_EQ(plain.color.effectiveA, 0.5);
    const Vertex relative(1, 2, 3, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, RGBAColor());
    EXPECT_EQ(relative.relZ, 0.3);
    EXPECT_EQ(relative.t, 0.5);
    EXPECT_EQ(relative.relT, 0.7);
}
