// Frames saved as PNG files, read back with the platform's decoder.
#include "FrameWriter.h"
#include "PngReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using DararizudHost::FrameWriter;
using DararizudHost::HostFrame;

namespace {

std::string temporaryPath(const std::string& name) {
    std::random_device random;
    return (std::filesystem::temp_directory_path() / (std::to_string(random()) + "-" + name))
        .generic_string();
}

} // namespace

TEST(FrameWriterTest, PngHoldsEveryPixelTopRowFirstAndOpaque) {
    HostFrame frame;
    frame.width = 3;
    frame.height = 2;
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
    const std::string path = temporaryPath("missing-folder") + "/frame.png";
    std::string error;
    EXPECT_FALSE(FrameWriter::writePng(frame, path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(FrameWriterTest, EmptyFrameIsNotWritten) {
    std::string error;
    EXPECT_FALSE(FrameWriter::writePng(HostFrame(), temporaryPath("empty.png"), error));
    EXPECT_EQ(error, "there is no frame to save");
}
