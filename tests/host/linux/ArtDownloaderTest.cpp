// The cover art worker against what a lying player names: a link that flips between a picture and a
// pipe never holds the worker, whatever the link points at when the file is opened.
#include "follow/ArtDownloader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace DararizudHost;
namespace fs = std::filesystem;

namespace {

/// A folder of the test's own, removed when the test ends.
struct Folder {
    fs::path path =
        fs::temp_directory_path() / ("dararizud-art-" + std::to_string(getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

/// Waits (bounded) for the result of the request.
bool resultOf(ArtDownloader& downloader, uint64_t id, ArtDownloader::Result& result, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (downloader.take(result) && result.id == id) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(ArtDownloaderTest, ALinkFlippingBetweenAPictureAndAPipeNeverHoldsTheWorker) {
    Folder folder;
    const fs::path picture = folder.path / "cover.jpg";
    std::ofstream(picture, std::ios::binary) << "\xFF\xD8\xFF\xE0 a picture";
    const fs::path pipe = folder.path / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path link = folder.path / "art.jpg";
    fs::create_symlink(picture, link);

    // The link turns between the two as fast as it can, each turn one atomic rename.
    std::atomic<bool> flipping{true};
    std::thread flipper([&] {
        const fs::path next = folder.path / "next";
        for (bool toPipe = true; flipping; toPipe = !toPipe) {
            std::error_code ignored;
            fs::remove(next, ignored);
            fs::create_symlink(toPipe ? pipe : picture, next, ignored);
            fs::rename(next, link, ignored);
        }
    });

    int pictures = 0;
    int refusals = 0;
    bool held = false;
    {
        ArtDownloader downloader;
        for (int attempt = 0; attempt < 400 && !held; ++attempt) {
            const uint64_t id = downloader.request("file://" + link.string());
            ArtDownloader::Result result;
            if (!resultOf(downloader, id, result, 5)) {
                held = true;
                break;
            }
            if (result.problem.empty()) {
                ++pictures;
            } else {
                EXPECT_EQ(result.problem, link.string() + " is not a regular file");
                ++refusals;
            }
        }
        flipping = false;
        flipper.join();
        if (held) {
            // Lets a worker that waits in the pipe's open go, so that the downloader can end.
            const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                close(writer);
            }
        }
    }
    EXPECT_FALSE(held) << "the worker waited in the open of the pipe after " << pictures << " pictures and "
                       << refusals << " refusals";
    EXPECT_GT(pictures, 0);
    EXPECT_GT(refusals, 0);
}
