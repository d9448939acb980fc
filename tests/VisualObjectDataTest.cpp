/*
 * Checks the byte buffer behind a VisualObject: how it grows, appends, empties and is shared. An
 * object forwards its data calls to a reference-counted VisualObjectData, which copying duplicates
 * and retain() shares. Whoever calls retain() or creates the data with new has to call release()
 * once, and the last release deletes it.
 */
#include "VisualObjectData.h"
#include "VisualObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Vavavo::VisualIdentifier;
using Vavavo::VisualObject;
using Vavavo::VisualObjectData;

namespace {

// The smallest concrete object. Its clone() uses the implicit copy constructor, so the tests
// exercise the base class's own copying; the caller owns the result.
class Blob : public VisualObject {
public:
    Blob() = default;
    explicit Blob(const VisualIdentifier& identifier) : VisualObject(identifier) {}
    VisualObject* clone() const override { return new Blob(*this); }
};

} // namespace

TEST(VisualObjectDataTest, GrowsFromExactlyTheFirstCountByDoubling) {
    struct Case {
        std::vector<uint32_t> additions;
        std::vector<uint32_t> capacities;
    };
    // After the first addition the capacity doubles until the total fits: 10 + 100 = 110 goes 10,
    // 20, 40, 80, 160. A total that fits exactly does not double again, as 400 + 400 in 800 shows.
    const Case cases[] = {
        {{400, 400, 400}, {400, 800, 1600}},
        {{10, 100}, {10, 160}},
        {{10, 10, 1}, {10, 20, 40}},
        {{1, 1000}, {1, 1024}},
    };
    for (const auto& c : cases) {
        // Created on the heap with one holder, because release() deletes the data; a local
        // variable or a smart pointer would destroy it a second time.
        auto* data = new VisualObjectData;
        uint32_t size = 0;
        for (size_t i = 0; i < c.additions.size(); ++i) {
            std::vector<uint8_t> bytes(c.additions[i], static_cast<uint8_t>(i + 1));
            ASSERT_TRUE(data->addData(bytes.data(), c.additions[i]));
            size += c.additions[i];
            EXPECT_EQ(data->getSize(), size);
            EXPECT_EQ(data->getCapacity(), c.capacities[i]) << "addition " << i;
        }
        data->release();
    }
}

TEST(VisualObjectDataTest, AppendsBytesBehindTheBytesInUse) {
    Blob blob;
    ASSERT_TRUE(blob.addData("abc", 3));
    ASSERT_TRUE(blob.addData("defgh", 5));
    ASSERT_EQ(blob.getSize(), 8u);
    EXPECT_EQ(std::memcmp(blob.getData(), "abcdefgh", 8), 0);
}

TEST(VisualObjectDataTest, FreeDataLeavesNoDataAndSizeZero) {
    Blob blob;
    ASSERT_TRUE(blob.addData("abc", 3));
    EXPECT_TRUE(blob.hasData());
    blob.freeData();
    EXPECT_FALSE(blob.hasData());
    EXPECT_EQ(blob.getSize(), 0u);
    EXPECT_EQ(blob.getData(), nullptr);
    ASSERT_TRUE(blob.addData("x", 1)) << "usable again after freeData";
    EXPECT_EQ(blob.getSize(), 1u);
}

TEST(VisualObjectDataTest, CopiesAreDeepKeepTheIdentityAndHaveOneHolder) {
    Blob original;
    ASSERT_TRUE(original.addData("hello", 5));
    std::unique_ptr<VisualObject> copy(original.clone());
    EXPECT_EQ(copy->getIdentifier(), original.getIdentifier());
    ASSERT_EQ(copy->getSize(), 5u);
    EXPECT_NE(copy->getData(), original.getData());
    EXPECT_EQ(std::memcmp(copy->getData(), "hello", 5), 0);

    // A count of 2 after this retain() means that the copy's data had a single holder, not one
    // shared with the original. The release() below gives the extra hold back.
    VisualObjectData* data = copy->retain();
    EXPECT_EQ(data->getRetainCount(), 2);
    data->release();

    Blob fresh;
    EXPECT_NE(fresh.getIdentifier(), original.getIdentifier());
    // Assignment replaces the identifier as well as the data, so the two objects then count as the
    // same one.
    fresh = original;
    EXPECT_EQ(fresh.getIdentifier(), original.getIdentifier());
    EXPECT_EQ(fresh.getSize(), 5u);
}

TEST(VisualObjectDataTest, ObjectMadeWithAnIdentifierCarriesACopyOfIt) {
    VisualIdentifier identifier;
    Blob blob(identifier);
    EXPECT_EQ(blob.getIdentifier(), identifier);
}

TEST(VisualObjectDataTest, DataOutlivesItsObjectWhileAnotherHolderKeepsIt) {
    auto* blob = new Blob;
    ASSERT_TRUE(blob->addData("load", 4));
    VisualObjectData* data = blob->retain(); // a download still writing
    // Gives up only the object's own hold, so the count falls from 2 to 1 and the data stays
    // writable through the retained pointer.
    delete blob;
    EXPECT_EQ(data->getRetainCount(), 1);
    EXPECT_TRUE(data->addData("ing", 3));
    EXPECT_EQ(std::memcmp(data->getData(), "loading", 7), 0);
    data->release(); // the last holder deletes it (the sanitizer build sees a leak or a double free)
}

TEST(VisualObjectDataTest, RefusesNullBytesAndAddsNothingForZeroCount) {
    Blob blob;
    // Null is refused only when bytes are asked for; with a count of zero the pointer does not
    // matter and the call succeeds.
    EXPECT_FALSE(blob.addData(nullptr, 4));
    EXPECT_TRUE(blob.addData(nullptr, 0));
    EXPECT_EQ(blob.getSize(), 0u);
}
