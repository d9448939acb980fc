// The media libraries' messages as the host's own lines, naming the file they are about.
#include "protocol/LibraryMessages.h"

#include "TestFolder.h"
#include "media/MediaTagReader.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using DararizudHost::LibraryMessages;
using DararizudHost::MediaTagReader;
using DararizudHost::MediaTrack;

namespace {

namespace fs = std::filesystem;
using Subject = LibraryMessages::Subject;

// Logs at error level with no context object. The text goes in through "%s", so a percent sign in
// it would be printed and not read as a format.
void ffmpegError(const char* text) {
    av_log(nullptr, AV_LOG_ERROR, "%s", text);
}

/// The host's lines go into a file of the test's own; FFmpeg gets its own output back afterwards.
class LibraryMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A nameless temporary file that is gone once closed. The assertion ends SetUp before
        // install could get a null file, which is the value TearDown uses to take the host's lines
        // away again.
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        LibraryMessages::install(out);
    }

    void TearDown() override {
        // Comes before fclose, so a late message from FFmpeg can't be written to a closed file.
        LibraryMessages::install(nullptr);
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so out may still be
        // null here.
        if (out) {
            std::fclose(out);
        }
    }

    // Reads the file from its start, so the result also holds what earlier cases wrote. Lines
    // longer than the buffer arrive in pieces and are joined again by the appending.
    std::string written() {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out)) {
            text += buffer;
        }
        return text;
    }

    std::FILE* out = nullptr;
};

struct MessageCase {
    const char* name;
    std::function<void()> act;
    std::string expected;
};

TEST_F(LibraryMessagesTest, EachMessageIsOneLineOfTheHostNamingTheFile) {
    const std::vector<MessageCase> cases = {
        {"OneError",
         [] {
             const Subject subject("song.mp3");
             ffmpegError("Header missing\n");
         },
         "dararizud-host: song.mp3: FFmpeg: Header missing\n"},
        {"PiecesMakeOneLine",
         [] {
             // The first piece has no newline, so nothing may be written until the second one ends
             // the line; the prefix then stands once before both.
             const Subject subject("song.mp3");
             ffmpegError("Invalid data ");
             ffmpegError("in frame 3\n");
         },
         "dararizud-host: song.mp3: FFmpeg: Invalid data in frame 3\n"},
        {"WarningsAndChatterAreLeftOut",
         [] {
             const Subject subject("song.mp3");
             av_log(nullptr, AV_LOG_WARNING, "Estimating duration from bitrate\n");
             av_log(nullptr, AV_LOG_INFO, "frame I:1 Avg QP:20\n");
         },
         ""},
        {"TheInnerFileWhileItLastsThenTheOuterOne",
         [] {
             // Subjects nest: the end of the inner block destroys the audio subject, and the next
             // message is about the video again.
             const Subject video("show.mp4");
             {
                 const Subject audio("song.flac");
                 ffmpegError("decoding failed\n");
             }
             ffmpegError("muxing failed\n");
         },
         "dararizud-host: song.flac: FFmpeg: decoding failed\n"
         "dararizud-host: show.mp4: FFmpeg: muxing failed\n"},
        {"WithoutAFileTheLineSaysOnlyTheLibrary", [] { ffmpegError("no file here\n"); },
         "dararizud-host: FFmpeg: no file here\n"},
        {"TheLibrarysOwnThreadsToo",
         [] {
             const Subject subject("song.mp3");
             // The message comes from a thread that made no Subject itself, yet it must carry the
             // name set on the test's thread. The join keeps that subject alive until the message
             // is out.
             std::thread([] { ffmpegError("from a worker\n"); }).join();
         },
         "dararizud-host: song.mp3: FFmpeg: from a worker\n"},
        {"AFileGetsAFewLinesThenOneThatSaysTheRestAreLeftOut",
         [] {
             {
                 const Subject subject("damaged.mp3");
                 // Errors 1 to 5 are written, error 6 gives the notice in its place, and errors 7
                 // and 8 leave nothing. The next subject has a count of its own, so its first
                 // error is written in full.
                 for (int i = 1; i <= 8; ++i) {
                     ffmpegError(("error " + std::to_string(i) + "\n").c_str());
                 }
             }
             const Subject subject("next.mp3");
             ffmpegError("its own error\n");
         },
         "dararizud-host: damaged.mp3: FFmpeg: error 1\n"
         "dararizud-host: damaged.mp3: FFmpeg: error 2\n"
         "dararizud-host: damaged.mp3: FFmpeg: error 3\n"
         "dararizud-host: damaged.mp3: FFmpeg: error 4\n"
         "dararizud-host: damaged.mp3: FFmpeg: error 5\n"
         "dararizud-host: damaged.mp3: FFmpeg: further messages are left out\n"
         "dararizud-host: next.mp3: FFmpeg: its own error\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryMessages::install(out); // counts start afresh
        ASSERT_EQ(std::fflush(out), 0);
        // Where this case's lines begin. After the first case, which writes 49 bytes, the second
        // starts at 49, and substr cuts off what came before.
        const long start = std::ftell(out);
        c.act();
        const std::string all = written();
        EXPECT_EQ(all.substr(size_t(start)), c.expected);
        // C wants a repositioning between reading a stream and writing to it, unless the read met
        // the end of the file; this also puts the next case's lines after the existing ones.
        std::fseek(out, 0, SEEK_END);
    }
}

TEST_F(LibraryMessagesTest, FFmpegsComplaintsAboutAFileBeingReadNameThatFile) {
    const fs::path folder = uniqueTestFolder("dararizud-library-messages-");
    fs::create_directories(folder);
    const std::string path = (folder / "notes.mp3").string();
    // The stream is a temporary, closed at the end of the statement, so the whole text is on disk
    // before the reader opens it.
    std::ofstream(path) << std::string(4000, 'x') << "\nThis is text, not music.\n";

    MediaTrack track;
    std::string error;
    EXPECT_FALSE(MediaTagReader::read(path, track, error));
    const std::string lines = written();
    fs::remove_all(folder);

    // Asks for at least one line with the prefix; with empty output the loop below would have
    // nothing to check and would pass.
    EXPECT_NE(lines.find("dararizud-host: " + path + ": FFmpeg: "), std::string::npos) << lines;
    std::istringstream each(lines);
    for (std::string line; std::getline(each, line);) {
        // Searching backwards from position 0 can match just at the start, so this tests that the
        // line begins with the prefix.
        EXPECT_EQ(line.rfind("dararizud-host: " + path + ": FFmpeg: ", 0), 0u) << line;
    }
}

} // namespace
