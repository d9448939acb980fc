#include "VisualImageDecoder.h"

#include "LogCapture.h"
#include "VisualImageCodecs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Vavavo;
using Result = VisualImageDecoder::Result;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFixture(const std::string& name) {
    std::ifstream stream(std::string(DARARIZUD_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The picture every fixture holds: 6 x 4 pixels in quadrants, top-left red, top-right green,
// bottom-left blue, bottom-right yellow.
constexpr uint32_t kWidth = 6;
constexpr uint32_t kHeight = 4;
constexpr uint32_t kTopLeft = 0xffc82828;
constexpr uint32_t kTopRight = 0xff28c828;
constexpr uint32_t kBottomLeft = 0xff2828c8;
constexpr uint32_t kBottomRight = 0xffdcdc3c;

// Row 0 of the image is its top row.
uint32_t referencePixel(uint32_t column, uint32_t imageRow) {
    const bool top = imageRow < kHeight / 2;
    const bool left = column < kWidth / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
}

int channelDistance(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
        largest = difference > largest ? difference : largest;
    }
    return largest;
}

struct Decoded {
    Result result = Result::kNoStream;
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

Decoded decode(const Bytes& bytes) {
    Decoded decoded;
    // Left-overs from an earlier image must not survive.
    decoded.pixels.assign(7, 0xdeadbeef);
    decoded.width = 99;
    decoded.height = 99;
    decoded.result = VisualImageDecoder::decode(bytes.empty() ? nullptr : bytes.data(), bytes.size(),
                                                decoded.pixels, decoded.width, decoded.height);
    return decoded;
}

void writeLittleEndian(Bytes& bytes, size_t at, uint32_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes[at + size_t(index)] = uint8_t(value >> (8 * index));
    }
}

void writeBigEndian(Bytes& bytes, size_t at, uint32_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes[at + size_t(index)] = uint8_t(value >> (8 * (size - 1 - index)));
    }
}

uint32_t crc32(const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xffffffffu;
    for (size_t index = 0; index < count; ++index) {
        crc ^= bytes[index];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Headers of the fixtures rewritten to claim another size; the data behind them stays as it was.
Bytes pngClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.png");
    writeBigEndian(bytes, 16, width, 4);
    writeBigEndian(bytes, 20, height, 4);
    writeBigEndian(bytes, 29, crc32(bytes.data() + 12, 17), 4);
    return bytes;
}

Bytes jpegClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.jpg");
    // Marker segments from the start of the file up to the frame header (SOF0).
    size_t at = 2;
    while (at + 9 < bytes.size() && bytes[at + 1] != 0xc0) {
        at += 2 + (size_t(bytes[at + 2]) << 8) + bytes[at + 3];
    }
    writeBigEndian(bytes, at + 5, height, 2);
    writeBigEndian(bytes, at + 7, width, 2);
    return bytes;
}

Bytes bmpClaiming(uint32_t width, int32_t height) {
    Bytes bytes = readFixture("picture.bmp");
    writeLittleEndian(bytes, 18, width, 4);
    writeLittleEndian(bytes, 22, uint32_t(height), 4);
    return bytes;
}

Bytes gifClaiming(uint32_t width, uint32_t height) {
    Bytes bytes = readFixture("picture.gif");
    writeLittleEndian(bytes, 6, width, 2);
    writeLittleEndian(bytes, 8, height, 2);
    // The image descriptor follows the screen descriptor and its 4-entry colour table.
    const size_t frame = 13 + 3 * 4;
    writeLittleEndian(bytes, frame + 5, width, 2);
    writeLittleEndian(bytes, frame + 7, height, 2);
    return bytes;
}

// The reference picture as a BMP of another layout, built here byte by byte.
enum class BmpLayout { kPalette8BottomUp, kBitFields32TopDown, kRgb32TopDown };

Bytes bmpOfReference(BmpLayout layout) {
    const bool palette = layout == BmpLayout::kPalette8BottomUp;
    const bool fields = layout == BmpLayout::kBitFields32TopDown;
    const uint32_t bitCount = palette ? 8 : 32;
    const uint32_t stride = (kWidth * bitCount + 31) / 32 * 4;
    const uint32_t tableSize = palette ? 4 * 4 : (fields ? 3 * 4 : 0);
    const uint32_t offset = 14 + 40 + tableSize;
    Bytes bytes(offset + stride * kHeight, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    writeLittleEndian(bytes, 2, uint32_t(bytes.size()), 4);
    writeLittleEndian(bytes, 10, offset, 4);
    writeLittleEndian(bytes, 14, 40, 4);
    writeLittleEndian(bytes, 18, kWidth, 4);
    writeLittleEndian(bytes, 22, palette ? kHeight : uint32_t(-int32_t(kHeight)), 4);
    writeLittleEndian(bytes, 26, 1, 2);
    writeLittleEndian(bytes, 28, bitCount, 2);
    writeLittleEndian(bytes, 30, fields ? 3 : 0, 4);
    const uint32_t colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    if (palette) {
        writeLittleEndian(bytes, 46, 4, 4);
        for (int index = 0; index < 4; ++index) {
            writeLittleEndian(bytes, 54 + size_t(index) * 4, colours[index] & 0xffffff, 4);
        }
    }
    if (fields) {
        // Blue in the high byte, red in the low one: the masks, not the usual order, decide.
        writeLittleEndian(bytes, 54, 0x000000ffu, 4);
        writeLittleEndian(bytes, 58, 0x0000ff00u, 4);
        writeLittleEndian(bytes, 62, 0x00ff0000u, 4);
    }
    for (uint32_t fileRow = 0; fileRow < kHeight; ++fileRow) {
        const uint32_t imageRow = palette ? kHeight - 1 - fileRow : fileRow;
        for (uint32_t column = 0; column < kWidth; ++column) {
            const uint32_t colour = referencePixel(column, imageRow);
            const size_t at = offset + size_t(fileRow) * stride;
            if (palette) {
                const uint32_t index = (imageRow < kHeight / 2 ? 0 : 2) + (column < kWidth / 2 ? 0 : 1);
                bytes[at + column] = uint8_t(index);
            } else if (fields) {
                const uint32_t red = (colour >> 16) & 0xff;
                const uint32_t blue = colour & 0xff;
                writeLittleEndian(bytes, at + column * 4, (blue << 16) | (colour & 0xff00) | red, 4);
            } else {
                // The fourth byte of a plain 32-bit pixel is padding, whatever it holds.
                writeLittleEndian(bytes, at + column * 4, (colour & 0xffffff) | 0x11000000u, 4);
            }
        }
    }
    return bytes;
}

class VisualImageDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(VisualImageCodecs::start(codecsToken)); }
    static void TearDownTestSuite() { VisualImageCodecs::stop(codecsToken); }

    static void expectReferencePicture(const Decoded& decoded, int tolerance) {
        ASSERT_EQ(decoded.result, Result::kDecoded);
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        ASSERT_EQ(decoded.pixels.size(), size_t(kWidth) * kHeight);
        // The first word is the bottom-left pixel.
        EXPECT_LE(channelDistance(decoded.pixels.front(), kBottomLeft), tolerance);
        EXPECT_LE(channelDistance(decoded.pixels.back(), kTopRight), tolerance);
        for (uint32_t row = 0; row < kHeight; ++row) {
            for (uint32_t column = 0; column < kWidth; ++column) {
                const uint32_t expected = referencePixel(column, kHeight - 1 - row);
                const uint32_t actual = decoded.pixels[size_t(row) * kWidth + column];
                EXPECT_LE(channelDistance(actual, expected), tolerance)
                    << std::hex << "0x" << actual << " instead of 0x" << expected << std::dec << " at column "
                    << column << " of row " << row << " from the bottom";
            }
        }
    }

    static void expectRefused(const Decoded& decoded) {
        EXPECT_EQ(decoded.result, Result::kUndecodable);
        EXPECT_TRUE(decoded.pixels.empty());
        EXPECT_EQ(decoded.pixels.capacity(), 0u);
        EXPECT_EQ(decoded.width, 0u);
        EXPECT_EQ(decoded.height, 0u);
    }

    static uintptr_t codecsToken;
};

uintptr_t VisualImageDecoderTest::codecsToken = 0;

struct FixtureCase {
    const char* file;
    int tolerance;
};

// JPEG at quality 100 without chroma subsampling stays within a few steps per channel.
constexpr int kJpegTolerance = 6;

class VisualImageDecoderFixtureTest : public VisualImageDecoderTest,
                                      public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(VisualImageDecoderFixtureTest, DecodesTheReferencePictureBottomRowFirst) {
    const Bytes bytes = readFixture(GetParam().file);
    ASSERT_FALSE(bytes.empty()) << GetParam().file;
    expectReferencePicture(decode(bytes), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, VisualImageDecoderFixtureTest,
    ::testing::Values(FixtureCase{"picture.png", 0}, FixtureCase{"picture-interlaced.png", 0},
                      FixtureCase{"picture-palette.png", 0}, FixtureCase{"picture-16bit.png", 0},
                      FixtureCase{"picture.bmp", 0}, FixtureCase{"picture.gif", 0},
                      FixtureCase{"picture-interlaced.gif", 0}, FixtureCase{"picture.jpg", kJpegTolerance},
                      FixtureCase{"picture-progressive.jpg", kJpegTolerance},
                      FixtureCase{"picture-cmyk.jpg", kJpegTolerance}),
    [](const ::testing::TestParamInfo<FixtureCase>& parameter) {
        std::string name;
        for (const char* at = parameter.param.file; *at != 0; ++at) {
            name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
        }
        return name;
    });

TEST_F(VisualImageDecoderTest, BitmapsOfEveryLayoutDecodeToTheReferencePicture) {
    for (BmpLayout layout :
         {BmpLayout::kPalette8BottomUp, BmpLayout::kBitFields32TopDown, BmpLayout::kRgb32TopDown}) {
        SCOPED_TRACE(static_cast<int>(layout));
        expectReferencePicture(decode(bmpOfReference(layout)), 0);
    }
}

TEST_F(VisualImageDecoderTest, HalfTransparentRedArrivesPremultiplied) {
    const Decoded decoded = decode(readFixture("alpha-128.png"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.pixels.size(), 4u);
    for (uint32_t pixel : decoded.pixels) {
        EXPECT_EQ(pixel, 0x80800000u);
    }
}

TEST_F(VisualImageDecoderTest, GifFrameSitsOnItsScreenWithTransparencyAround) {
#ifdef _WIN32
    GTEST_SKIP() << "GDI+ of Wine shows the first frame without its logical screen";
#endif
    const Decoded decoded = decode(readFixture("frame-on-screen.gif"));
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, 4u);
    ASSERT_EQ(decoded.height, 4u);
    // A 2 x 2 frame at (1, 1) of the screen: red, transparent / blue, green. Rows from the bottom.
    const std::vector<uint32_t> expected = {0, 0,           0,         0, //
                                            0, kBottomLeft, kTopRight, 0, //
                                            0, kTopLeft,    0,         0, //
                                            0, 0,           0,         0};
    EXPECT_EQ(decoded.pixels, expected);
}

TEST_F(VisualImageDecoderTest, JpegEndingInItsScanDataStillGivesAWholePicture) {
    Bytes bytes = readFixture("picture.jpg");
    bytes.resize(bytes.size() - 100);
    LogCapture capture;
    const Decoded decoded = decode(bytes);
#ifdef _WIN32
    // GDI+ on Windows fills in the missing part; the GDI+ of Wine refuses such a file.
    if (decoded.result != Result::kDecoded) {
        expectRefused(decoded);
        return;
    }
#endif
    ASSERT_EQ(decoded.result, Result::kDecoded);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.pixels.size(), size_t(kWidth) * kHeight);
    if (LogCapture::isAvailable()) {
        const std::vector<std::string> lines = capture.texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Warn: JPEG image data of ", 0), 0u) << lines[0];
    }
}

struct DamagedCase {
    const char* name;
    std::function<Bytes()> bytes;
};

TEST_F(VisualImageDecoderTest, DamagedDataIsRefusedWithOneLogLine) {
    const std::vector<DamagedCase> cases = {
        {"truncated JPEG", [] { return readFixture("truncated.jpg"); }},
        {"truncated PNG", [] { return readFixture("truncated.png"); }},
        {"garbage", [] { return readFixture("garbage.bin"); }},
        {"no bytes", [] { return Bytes(); }},
        {"BMP without its last rows",
         [] {
             Bytes bytes = readFixture("picture.bmp");
             bytes.resize(bytes.size() - 30);
             return bytes;
         }},
        {"BMP ending where its alpha mask should be",
         [] {
             // A 52-byte header has room for three masks; a fourth belongs behind it.
             Bytes bytes(14 + 52, 0);
             bytes[0] = 'B';
             bytes[1] = 'M';
             writeLittleEndian(bytes, 10, uint32_t(bytes.size()), 4);
             writeLittleEndian(bytes, 14, 52, 4);
             writeLittleEndian(bytes, 18, 1, 4);
             writeLittleEndian(bytes, 22, 1, 4);
             writeLittleEndian(bytes, 26, 1, 2);
             writeLittleEndian(bytes, 28, 32, 2);
             writeLittleEndian(bytes, 30, 6, 4);
             return bytes;
         }},
        {"GIF cut in its image data",
         [] {
             Bytes bytes = readFixture("picture.gif");
             bytes.resize(bytes.size() - 12);
             return bytes;
         }},
    };
    for (const DamagedCase& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        LogCapture capture;
        expectRefused(decode(damaged.bytes()));
        if (LogCapture::isAvailable()) {
            const std::vector<std::string> lines = capture.texts();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Err: ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("in file: ..\\..\\source\\VisualImageDecoder (line: "), std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find("[Vavavo::VisualImageDecoder::decode])"), std::string::npos) << lines[0];
        }
    }
}

struct OversizedCase {
    const char* name;
    std::function<Bytes()> bytes;
    const char* logged;
};

TEST_F(VisualImageDecoderTest, HeadersClaimingHugeImagesAreRefusedBeforeAllocating) {
    const std::vector<OversizedCase> cases = {
        {"PNG 100000 x 100000", [] { return pngClaiming(100000, 100000); }, "100000 x 100000"},
        {"PNG with sides within bounds but too many pixels", [] { return pngClaiming(16384, 16384); },
         "16384 x 16384"},
        {"PNG one pixel too wide", [] { return pngClaiming(VisualImageDecoder::kMaxSide + 1, 1); },
         "16385 x 1"},
        {"BMP 100000 x 100000", [] { return bmpClaiming(100000, 100000); }, "100000 x 100000"},
        {"BMP 100000 x 100000 top-down", [] { return bmpClaiming(100000, -100000); }, "100000 x 100000"},
        // JPEG and GIF store 16-bit sides.
        {"JPEG 60000 x 60000", [] { return jpegClaiming(60000, 60000); }, "60000 x 60000"},
        {"GIF 65535 x 65535", [] { return gifClaiming(65535, 65535); }, "65535 x 65535"},
    };
    for (const OversizedCase& oversized : cases) {
        SCOPED_TRACE(oversized.name);
        LogCapture capture;
        expectRefused(decode(oversized.bytes()));
        if (LogCapture::isAvailable()) {
            const std::vector<std::string> lines = capture.texts();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(std::string(oversized.logged) + " pixels is too large"),
                      std::string::npos)
                << lines[0];
        }
    }
}

TEST_F(VisualImageDecoderTest, TheLargestAcceptedSizesStayWithinBothLimits) {
    EXPECT_TRUE(VisualImageDecoder::isAcceptedSize(VisualImageDecoder::kMaxSide, 4096));
    EXPECT_FALSE(VisualImageDecoder::isAcceptedSize(VisualImageDecoder::kMaxSide, 4097));
    EXPECT_FALSE(VisualImageDecoder::isAcceptedSize(VisualImageDecoder::kMaxSide + 1, 1));
    EXPECT_FALSE(VisualImageDecoder::isAcceptedSize(0, 1));
}

} // namespace
