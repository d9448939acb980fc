// Frames saved as PNG files, read back with the platform's decoder.
#include "media/FrameWriter.h"
#include "PngReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using DararizudHost::FrameWriter;
using DararizudHost::HostFrame;

namespace {

std::string temporaryPath(const std::string& name) {
    // A random prefix keeps tests that run at the same time from writing to the same file.
    std::random_device random;
    return (std::filesystem::temp_directory_path() / (std::to_string(random()) + "-" + name))
        .generic_string();
}

} // namespace

TEST(FrameWriterTest, PngHoldsEveryPixelTopRowFirstAndOpaque) {
    HostFrame frame;
    frame.width = 3;
    frame.height = 2;
    // Pure red, green and blue on top and mixed values below, so swapped channels or rows cannot
    // go unnoticed. The alphas 0 and 128 are there to be replaced by 255.
    frame.pixels = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255, // top row
                    10,  20, 30, 0,   40, 50,  60, 128, 70, 80, 90,  255};
    const std::string path = temporaryPath("frame.png");
    std::string error;
    ASSERT_TRUE(FrameWriter::writePng(frame, path, error)) << error;
    HostFrame read;
    ASSERT_TRUE(PngReader::read(path, read, error)) << error;
    std::filesystem::remove(path);
    ASSERT_EQ(read.width, 3u);
    ASSERT_EQ(read.height, 2u);
    // Alpha is dropped: a screen shows frames opaque, whatever the plug-in left in its alpha.
    const std::vector<uint8_t> expected = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                                           10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  255};
    EXPECT_EQ(read.pixels, expected);
}

TEST(FrameWriterTest, FolderThatDoesNotExistIsAnErrorNamingThePath) {
    HostFrame frame;
    frame.width = 1;
    frame.height = 1;
    frame.pixels = {1, 2, 3, 4};
    // The random name stands for a folder that was never made; writePng must report that and not
    // create it.
    const std::string path = temporaryPath("missing-folder") + "/frame.png";
    std::string error;
    EXPECT_FALSE(FrameWriter::writePng(frame, path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(FrameWriterTest, EmptyFrameIsNotWritten) {
    std::string error;
    // A default frame has no pixels, and it is turned down before the path matters.
    EXPECT_FALSE(FrameWriter::writePng(HostFrame(), temporaryPath("empty.png"), error));
    EXPECT_EQ(error, "there is no frame to save");
}

namespace {

/// A frame with a pattern in every channel, so that swapped channels or rows show.
HostFrame patternFrame(uint32_t width, uint32_t height) {
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Each channel follows its own formula, and values wrap at 256: the pixel at x 36, y
            // 10 holds 252, 130, 138 and 360 - 256 = 104.
            frame.pixels.insert(frame.pixels.end(),
                                {uint8_t(x * 7), uint8_t(y * 13), uint8_t((x + y) * 3), uint8_t(x * y)});
        }
    }
    return frame;
}

bool decodePng(const std::vector<uint8_t>& bytes, HostFrame& frame, std::string& error) {
    const std::string path = temporaryPath("encoded.png");
    {
        // The inner block closes the stream, which writes out its buffer, before the decoder opens
        // the file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const bool read = PngReader::read(path, frame, error);
    std::filesystem::remove(path);
    return read;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

// Odd widths leave padding at the end of each row in some encoders' bitmaps.
TEST(FrameWriterTest, EncodedPngDecodesToTheSamePixelsOpaque) {
    // 37 pixels of three bytes make 111 bytes a row, which a bitmap with rows aligned to four
    // bytes pads to 112. Padding taken for pixels would shift each row after the first.
    const HostFrame frame = patternFrame(37, 11);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(FrameWriter::encodePng(frame, bytes, error)) << error;
    HostFrame read;
    ASSERT_TRUE(decodePng(bytes, read, error)) << error;
    ASSERT_EQ(read.width, 37u);
    ASSERT_EQ(read.height, 11u);
    HostFrame opaque = frame;
    // Alpha is the fourth byte of each pixel, so the walk starts at 3 and goes in steps of 4.
    for (size_t i = 3; i < opaque.pixels.size(); i += 4) {
        opaque.pixels[i] = 255;
    }
    EXPECT_EQ(read.pixels, opaque.pixels);
}

TEST(FrameWriterTest, SavedFileHoldsTheEncodedBytes) {
    const HostFrame frame = patternFrame(5, 4);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(FrameWriter::encodePng(frame, bytes, error)) << error;
    const std::string path = temporaryPath("saved.png");
    ASSERT_TRUE(FrameWriter::writePng(frame, path, error)) << error;
    // The frame is encoded twice, once here and once for the file, so this also needs the encoder
    // to give the same bytes for the same frame.
    EXPECT_EQ(fileBytes(path), bytes);
    std::filesystem::remove(path);
}

TEST(FrameWriterTest, FrameWithoutPixelsIsNotEncodedAndLeavesNoBytes) {
    HostFrame tooShort;
    tooShort.width = 2;
    tooShort.height = 2;
    // Two by two pixels need 16 bytes and there are 4; an encoder trusting the size would read
    // past the end.
    tooShort.pixels = {1, 2, 3, 4};
    for (const HostFrame& frame : {HostFrame(), tooShort}) {
        // Starts out filled, so that the check below shows the bytes were cleared and not merely
        // left alone.
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(FrameWriter::encodePng(frame, bytes, error));
        EXPECT_EQ(error, "there is no frame to encode");
        EXPECT_TRUE(bytes.empty());
    }
}

// Paths are UTF-8; on Windows they must not go through the ANSI code page.
TEST(FrameWriterTest, PathWithCharactersBeyondAsciiIsWritten) {
    // Holds a two-byte and a three-byte UTF-8 sequence, spelled as escapes so that the encoding of
    // the source file plays no part.
    const std::string path = temporaryPath("K") + "\xC3\xBCste \xE6\xB5\xB7.png";
    std::string error;
    ASSERT_TRUE(FrameWriter::writePng(patternFrame(3, 3), path, error)) << error;
    // u8path reads the bytes as UTF-8 on every platform, whereas a path made straight from the
    // string would use the code page on Windows and look for another file.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
    std::filesystem::remove(std::filesystem::u8path(path));
}
