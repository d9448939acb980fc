/*
 * Checks who owns what a notification carries: its bytes and its object are private copies, while
 * its pointer is borrowed. Posting puts a copy into the queue, so the poster may go on changing or
 * destroy its own. Counted makes ownership visible by counting its living instances, and the
 * fixture expects that count to be zero once the queue and the stage are disposed of. The last
 * tests check the names that keys are given as text.
 */
#include "VisualNotification.h"
#include "LogCapture.h"
#include "VisualActor.h"
#include "VisualNotificationQueue.h"
#include "VisualStageControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace Vavavo;

namespace {

// A payload object that knows how many of its kind are alive and which one it is.
class Counted : public VisualObject {
public:
    explicit Counted(int initialValue) : value(initialValue) { ++alive; }
    // Copies have to be counted as well, because the destructor counts them down.
    Counted(const Counted& other) : VisualObject(other), value(other.value) { ++alive; }
    Counted& operator=(const Counted&) = delete;
    ~Counted() override { --alive; }
    // Returns the derived type, so a copy made through a VisualObject reference is counted too and
    // valueOf can cast it back.
    VisualObject* clone() const override { return new Counted(*this); }

    static int alive;
    int value;
};
int Counted::alive = 0;

// The -1 stands for no object or one of another type; the objects in these tests have positive
// values.
int valueOf(const VisualNotification& notification) {
    const auto* counted = dynamic_cast<const Counted*>(notification.getObject());
    return counted != nullptr ? counted->value : -1;
}

// Takes the length from the size, so a closing zero stays part of the result and none is required.
// The text for null sets a missing buffer apart from an empty one.
std::string dataOf(const VisualNotification& notification) {
    uint32_t size = 0;
    const void* data = notification.getData(size);
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string("<null>");
}

std::string nameOf(VisualNotificationKey key) {
    char buffer[VisualNotification::kKeyNameBufferSize];
    VisualNotification::convertNotificationKeyToString(key, buffer);
    return buffer;
}

class VisualNotificationTest : public ::testing::Test {
protected:
    void SetUp() override { VisualNotificationQueue::dispose(); }
    void TearDown() override {
        // The queue and the stage go before the count is checked, because a notification left in
        // the queue would still hold its object. The locals of the test body are already destroyed
        // by now.
        VisualNotificationQueue::dispose();
        VisualStageControl::dispose();
        EXPECT_EQ(Counted::alive, 0) << "a payload object leaked or was deleted twice";
    }

    static VisualNotification deliverOne() {
        VisualNotificationQueue::moveIncoming();
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. If nothing
        // arrived, pop still gives a notification without a key.
        EXPECT_EQ(VisualNotificationQueue::size(), 1u);
        return VisualNotificationQueue::pop();
    }
};

} // namespace

TEST_F(VisualNotificationTest, AFreshNotificationHasNoKeyAndNoPayload) {
    VisualNotification notification;
    // Starts at 99 to show that getData writes a zero when there is no data, rather than leaving
    // the variable alone.
    uint32_t size = 99;
    EXPECT_EQ(notification.getKey(), kNoNotificationKey);
    EXPECT_EQ(notification.getData(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(notification.getObject(), nullptr);
    EXPECT_EQ(notification.getPointer(), nullptr);
    EXPECT_NE(notification.getIdentifier(), VisualNotification().getIdentifier()) << "identities are fresh";
}

TEST_F(VisualNotificationTest, ANotificationMadeWithAnIdentifierCarriesIt) {
    VisualIdentifier load;
    VisualNotification notification(load);
    EXPECT_EQ(notification.getIdentifier(), load);
    EXPECT_EQ(notification.getKey(), kNoNotificationKey);
}

TEST_F(VisualNotificationTest, ACopyHasTheSameIdentityKeyAndPointerButItsOwnDataAndObject) {
    Counted pointee(1);
    VisualNotification original;
    original.setKey(kCoverArtEffectMsg);
    original.setData("Flag", 5);
    // The temporary is gone at the end of this statement; what remains counted is the clone the
    // notification keeps.
    original.setObject(Counted(7));
    original.setPointer(&pointee);

    VisualNotification copy(original);
    EXPECT_EQ(copy.getIdentifier(), original.getIdentifier());
    EXPECT_EQ(copy.getKey(), kCoverArtEffectMsg);
    EXPECT_EQ(copy.getPointer(), &pointee) << "the pointer is borrowed, not copied";
    uint32_t originalSize = 0;
    uint32_t copySize = 0;
    EXPECT_NE(copy.getData(copySize), original.getData(originalSize));
    EXPECT_EQ(dataOf(copy), std::string("Flag", 5));
    EXPECT_NE(copy.getObject(), original.getObject());
    EXPECT_EQ(valueOf(copy), 7);
    EXPECT_EQ(Counted::alive, 3) << "the pointee, the original's clone and the copy's clone";
}

TEST_F(VisualNotificationTest, DestroyingACopyLeavesTheFirstNotificationsObjectIntact) {
    VisualNotification original;
    original.setObject(Counted(7));
    {
        VisualNotification copy(original);
        // A copy that shared the object would leave the count at 1 here, and the closing brace
        // would then delete the object the original still uses.
        ASSERT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(valueOf(original), 7);
}

TEST_F(VisualNotificationTest, AssignmentReleasesTheTargetsPayloadsAndCopiesTheSources) {
    VisualNotification source;
    source.setKey(kTrackLyricsStringMsg);
    source.setData("new", 3);
    source.setObject(Counted(2));
    VisualNotification target;
    target.setData("old bytes", 9);
    target.setObject(Counted(1));
    ASSERT_EQ(Counted::alive, 2);

    target = source;
    // Source and target hold one object each, before and after. A count of 3 would mean that the
    // old object leaked, 1 that both share the same one.
    EXPECT_EQ(Counted::alive, 2) << "the target's first object is gone, it holds a clone of the source's";
    EXPECT_EQ(valueOf(target), 2);
    EXPECT_NE(target.getObject(), source.getObject());
    EXPECT_EQ(dataOf(target), "new");
    EXPECT_EQ(target.getKey(), kTrackLyricsStringMsg);
    EXPECT_EQ(target.getIdentifier(), source.getIdentifier());
}

TEST_F(VisualNotificationTest, DestroyingANotificationNeverTouchesWhatItsPointerPointsTo) {
    Counted pointee(5);
    {
        VisualNotification notification;
        notification.setPointer(&pointee);
        // The notification and its copy both end at the brace. The pointee lies on the stack, so
        // neither may delete it.
        VisualNotification copy(notification);
    }
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(pointee.value, 5);
}

TEST_F(VisualNotificationTest, SettingAnObjectTwiceDeletesTheFirstClone) {
    VisualNotification notification;
    notification.setObject(Counted(1));
    ASSERT_EQ(Counted::alive, 1);
    notification.setObject(Counted(2));
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(valueOf(notification), 2);
}

TEST_F(VisualNotificationTest, SettingTheObjectItHoldsAlreadyKeepsAValidClone) {
    VisualNotification notification;
    notification.setObject(Counted(4));
    // The argument is the very object being replaced. It has to be cloned before the old one is
    // deleted, or the clone would be made from freed memory.
    notification.setObject(*notification.getObject());
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(valueOf(notification), 4);
}

TEST_F(VisualNotificationTest, SetDataKeepsAPrivateCopyOfTheBytes) {
    char bytes[] = "Cuboid";
    VisualNotification notification;
    notification.setData(bytes, sizeof(bytes));
    // Changed after the call, so a notification that had kept only the address would now read
    // "Xuboid".
    bytes[0] = 'X';
    EXPECT_EQ(dataOf(notification), std::string("Cuboid", sizeof(bytes)));
}

TEST_F(VisualNotificationTest, SetDataWithCountZeroLeavesAnEmptyBufferOfSizeZero) {
    VisualNotification notification;
    notification.setData("earlier", 7);
    notification.setData("ignored", 0);
    // An empty string and not the text for null: a count of 0 replaces the earlier bytes but still
    // leaves a buffer.
    EXPECT_EQ(dataOf(notification), "");
    uint32_t size = 99;
    notification.getData(size);
    EXPECT_EQ(size, 0u);
}

TEST_F(VisualNotificationTest, SetDataFromItsOwnBufferKeepsTheBytes) {
    VisualNotification notification;
    notification.setData("Vertigo", 7);
    uint32_t size = 0;
    const void* own = notification.getData(size);
    // The source lies inside the buffer being replaced, so the bytes have to be copied before that
    // buffer is released. Of the 7 bytes the first 3 remain.
    notification.setData(own, 3);
    EXPECT_EQ(dataOf(notification), "Ver");
}

TEST_F(VisualNotificationTest, SetDataWithoutBytesIsRefusedWithALogLineAndKeepsTheData) {
    VisualNotification notification;
    notification.setData("Plasma", 6);
    LogCapture capture;
    notification.setData(nullptr, 4);
    EXPECT_EQ(dataOf(notification), "Plasma");
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(capture.texts().size(), 1u);
        // A search that may start only at position 0 is a test for a prefix; the line number after
        // it is left open.
        EXPECT_EQ(capture.texts()[0].rfind("Err: setData without bytes for a count of 4 in file: "
                                           "..\\..\\source\\VisualNotification (line: ",
                                           0),
                  0u)
            << capture.texts()[0];
    }
}

TEST_F(VisualNotificationTest, ChangingOrDestroyingAPostedNotificationDoesNotChangeWhatIsDelivered) {
    Counted pointee(9);
    VisualIdentifier identity;
    {
        VisualNotification local(identity);
        local.setKey(kCoverArtEffectMsg);
        local.setData("Flag", 5);
        local.setObject(Counted(3));
        local.setPointer(&pointee);
        local.post();
        // Everything but the identifier is replaced after the post, and the brace then destroys
        // the notification. A queue that held a reference would deliver these later values or read
        // freed memory.
        local.setKey(kNurbsFillMsg);
        local.setData("Slide", 6);
        local.setObject(Counted(4));
        local.setPointer(nullptr);
    }
    VisualNotification delivered = deliverOne();
    EXPECT_EQ(delivered.getKey(), kCoverArtEffectMsg);
    EXPECT_EQ(dataOf(delivered), std::string("Flag", 5));
    EXPECT_EQ(valueOf(delivered), 3);
    EXPECT_EQ(delivered.getPointer(), &pointee);
    EXPECT_EQ(delivered.getIdentifier(), identity);
}

TEST_F(VisualNotificationTest, PostKeyPostsANotificationWithOnlyThatKey) {
    VisualNotification::postKey(kAudioPlayStoppedEvt);
    VisualNotification delivered = deliverOne();
    uint32_t size = 0;
    EXPECT_EQ(delivered.getKey(), kAudioPlayStoppedEvt);
    EXPECT_EQ(delivered.getData(size), nullptr);
    EXPECT_EQ(delivered.getObject(), nullptr);
    EXPECT_EQ(delivered.getPointer(), nullptr);
}

TEST_F(VisualNotificationTest, RegisterObserverMakesTheActorHearTheKeyThroughTheStage) {
    class Listener : public VisualActor {
    public:
        void show(const VisualPlayerState&) override {}
        void handleNotification(VisualNotification& notification) override { heard = notification.getKey(); }
        VisualNotificationKey heard = kNoNotificationKey;
    };
    // Not deleted in the test; TearDown disposes of the stage it is registered with.
    auto* listener = new Listener;
    VisualStageControl::registerActor(listener);
    VisualNotification::registerObserver(listener, kCanvasReshapeEvt);
    VisualNotification reshape;
    reshape.setKey(kCanvasReshapeEvt);
    // Goes straight to the stage and not through the queue, so the listener's key can be read
    // right after the call.
    VisualStageControl::dispatchNotification(reshape);
    EXPECT_EQ(listener->heard, kCanvasReshapeEvt);
}

TEST(VisualNotificationKeyNameTest, NamesKeysByTheirFixedValuesAndOthersAsUnknown) {
    struct Case {
        int32_t value;
        VisualNotificationKey key;
        const char* name;
    };
    // Number and enumerator are both stated, so renumbering the list fails even if the names still
    // match. The values 45 and -1 lie just outside the named keys, and the smallest int32_t gives
    // the longest number that can follow the prefix, 11 characters with its sign.
    const Case cases[] = {
        {0, kNoNotificationKey, "kNoNotificationKey"},
        {1, kAudioPlayTrackChangedEvt, "kAudioPlayTrackChangedEvt"},
        {6, kAudioPlayReachedFadeOutTimeEvt, "kAudioPlayReachedFadeOutTimeEvt"},
        {14, kLoadingEncodedImageDataCompletedMsg, "kLoadingEncodedImageDataCompletedMsg"},
        {16, kImageWithIdentifierLoadedAndCreatedMsg, "kImageWithIdentifierLoadedAndCreatedMsg"},
        {19, kGetTrackInfoStringStyleMsg, "kGetTrackInfoStringStyleMsg"},
        {24, kLyricsAreAvailableInMetadataMsg, "kLyricsAreAvailableInMetadataMsg"},
        {38, kCoverArtEffectMsg, "kCoverArtEffectMsg"},
        {40, kChangeTypographyOfTrackInfoStringMsg, "kChangeTypographyOfTrackInfoStringMsg"},
        {44, kNurbsPolygonMsg, "kNurbsPolygonMsg"},
        {45, static_cast<VisualNotificationKey>(45), "unknownNotificationKey45"},
        {-1, static_cast<VisualNotificationKey>(-1), "unknownNotificationKey-1"},
        {std::numeric_limits<int32_t>::min(),
         static_cast<VisualNotificationKey>(std::numeric_limits<int32_t>::min()),
         "unknownNotificationKey-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int32_t>(c.key), c.value) << c.name;
        EXPECT_EQ(nameOf(c.key), c.name) << "value " << c.value;
    }
}

TEST(VisualNotificationKeyNameTest, EveryKeyOfTheListHasItsOwnName) {
    std::vector<std::string> names;
    for (int32_t value = 0; value < kNotificationKeyCount; ++value) {
        const std::string name = nameOf(static_cast<VisualNotificationKey>(value));
        EXPECT_EQ(name.rfind("unknown", 0), std::string::npos) << "value " << value;
        // Counted before the name is added, so it is compared with earlier names and never with
        // itself.
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name << " names two keys";
        names.push_back(name);
    }
}
