// Downloads over https from a real TLS server, openssl s_server, with a throwaway certificate made for
// the test at its start and trusted by it alone: the body arrives whole when the certificate is
// trusted, and nothing arrives when it is not (the system's store does not know it).
#include "TestFolder.h"
#include "TestHttpServer.h"
#include "Tools/Timing/VisualTiming.h"
#include "Tools/VisualDownloadQueue.h"
#include "Tools/VisualHttpTransfer.h"
#include "Tools/VisualString.h"
#include "Tools/VisualThreadingManager.h"
#include "VisualIdentifier.h"
#include "VisualNotificationQueue.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Makes a certificate with the openssl tool, serves one text file over TLS with it and fetches
// that file twice through the download queue, before and after the certificate is trusted. SetUp
// runs openssl twice through run: once to completion for the certificate, once left running as the
// server, whose port is then probed until it answers. The trust setting, the queue, the threads,
// the notifications and the clock are static state, so TearDown puts them back for whatever runs
// next in the process.
extern char** environ;

using namespace Vavavo;
namespace fs = std::filesystem;

namespace {

// Without started it waits and returns the exit code, or -1 when the program could not be started
// or was ended by a signal. With started it returns 0 as soon as the program runs and stores its
// id; the caller must then end it and wait for it.
int run(std::vector<std::string> arguments, const fs::path& folder, pid_t* started = nullptr) {
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "openssl.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they were added: standard error is copied from standard output
    // after that points to the log. Swapped, the errors would go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t process = 0;
    const int spawned = posix_spawnp(&process, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    if (started != nullptr) {
        *started = process;
        return 0;
    }
    int status = 0;
    waitpid(process, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only a TCP connection, closed at once without a TLS handshake. It tells that the server listens,
// not that its certificate works.
bool accepts(uint16_t port) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return connected;
}

// The condition is tested before the time, so it is tried at least once, and one that already
// holds costs no waiting.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class VisualHttpsDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-https-");
        fs::create_directories(folder / "www");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the server starts.
        std::ofstream(folder / "www" / "record.txt") << "2.1.6|https://i.example/|https://d.example/";
        ASSERT_EQ(
            run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", (folder / "key.pem").string(), "-out", (folder / "cert.pem").string(),
                 "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                folder),
            0)
            << "openssl could not make a certificate";
        // A port that refuses connections now, so that accepts turning true later tells that the
        // server has come up.
        port = DararizudTest::TestHttpServer::findRefusingPort();
        ASSERT_GT(port, 0);
        // -WWW serves the files of its working folder: the server runs in www.
        const fs::path previous = fs::current_path();
        fs::current_path(folder / "www");
        const int started =
            run({"openssl", "s_server", "-quiet", "-accept", std::to_string(port), "-cert",
                 (folder / "cert.pem").string(), "-key", (folder / "key.pem").string(), "-WWW"},
                folder, &server);
        // The working folder belongs to the whole process. The server took its own copy when it
        // was started, so the old one is put back at once, ahead of an assertion that could
        // return.
        fs::current_path(previous);
        ASSERT_EQ(started, 0);
        ASSERT_TRUE(eventually([this] { return accepts(port); })) << "openssl s_server never listened";
        VisualTiming::setManualClock(true);
        // The program's clock stands at 50000 ms for the whole test. eventually uses the steady
        // clock, so its 20 s limit still runs.
        VisualTiming::setManualSampleInMS(50000);
        VisualTiming::update();
    }

    // Runs also when an assertion in SetUp has failed, so it must cope with a server that was
    // never started.
    void TearDown() override {
        VisualDownloadQueue::dispose();
        VisualThreadingManager::dispose();
        VisualHttpTransfer::setTrustedCertificatesForTesting("");
        // Takes in the notifications still waiting to be moved, so that the loop empties those as
        // well.
        VisualNotificationQueue::moveIncoming();
        while (VisualNotificationQueue::size() != 0) {
            VisualNotificationQueue::pop();
        }
        VisualTiming::setManualClock(false);
        VisualTiming::dispose();
        // The check is essential: kill with -1 would signal every process the user may signal.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The record's text once its download has ended; "" when nothing arrived.
    std::string download() {
        VisualString record;
        record.initWithContentsOfURL(("https://127.0.0.1:" + std::to_string(port) + "/record.txt").c_str(),
                                     identity);
        VisualDownloadQueue::processDownloads();
        // record is a local that the download fills, so the function must not go on before the
        // queue is empty.
        EXPECT_TRUE(eventually([] { return VisualDownloadQueue::getDownloadCount() == 0; }));
        VisualThreadingManager::reapFinishedThreads();
        const char* text = record.getUTF8();
        return text != nullptr ? text : "";
    }

    fs::path folder;
    uint16_t port = 0;
    pid_t server = -1;
    const VisualIdentifier identity;
};

TEST_F(VisualHttpsDownloadTest, TheBodyArrivesOverTlsFromATrustedServerAndNothingFromAnUntrustedOne) {
    // Not known to the system's store: refused.
    EXPECT_EQ(download(), "");
    // The refusal came first on purpose. An empty text alone could also mean a dead server; the
    // same address delivering the record now shows that trust made the difference.
    ASSERT_TRUE(VisualHttpTransfer::setTrustedCertificatesForTesting((folder / "cert.pem").string()));
    EXPECT_EQ(download(), "2.1.6|https://i.example/|https://d.example/");
}

} // namespace
