/*
 * Checks the way of a picture into a texture and back: raw words, encoded bytes or a styled string
 * go into a container, and the tests compare its sizes, its texture name and the pixels read back.
 * Two kinds of input carry the checks: numbered pixels, where a shifted row or column shows at
 * once, and a picture in four quadrants, which still can be judged after scaling. Containers
 * copied from each other hold one texture until one of them changes or releases it, and several
 * tests compare names to see which case applies. The canvas bounds the size of encoded images, so
 * tests that depend on it resize the canvas before they load.
 */
#include "VisualTextureContainer.h"

#include "HeadlessGraphicsFixture.h"
#include "LogCapture.h"
#include "Tools/VisualString.h"
#include "VisualConvolutionFilter.h"
#include "VisualGraphics.h"
#include "VisualStyledString.h"
#include "media/FrameWriter.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Vavavo::VisualTextureContainer;

namespace {

// Adds nothing of its own: graphics(), canvas and resizeCanvas() are inherited. The separate type
// gives these tests a suite name of their own, since TEST_F names the suite after the class.
class VisualTextureContainerTest : public HeadlessGraphicsFixture {};

// Every word tells its own position: row in the upper half, column in the lower.
std::vector<uint32_t> numberedPixels(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The row is shifted by 12 bits, so x and y must both stay below 4096 or they run into
            // each other or into the alpha byte. Pixel (5, 3) becomes 0xFF003005.
            pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (y << 12) | x;
        }
    }
    return pixels;
}

// Copies the image into a vector so that a test can compare it whole. The length comes from the
// image size, not from the larger power-of-two texture: 300 x 200 gives 60000 words although the
// texture has 512 x 256.
std::vector<uint32_t> readBack(const VisualTextureContainer& container) {
    const std::unique_ptr<uint32_t[]> pixels = container.getTexturePixels();
    if (!pixels) {
        // A container that yields no pixels gives an empty vector, which differs from any
        // non-empty expectation, so the comparison fails without reading through null.
        return {};
    }
    return std::vector<uint32_t>(pixels.get(), pixels.get() + static_cast<size_t>(container.getImageWidth()) *
                                                                  container.getImageHeight());
}

// The picture of the image fixtures in quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right yellow.
constexpr uint32_t kTopLeft = 0xFFC82828u;
constexpr uint32_t kTopRight = 0xFF28C828u;
constexpr uint32_t kBottomLeft = 0xFF2828C8u;
constexpr uint32_t kBottomRight = 0xFFDCDC3Cu;

// The colour of pixel (x, y) of a width x height quadrant picture, row 0 at the bottom.
uint32_t quadrantColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // The halves come from integer division, so with an odd size the extra column goes to the
    // right and the extra row to the top. For a width of 205, columns 0 to 101 are left and 102 to
    // 204 right.
    const bool left = x < width / 2;
    return y >= height / 2 ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
}

// The quadrant picture as a PNG of the platform's own encoder.
std::vector<uint8_t> quadrantPng(uint32_t width, uint32_t height) {
    DararizudHost::HostFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            // The frame's rows run from the top while quadrantColour counts from the bottom, hence
            // the flip. With a height of 4, frame row 0 asks for row 3 and gets the red and green
            // half.
            const uint32_t colour = quadrantColour(x, height - 1 - row, width, height);
            uint8_t* pixel = &frame.pixels[(static_cast<size_t>(row) * width + x) * 4];
            // The frame takes single bytes in the order red, green, blue, alpha, so the colour
            // word is taken apart from its high end. Top-left 0xFFC82828 becomes C8, 28, 28, FF.
            pixel[0] = static_cast<uint8_t>(colour >> 16);
            pixel[1] = static_cast<uint8_t>(colour >> 8);
            pixel[2] = static_cast<uint8_t>(colour);
            pixel[3] = 0xFF;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a vector.
    EXPECT_TRUE(DararizudHost::FrameWriter::encodePng(frame, bytes, error)) << error;
    return bytes;
}

std::vector<uint8_t> readImageFixture(const std::string& name) {
    std::ifstream stream(std::string(DARARIZUD_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    // A file that cannot be opened gives an empty vector and no error here, so the caller has to
    // check for emptiness before it uses the bytes.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Every pixel of the read-back image has its quadrant's colour within tolerance per channel, but for
// a band of margin pixels along the lines between the quadrants, where the picture blends.
::testing::AssertionResult showsQuadrants(const std::vector<uint32_t>& pixels, uint32_t width,
                                          uint32_t height, uint32_t margin, int tolerance) {
    // Comes first because the loops below index the vector by width and height, and a shorter
    // read-back would be read past its end.
    if (pixels.size() != static_cast<size_t>(width) * height) {
        return ::testing::AssertionFailure() << pixels.size() << " pixels for " << width << " x " << height;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The margin is added to x and not taken from the middle, as unsigned numbers would
            // wrap when the margin exceeds half the width. The skipped band is twice the margin
            // wide: for width 1280 and margin 12 it is columns 628 to 651. With margin 0 the two
            // conditions exclude each other, so no pixel is skipped.
            if ((x + margin >= width / 2 && x < width / 2 + margin) ||
                (y + margin >= height / 2 && y < height / 2 + margin)) {
                continue;
            }
            const uint32_t found = pixels[static_cast<size_t>(y) * width + x];
            const uint32_t expected = quadrantColour(x, y, width, height);
            // Goes through all four bytes, alpha included. The bytes become signed before the
            // subtraction, so a deviation downwards counts like one upwards: with tolerance 6 an
            // expected 0xC8 (200) accepts 194 to 206.
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(static_cast<int>((found >> shift) & 0xFF) -
                             static_cast<int>((expected >> shift) & 0xFF)) > tolerance) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                         << found << ", expected " << expected;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// The logical size is the share of the texture that the image covers: 300 of 512 columns is
// 0.5859375. Sizes that are powers of two already, 1 included, are kept and give 1.0. Each side is
// rounded up by itself, as 3 x 129 shows with 4 x 256.
TEST_F(VisualTextureContainerTest, TexturesArePowersOfTwoAndCarryTheLogicalSize) {
    const struct {
        uint32_t width, height, textureWidth, textureHeight;
        double logicalWidth, logicalHeight;
    } cases[] = {
        {300, 200, 512, 256, 0.5859375, 0.78125},
        {256, 256, 256, 256, 1.0, 1.0},
        {1, 1, 1, 1, 1.0, 1.0},
        {3, 129, 4, 256, 0.75, 129.0 / 256.0},
    };
    for (const auto& c : cases) {
        VisualTextureContainer container;
        const std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height, 0xFF204060u);
        ASSERT_TRUE(container.initWithARGBPixelData(pixels.data(), c.width, c.height));
        EXPECT_NE(container.getTextureName(), 0u);
        EXPECT_EQ(container.getImageWidth(), c.width);
        EXPECT_EQ(container.getImageHeight(), c.height);
        EXPECT_EQ(container.getTextureWidth(), c.textureWidth);
        EXPECT_EQ(container.getTextureHeight(), c.textureHeight);
        EXPECT_DOUBLE_EQ(container.getLogicalWidth(), c.logicalWidth);
        EXPECT_DOUBLE_EQ(container.getLogicalHeight(), c.logicalHeight);
    }
}

TEST_F(VisualTextureContainerTest, ReadBackGivesExactlyTheImageBottomRowFirst) {
    const std::vector<uint32_t> pixels = numberedPixels(300, 200);
    VisualTextureContainer container;
    ASSERT_TRUE(container.initWithARGBPixelData(pixels.data(), 300, 200));
    const std::vector<uint32_t> back = readBack(container);
    // Stops here on a wrong size, so that a failure reports one number before the comparison of
    // whole images.
    ASSERT_EQ(back.size(), 60000u);
    EXPECT_EQ(back, pixels);
}

TEST_F(VisualTextureContainerTest, CopySharesTheTextureWithoutCreatingOne) {
    const std::vector<uint32_t> pixels = numberedPixels(30, 20);
    VisualTextureContainer original;
    ASSERT_TRUE(original.initWithARGBPixelData(pixels.data(), 30, 20));
    // Taken after the original has made its texture, so any later increase would come from the
    // copy constructor or the assignment.
    const uint64_t createdBefore = Vavavo::VisualGraphics::getWorkCounters().texturesCreated;
    VisualTextureContainer copy(original);
    VisualTextureContainer assigned;
    assigned = copy;
    EXPECT_EQ(Vavavo::VisualGraphics::getWorkCounters().texturesCreated, createdBefore);
    EXPECT_EQ(copy.getTextureName(), original.getTextureName());
    EXPECT_EQ(assigned.getTextureName(), original.getTextureName());
    EXPECT_TRUE(original.sharesTexture());
    EXPECT_EQ(copy.getImageWidth(), 30u);
    EXPECT_EQ(copy.getTextureHeight(), 32u);
    EXPECT_DOUBLE_EQ(copy.getLogicalWidth(), original.getLogicalWidth());
    EXPECT_EQ(readBack(copy), pixels);

    // The texture lives as long as one container holds it.
    original.releaseTextureData();
    // Two of the three holders have now let go. The copy alone keeps the texture alive, so it no
    // longer counts as shared and its pixels can still be read.
    assigned.releaseTextureData();
    EXPECT_EQ(original.getTextureName(), 0u);
    EXPECT_EQ(original.getImageWidth(), 30u) << "sizes survive the release";
    EXPECT_FALSE(copy.sharesTexture());
    EXPECT_EQ(readBack(copy), pixels);
}

// Changing the pixels of one container of a shared texture leaves the others as they were.
TEST_F(VisualTextureContainerTest, ChangingTheCopysPixelsLeavesTheOriginalAlone) {
    std::vector<uint32_t> pixels(9, 0u);
    pixels[4] = 0xFFFFFFFF;
    VisualTextureContainer original;
    ASSERT_TRUE(original.initWithARGBPixelData(pixels.data(), 3, 3));

    VisualTextureContainer filtered(original);
    filtered.applyConvolutionFilter(Vavavo::VisualConvolutionFilter(Vavavo::kBoxBlurFilter, 3, 3));
    EXPECT_NE(filtered.getTextureName(), original.getTextureName());
    // The 3 x 3 window around each of the nine pixels contains the white middle one, so each
    // becomes 255 / 9 = 28.3, cut to 28 or 0x1C. Alpha is averaged like the colours.
    EXPECT_EQ(readBack(filtered), std::vector<uint32_t>(9, 0x1C1C1C1Cu));

    VisualTextureContainer replaced(original);
    const std::vector<uint32_t> red(4, 0xFFFF0000u);
    // Loading into a container that shares its texture must detach it first. The new picture also
    // has another size, 2 x 2, which must not reach the original either.
    ASSERT_TRUE(replaced.initWithARGBPixelData(red.data(), 2, 2));
    EXPECT_EQ(readBack(replaced), red);

    VisualTextureContainer resampled(original);
    resampled.resample(6, 6);
    EXPECT_EQ(resampled.getImageWidth(), 6u);

    // Checked after all three changes, so that the filter, the new load and the resampling are
    // each covered by one comparison.
    EXPECT_EQ(readBack(original), pixels);
    EXPECT_EQ(original.getImageWidth(), 3u);
}

TEST_F(VisualTextureContainerTest, CopyOfAnEmptyContainerIsEmptyWithItsSizes) {
    const std::vector<uint32_t> pixels(6, 0xFFFFFFFFu);
    VisualTextureContainer source;
    ASSERT_TRUE(source.initWithARGBPixelData(pixels.data(), 3, 2));
    source.releaseTextureData();
    VisualTextureContainer target;
    // The target gets a texture of its own first, so that the name 0 below shows that copy()
    // dropped it.
    ASSERT_TRUE(target.initWithARGBPixelData(pixels.data(), 3, 2));
    target.copy(source);
    EXPECT_EQ(target.getTextureName(), 0u);
    EXPECT_EQ(target.getImageWidth(), 3u);
    EXPECT_EQ(target.getTextureWidth(), 4u);
}

TEST_F(VisualTextureContainerTest, FilterRunsOnTheImageInPlace) {
    std::vector<uint32_t> pixels(9, 0u);
    pixels[4] = 0xFFFFFFFF;
    VisualTextureContainer container;
    ASSERT_TRUE(container.initWithARGBPixelData(pixels.data(), 3, 3));
    const uint32_t name = container.getTextureName();
    container.applyConvolutionFilter(Vavavo::VisualConvolutionFilter(Vavavo::kBoxBlurFilter, 3, 3));
    // The container is the only holder here, so the filter keeps the texture's name. With a shared
    // texture the filtered container must end up with another name, as the test of the changed
    // copy expects.
    EXPECT_EQ(container.getTextureName(), name);
    EXPECT_EQ(readBack(container), std::vector<uint32_t>(9, 0x1C1C1C1Cu));
}

TEST_F(VisualTextureContainerTest, ResampleReplacesTheImageByAScaledCopy) {
    // One flat colour stays the same under any averaging, so the result can be compared exactly.
    // An edge that took in something from outside the image would show as a different word.
    const std::vector<uint32_t> pixels(64 * 32, 0xFF336699u);
    VisualTextureContainer container;
    ASSERT_TRUE(container.initWithARGBPixelData(pixels.data(), 64, 32));
    container.resample(10, 5);
    EXPECT_EQ(container.getImageWidth(), 10u);
    EXPECT_EQ(container.getImageHeight(), 5u);
    EXPECT_EQ(container.getTextureWidth(), 16u);
    EXPECT_EQ(readBack(container), std::vector<uint32_t>(50, 0xFF336699u));
}

TEST_F(VisualTextureContainerTest, ImageLargerThanTheLargestTextureIsScaledDownToFit) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    // One column more than the limit is the smallest width that forces scaling, and four rows keep
    // the buffer small.
    const uint32_t width = static_cast<uint32_t>(largest) + 1;
    const std::vector<uint32_t> pixels(static_cast<size_t>(width) * 4, 0xFF808080u);
    // Must exist before the load, as the message it looks for is logged during it.
    LogCapture log;
    VisualTextureContainer container;
    ASSERT_TRUE(container.initWithARGBPixelData(pixels.data(), width, 4));
    EXPECT_EQ(container.getImageWidth(), static_cast<uint32_t>(largest));
    EXPECT_EQ(container.getImageHeight(), 4u) << "3.9998 rounds to 4";
    EXPECT_EQ(readBack(container), std::vector<uint32_t>(static_cast<size_t>(largest) * 4, 0xFF808080u));
    EXPECT_EQ(container.getTextureWidth(), static_cast<uint32_t>(largest));
    EXPECT_NE(container.getTextureName(), 0u);
    if (LogCapture::isAvailable()) {
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_NE(log.texts()[0].find("scaled to"), std::string::npos) << log.texts()[0];
    }
}

TEST_F(VisualTextureContainerTest, UndecodableDataGivesAnEmptyImageOnATransparentTexture) {
    const uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    VisualTextureContainer container;
    // Data that cannot be decoded still counts as a success: the container has a usable texture of
    // one texel, but an image of size 0 x 0.
    EXPECT_TRUE(container.initWithEncodedData(garbage, sizeof(garbage)));
    EXPECT_NE(container.getTextureName(), 0u);
    EXPECT_EQ(container.getImageWidth(), 0u);
    EXPECT_EQ(container.getImageHeight(), 0u);
    EXPECT_EQ(container.getTextureWidth(), 1u);
    EXPECT_EQ(container.getTextureHeight(), 1u);
    // Starts with a value other than zero, so that the zero expected below can only come from the
    // read. The texture is read directly because an image of 0 x 0 has no pixels for readBack to
    // return.
    uint32_t texel = 0xDEADBEEF;
    graphics()->enableTexture();
    graphics()->bindTexture(container.getTextureName());
    graphics()->getTextureImage(0x80E1, GL_UNSIGNED_BYTE, &texel);
    graphics()->disableTexture();
    EXPECT_EQ(texel, 0u);
}

TEST_F(VisualTextureContainerTest, EmptyStyledStringReleasesTheOldTextureAndFails) {
    const std::vector<uint32_t> pixels(4, 0xFFFFFFFFu);
    VisualTextureContainer container;
    ASSERT_TRUE(container.initWithARGBPixelData(pixels.data(), 2, 2));
    const GLuint name = container.getTextureName();
    Vavavo::VisualStyledString empty;
    empty.setString(Vavavo::VisualString(""));
    EXPECT_FALSE(container.initWithStyledString(empty));
    EXPECT_EQ(container.getTextureName(), 0u);
    // The container was the only holder, so GL itself must have forgotten the name, beyond the
    // container resetting its own record.
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(VisualTextureContainerTest, StyledStringBecomesATextureOfItsMeasuredSize) {
    Vavavo::VisualStyledString text;
    text.setString(Vavavo::VisualString("Dararizud"));
    VisualTextureContainer container;
    ASSERT_TRUE(container.initWithStyledString(text));
    // Measured with the canvas size as the limits, to compare the image with what the string
    // itself reports.
    const Vavavo::PixelSize measured = text.bitmapPixelRect(canvas.width, canvas.height);
    EXPECT_EQ(container.getImageWidth(), measured.width);
    EXPECT_EQ(container.getImageHeight(), measured.height);
    EXPECT_GT(measured.width, 0u);
    // White text on nothing: opaque ink, transparent elsewhere.
    size_t ink = 0;
    size_t clear = 0;
    for (uint32_t word : readBack(container)) {
        ink += (word >> 24) == 0xFF ? 1 : 0;
        clear += word == 0 ? 1 : 0;
    }
    EXPECT_GT(ink, 20u);
    EXPECT_GT(clear, ink);
    // The two counts exclude each other, so their sum reaches the whole area only if no pixel is
    // partly transparent, not even at the edges of the letters.
    EXPECT_EQ(ink + clear, static_cast<size_t>(measured.width) * measured.height);
}

// Canvas-sized covers are sharp wherever they are shown; the floor covers a canvas that grows to full
// screen after the cover arrived.
TEST_F(VisualTextureContainerTest, EncodedImagesAreBoundByTheCanvasAndAFloor) {
    const struct {
        uint32_t width, height, largestSide;
    } cases[] = {{64, 48, 1024}, {1280, 720, 1280}, {720, 1600, 1600}, {1024, 1024, 1024}};
    // The bound is the longer side of the canvas, but at least 1024: 720 x 1600 gives 1600, while
    // 64 x 48 gives 1024.
    for (const auto& c : cases) {
        resizeCanvas(c.width, c.height);
        EXPECT_EQ(VisualTextureContainer::getLargestEncodedImageSide(), c.largestSide)
            << c.width << " x " << c.height;
    }
}

// A cover far larger than anything shown becomes a texture of the bound's size, with its shape and
// colours, whether its decoder could shrink it (JPEG on Linux) or decoded it whole (PNG, and every
// format with GDI+ on Windows).
TEST_F(VisualTextureContainerTest, LargeCoversBecomeTexturesNoLargerThanTheBound) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t canvasWidth, canvasHeight, width, height;
        // Where quadrants meet the picture blends: a pixel in the shrunk picture, several where the
        // JPEG's halved colour resolution smears the line.
        uint32_t margin;
        int tolerance;
    } cases[] = {
        // JPEG's own loss at quality 75 stays within a few levels on flat areas.
        {"3000 x 3000 JPEG", readImageFixture("quadrants-3000.jpg"), 1280, 720, 1280, 1280, 12, 6},
        {"5000 x 1000 PNG", quadrantPng(5000, 1000), 1280, 720, 1280, 256, 1, 0},
        {"5000 x 1000 PNG on a tall canvas", quadrantPng(5000, 1000), 720, 1600, 1600, 320, 1, 0},
        {"1000 x 5000 PNG on a small canvas", quadrantPng(1000, 5000), 64, 48, 205, 1024, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches an image file that could not be read or a PNG that could not be encoded, before
        // the bytes are used.
        ASSERT_FALSE(c.bytes.empty());
        resizeCanvas(c.canvasWidth, c.canvasHeight);
        VisualTextureContainer container;
        ASSERT_TRUE(container.initWithEncodedData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(container.getImageWidth(), c.width);
        EXPECT_EQ(container.getImageHeight(), c.height);
        EXPECT_EQ(container.getTextureWidth(), Vavavo::VisualGraphics::getPowerOfTwo(c.width));
        EXPECT_EQ(container.getTextureHeight(), Vavavo::VisualGraphics::getPowerOfTwo(c.height));
        EXPECT_TRUE(showsQuadrants(readBack(container), c.width, c.height, c.margin, c.tolerance));
    }
}

TEST_F(VisualTextureContainerTest, CoversWithinTheBoundAreUntouched) {
    const struct {
        const char* name;
        uint32_t canvasWidth, canvasHeight, width, height;
    } cases[] = {
        {"small", 64, 48, 600, 400},
        {"the floor exactly", 64, 48, 1024, 1024},
        {"the canvas's side exactly", 1280, 720, 1280, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resizeCanvas(c.canvasWidth, c.canvasHeight);
        const std::vector<uint8_t> png = quadrantPng(c.width, c.height);
        VisualTextureContainer container;
        ASSERT_TRUE(container.initWithEncodedData(png.data(), static_cast<uint32_t>(png.size())));
        ASSERT_EQ(container.getImageWidth(), c.width);
        ASSERT_EQ(container.getImageHeight(), c.height);
        // With margin and tolerance 0 each pixel must match exactly, also along the lines between
        // the quadrants, where scaling would show first.
        EXPECT_TRUE(showsQuadrants(readBack(container), c.width, c.height, 0, 0));
    }
}
