/*
 * Checks an image from its raw or encoded bytes through its texture to its colour histogram, on a
 * headless canvas. Encoded bytes are collected first, announced by a notification and decoded by a
 * separate call, while raw pixels fill the image directly. Histograms are made by worker threads,
 * so the tests join the workers before they read a result. Notifications pass through one queue
 * that outlives a test, which is why it is drained before and after each one.
 */
#include "VisualImage.h"

#include "HeadlessGraphicsFixture.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualImageHistogram.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualTextureContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Vavavo::Histogram;
using Vavavo::VisualImage;
using Vavavo::VisualNotification;
using Vavavo::VisualNotificationQueue;

namespace {

class VisualImageTest : public HeadlessGraphicsFixture {
protected:
    // The base class sets up first. Draining then removes whatever was queued until now, so tests
    // that expect exactly one notification count only their own.
    void SetUp() override {
        HeadlessGraphicsFixture::SetUp();
        drain();
    }
    // The order matters: dispose joins the workers first, so whatever they post is in the queue
    // before it is drained. Draining earlier could leave a late notification for the next test.
    void TearDown() override {
        VisualThreadingManager::dispose();
        drain();
        HeadlessGraphicsFixture::TearDown();
    }

    using VisualThreadingManager = Vavavo::VisualThreadingManager;

    // Empties the queue and returns the notifications in the order they were popped. moveIncoming
    // has to come first, because the loop watches only size() and would otherwise miss posts that
    // are still waiting to be moved over.
    static std::vector<VisualNotification> drain() {
        std::vector<VisualNotification> notifications;
        VisualNotificationQueue::moveIncoming();
        while (VisualNotificationQueue::size() != 0) {
            notifications.push_back(VisualNotificationQueue::pop());
        }
        return notifications;
    }

    static std::unique_ptr<VisualImage> filledImage(uint32_t width, uint32_t height, uint32_t word) {
        auto image = std::make_unique<VisualImage>();
        const std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, word);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in functions that return void.
        EXPECT_TRUE(image->initWithARGBPixelData(pixels.data(), width, height));
        return image;
    }

    // Starts the worker and waits for it (dispose joins every thread it started).
    static std::shared_ptr<const Histogram> histogramOf(VisualImage& image) {
        EXPECT_TRUE(image.createHistogram());
        // Joining comes before reading: without it getHistogram could run while the worker is
        // still counting.
        VisualThreadingManager::dispose();
        return image.getHistogram();
    }
};

} // namespace

TEST_F(VisualImageTest, NewImageIsEmptyAndBlendsPremultiplied) {
    VisualImage image;
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.getBlendMode(), Vavavo::kBlendPremultiplied);
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getHistogram(), nullptr);
}

TEST_F(VisualImageTest, EndOfDataLoadPostsTheImageForDecodingWithoutDecoding) {
    VisualImage image;
    // Three bytes that form no picture: the test passes only if ending the load leaves them
    // undecoded and still stored.
    const uint8_t bytes[] = {1, 2, 3};
    image.addData(bytes, sizeof(bytes));
    const Vavavo::VisualIdentifier identifier;
    image.dataLoadDidEnd(identifier);
    const std::vector<VisualNotification> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].getKey(), Vavavo::kLoadingEncodedImageDataCompletedMsg);
    // The notification carries the image's own address, not a copy, so the image has to outlive
    // whatever handles the message.
    EXPECT_EQ(posted[0].getPointer(), &image);
    EXPECT_EQ(posted[0].getIdentifier(), identifier);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_TRUE(image.hasData());
}

TEST_F(VisualImageTest, DecodingWithoutCompleteDataFailsAndReleasesIt) {
    VisualImage image;
    // No bytes were added, so decoding reports failure and the image stays empty. The second half
    // shows that true does not mean a usable picture: garbage also returns true, with a width of
    // 0.
    EXPECT_FALSE(image.initWithLoadedEncodedData());
    EXPECT_TRUE(image.isEmpty());

    // Undecodable bytes still give an (empty) picture, and the bytes go either way.
    const uint8_t garbage[] = {0x13, 0x37, 0x00, 0xFF};
    image.addData(garbage, sizeof(garbage));
    EXPECT_TRUE(image.initWithLoadedEncodedData());
    EXPECT_FALSE(image.hasData());
    EXPECT_FALSE(image.isEmpty());
    EXPECT_EQ(image.getWidth(), 0u);
}

TEST_F(VisualImageTest, CopySharesTheTextureAndKeepsStateAndIdentity) {
    std::unique_ptr<VisualImage> original = filledImage(6, 3, 0xFF112233);
    original->setBlendMode(Vavavo::kBlendNone);
    // clone() hands over a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<VisualImage> copy(original->clone());
    EXPECT_FALSE(copy->isEmpty());
    EXPECT_EQ(copy->getBlendMode(), Vavavo::kBlendNone);
    EXPECT_EQ(copy->getIdentifier(), original->getIdentifier());
    EXPECT_EQ(copy->getTextureContainer().getTextureName(), original->getTextureContainer().getTextureName());
    // The original goes before the pixels are read back, so the shared texture must live on
    // through the copy alone. The 18 words below are its 6 x 3 pixels.
    original.reset();
    const std::unique_ptr<uint32_t[]> pixels = copy->getTextureContainer().getTexturePixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(pixels.get(), pixels.get() + 18), std::vector<uint32_t>(18, 0xFF112233u));
}

// The shorter side becomes 32 and the longer one follows in proportion, rounded down: 1000 x 300
// gives 1000 * 32 / 300 = 106.67, so 106. Small images are scaled up by the same rule: 7 x 5 gives
// 7 * 32 / 5 = 44.8, so 44.
TEST_F(VisualImageTest, HistogramSampleKeepsTheShorterSideAt32) {
    const struct {
        uint32_t width, height, sampleWidth, sampleHeight;
    } cases[] = {
        {600, 300, 64, 32}, {300, 600, 32, 64}, {500, 500, 32, 32}, {1000, 300, 106, 32}, {7, 5, 44, 32},
    };
    for (const auto& c : cases) {
        uint32_t width = 0;
        uint32_t height = 0;
        VisualImage::getHistogramSampleSize(c.width, c.height, width, height);
        EXPECT_EQ(width, c.sampleWidth) << c.width << " x " << c.height;
        EXPECT_EQ(height, c.sampleHeight) << c.width << " x " << c.height;
    }
}

TEST_F(VisualImageTest, HistogramOfOneColourHasOneEntryOfAllPixels) {
    std::unique_ptr<VisualImage> image = filledImage(600, 300, 0xFF4080C0);
    const std::shared_ptr<const Histogram> histogram = histogramOf(*image);
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->size(), 1u);
    EXPECT_EQ((*histogram)[0].color, 0xFF4080C0u); // lowest two bits of each channel cleared already
    // The count is of sampled pixels, not of the image's own 180000: 600 x 300 is sampled at 64 x
    // 32, which makes 2048.
    EXPECT_EQ((*histogram)[0].pixelCount, 64u * 32u);
    EXPECT_DOUBLE_EQ((*histogram)[0].percent, 100.0);

    const std::vector<VisualNotification> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].getKey(), Vavavo::kImageHistogramCompletedMsg);
    // The histogram travels as a value of its own, with the identity of the image it belongs to.
    EXPECT_EQ(posted[0].getPointer(), nullptr);
    // The cast gives null if the notification carries another type of object, and the assertion
    // then ends the test before it is dereferenced.
    const auto* carried = dynamic_cast<const Vavavo::VisualImageHistogram*>(posted[0].getObject());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->getImageIdentifier(), image->getIdentifier());
    ASSERT_EQ(carried->getEntries().size(), 1u);
    EXPECT_EQ(carried->getEntries()[0].color, 0xFF4080C0u);
    EXPECT_DOUBLE_EQ(carried->getEntries()[0].percent, 100.0);
}

TEST_F(VisualImageTest, HistogramOfATransparentImageCountsOnlyTransparentBlack) {
    std::unique_ptr<VisualImage> image = filledImage(40, 40, 0x00000000);
    const std::shared_ptr<const Histogram> histogram = histogramOf(*image);
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->size(), 1u);
    // Every counted word is 0x00000000; the running blend of the entry makes its colour opaque black.
    EXPECT_EQ((*histogram)[0].color & 0x00FFFFFFu, 0u);
    // The 40 x 40 image is sampled at 32 x 32, so 1024 pixels are counted.
    EXPECT_EQ((*histogram)[0].pixelCount, 32u * 32u);
}

TEST_F(VisualImageTest, HistogramFlattensTranslucentPixelsOnBlackAndClearsLowBits) {
    // Premultiplied (128, 0, 0) at alpha 128: flattened to opaque (64, 0, 0), 0x40 keeps its bits.
    std::unique_ptr<VisualImage> image = filledImage(32, 32, 0x80800000);
    const std::shared_ptr<const Histogram> histogram = histogramOf(*image);
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->size(), 1u);
    EXPECT_EQ((*histogram)[0].color, 0xFF400000u);
}

TEST_F(VisualImageTest, HistogramClustersAndMergesNearColours) {
    std::vector<uint32_t> pixels;
    // Three quarters red-ish in two near shades, one quarter blue.
    pixels.insert(pixels.end(), 300, 0xFFF00000u);
    pixels.insert(pixels.end(), 300, 0xFFE80000u);
    pixels.insert(pixels.end(), 200, 0xFF0000F0u);
    // Takes the pixels directly, without a worker or sampling, so the counts are exact: the two
    // reds, 8 levels apart, merge to 600 of 800 pixels, or 75 %, and the blue keeps 200, or 25 %.
    // The larger entry comes first.
    const Histogram histogram = VisualImage::computeHistogram(pixels);
    ASSERT_EQ(histogram.size(), 2u);
    EXPECT_EQ(histogram[0].pixelCount, 600u);
    EXPECT_DOUBLE_EQ(histogram[0].percent, 75.0);
    EXPECT_EQ(histogram[0].color & 0xFF00FFFFu, 0xFF000000u);
    // The merged red may be any blend of the two shades, so only the range from 0xE8 to 0xF0 is
    // required.
    EXPECT_GE((histogram[0].color >> 16) & 0xFF, 0xE8u);
    EXPECT_LE((histogram[0].color >> 16) & 0xFF, 0xF0u);
    EXPECT_EQ(histogram[1].color, 0xFF0000F0u);
    EXPECT_EQ(histogram[1].pixelCount, 200u);
    EXPECT_DOUBLE_EQ(histogram[1].percent, 25.0);
}

TEST_F(VisualImageTest, HistogramOfNothingIsEmpty) {
    // No pixels give no entries at all, rather than one entry with a count of 0.
    EXPECT_TRUE(VisualImage::computeHistogram({}).empty());
}

TEST_F(VisualImageTest, ImageDestroyedWhileItsHistogramRunsIsNeverWritten) {
    for (int round = 0; round < 20; ++round) {
        // The round number changes only the blue channel, from 0x80 up to 0x93, so the rounds use
        // different colours.
        std::unique_ptr<VisualImage> image = filledImage(64, 64, 0xFF808080u + static_cast<uint32_t>(round));
        ASSERT_TRUE(image->createHistogram());
        // The image goes right after its worker has started, so the worker may be before, within
        // or past its counting. Twenty rounds give these timings a chance to occur.
        image.reset();
    }
    VisualThreadingManager::dispose();
    // Workers that finished after their image was gone announce nothing.
    for (const VisualNotification& notification : drain()) {
        EXPECT_EQ(notification.getKey(), Vavavo::kImageHistogramCompletedMsg);
    }
}

TEST_F(VisualImageTest, CopyTakesTheHistogramAlong) {
    std::unique_ptr<VisualImage> image = filledImage(32, 32, 0xFF204080);
    // Waits for the worker, so the histogram is complete before the copy is made.
    ASSERT_NE(histogramOf(*image), nullptr);
    const VisualImage copy(*image);
    ASSERT_NE(copy.getHistogram(), nullptr);
    EXPECT_EQ(copy.getHistogram()->at(0).color, 0xFF204080u);
}
