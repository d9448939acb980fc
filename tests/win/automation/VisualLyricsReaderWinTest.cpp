// The plug-in's Windows lyrics reader against a media player's automation server: the tests' stand-in
// (a COM local server in another process, registered in this Wine prefix) answers the current track and
// its lyrics, which the reader gets through the marshalled interfaces, plain and timed, as they are.
#include "Tools/VisualLyricsReader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

using Vavavo::VisualLyricsReader;
using Vavavo::VisualString;

namespace {

std::wstring besideThisProgram(const std::wstring& name) {
    wchar_t path[MAX_PATH];
    std::wstring folder(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

/// Runs the stand-in server with the arguments and waits for it; its exit status, or -1.
int runServer(const std::wstring& arguments) {
    std::wstring command = L"\"" + besideThisProgram(L"dararizud_stand_in_player.exe") + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, 30000);
    DWORD status = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(status);
}

std::string lyricsRead() {
    VisualString lyrics = VisualLyricsReader::readLyricsOfCurrentTrack();
    return lyrics.getLength() > 0 ? std::string(lyrics.getUTF8()) : std::string();
}

/// The stand-in registered for the suite, with a lyrics file of its own in the temporary folder.
class VisualLyricsReaderWinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        lyricsFile = std::wstring(folder) + L"dararizud-stand-in-lyrics-" +
                     std::to_wstring(GetCurrentProcessId()) + L".txt";
    }

    static void TearDownTestSuite() {
        runServer(L"/unregserver");
        DeleteFileW(lyricsFile.c_str());
    }

    static void writeLyrics(const std::string& utf8) {
        std::ofstream file(lyricsFile.c_str(), std::ios::binary | std::ios::trunc);
        file << utf8;
    }

    static std::wstring lyricsFile;
};

std::wstring VisualLyricsReaderWinTest::lyricsFile;

struct LyricsCase {
    const char* name;
    std::string text;
};

} // namespace

TEST_F(VisualLyricsReaderWinTest, WithoutARegisteredServerTheLyricsAreEmpty) {
    ASSERT_EQ(runServer(L"/unregserver"), 0);
    writeLyrics("never read");
    EXPECT_EQ(lyricsRead(), "");
}

TEST_F(VisualLyricsReaderWinTest, TheLyricsOfThePlayersCurrentTrackArriveAsTheyAreTimedOrNot) {
    ASSERT_EQ(runServer(L"/regserver \"" + lyricsFile + L"\""), 0);
    const LyricsCase cases[] = {
        {"Plain", "Over the sea\nThe tide runs high\n"},
        {"Timed",
         "[ti:Tide]\r\n[00:01.00]Over the sea\r\n[00:02.50]<00:02.50>The tide <00:03.00>runs high\r\n"
         "[00:04.00][00:09.00]Away\r\n[00:05.00]"},
        {"Unicode", "Chanson de la mer \xE2\x80\x94 \xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"Empty", ""},
    };
    for (const LyricsCase& c : cases) {
        writeLyrics(c.text);
        EXPECT_EQ(lyricsRead(), c.text) << c.name;
    }
}

TEST_F(VisualLyricsReaderWinTest, APlayerWithoutACurrentTrackGivesNoLyrics) {
    ASSERT_EQ(runServer(L"/regserver \"" + lyricsFile + L"\""), 0);
    DeleteFileW(lyricsFile.c_str());
    EXPECT_EQ(lyricsRead(), "");
}
