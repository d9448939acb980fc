// The cover art worker against what a lying player names: a link that flips between a picture and a
// pipe never holds the worker, whatever the link points at when the file is opened; redirects are
// followed except from a public server to the machine itself or its network.
#include "follow/ArtDownloader.h"

#include "TestHttpServer.h"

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

// Art named directly is fetched wherever it is, and a redirect between servers on the machine itself
// is followed; a redirect from a server taken as public to the machine itself is refused with a line
// that says why, before any connection. All servers of a test are on 127.0.0.1, so one of them stands
// in for a public one.
TEST(ArtDownloaderTest, FollowsRedirectsExceptFromAPublicServerToTheMachineOrItsNetwork) {
    DararizudTest::TestHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::string picture = "\xFF\xD8\xFF\xE0 a picture";
    server.route("/cover.jpg", {200, picture, {}});
    server.route("/moved", {302, "", {{"Location", server.url("/cover.jpg")}}});
    server.route("/moved-twice", {301, "", {{"Location", "/moved"}}});
    const std::string elsewhere = "http://127.0.0.2:" + std::to_string(server.getPort()) + "/cover.jpg";
    server.route("/to-loopback", {302, "", {{"Location", elsewhere}}});
    server.route("/round", {302, "", {{"Location", "/round"}}});
    server.route("/to-ftp", {302, "", {{"Location", "ftp://127.0.0.1/cover.jpg"}}});

    struct Case {
        const char* path;
        bool takenAsPublic;
        std::string problem; // "" when the picture arrives
    };
    const std::vector<Case> cases = {
        {"/cover.jpg", false, ""},
        {"/cover.jpg", true, ""}, // named directly: not a redirect
        {"/moved", false, ""},
        {"/moved-twice", false, ""},
        {"/moved", true, ""}, // the same public server: public to public
        // Followed: nothing listens there.
        {"/to-loopback", false, "Couldn't connect to server"},
        {"/to-loopback", true,
         "a redirect from the public address 127.0.0.1 may not lead to the loopback address 127.0.0.2; not "
         "followed"},
        {"/round", false, "Number of redirects hit maximum amount"},
        {"/to-ftp", false, "Unsupported protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.takenAsPublic ? " from a public server" : ""));
        ArtDownloader::Settings settings;
        settings.timeoutMS = 5000;
        if (c.takenAsPublic) {
            settings.addressesTakenAsPublic = {"127.0.0.1"};
        }
        ArtDownloader downloader(settings);
        const uint64_t id = downloader.request(server.url(c.path));
        ArtDownloader::Result result;
        ASSERT_TRUE(resultOf(downloader, id, result, 10));
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(std::string(result.bytes.begin(), result.bytes.end()), c.problem.empty() ? picture : "");
    }
}
