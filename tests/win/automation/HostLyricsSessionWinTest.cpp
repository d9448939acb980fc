// A Windows host session with the real plug-in, whose lyrics come from the player's automation server:
// the tests' stand-in (registered in this Wine prefix) answers the current track's lyrics, which the
// plug-in reads through the marshalled interfaces after the track starts. dararizud-host runs a
// session script on a settled headless canvas (the frames wait for the lyrics reader, however long
// COM takes to start the server) and saves frames at chosen moments of its virtual clock; the frames'
// pixels show the lyrics: timed ones with the sung line lit at one reading height and the others
// dimmed, plain ones all at one strength.
#include "LitLyrics.h"
#include "PngReader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using DararizudHost::HostFrame;
using DararizudHost::LitText;

namespace {

std::wstring besideThisProgram(const std::wstring& name) {
    wchar_t path[MAX_PATH];
    std::wstring folder(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

std::string utf8(const std::wstring& text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

/// Runs a program of this folder with the arguments in folder, its output into outputFile (when
/// given), and waits for it; its exit status, or -1.
int runProgram(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder = L"",
               const std::wstring& outputFile = L"") {
    std::wstring command = L"\"" + besideThisProgram(program) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!outputFile.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, output != INVALID_HANDLE_VALUE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    if (output != INVALID_HANDLE_VALUE) {
        CloseHandle(output);
    }
    if (!started) {
        return -1;
    }
    DWORD status = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(status);
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string readFile(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The moments of the script's frames, in ms of the track: the middle of each line's time below, and
// after the empty line that ends the last one. The pulses come at 30 Hz from the track's start.
const unsigned kMoments[] = {2000, 4000, 6000, 7800};

// Three lines of very different lengths, each sung for two seconds; an empty line ends the last.
const char kTimedLyrics[] = "[ti:Tide]\r\n[00:01.00]Go\r\n[00:03.00]Over the wide and rolling sea\r\n"
                            "[00:05.00]I\r\n[00:07.00]\r\n";
// Six lines: all of them lit make a band far taller than the one sung line of timed lyrics.
const char kPlainLyrics[] = "Go\r\nOver the wide and rolling sea\r\nI\r\nAnd home again\r\nTo the tide\r\n"
                            "Away\r\n";

/// The session: the track starts, and a frame is saved at each moment; the frames are
/// frame-<moment>.png.
std::string sessionScript() {
    std::ostringstream script;
    script << "canvas headless 640x360 settled\n"
              "init\n"
              "activate\n"
              "track name=\"Tide\" artist=\"Traditional\" total=10000\n"
              "play\n";
    unsigned at = 0;
    bool first = true;
    for (unsigned moment : kMoments) {
        // The first pulse falls on 0, each further one 1000 / 30 ms later.
        const unsigned pulses = (moment - at) * 30 / 1000 + (first ? 1 : 0);
        script << "pulse " << pulses << "\nsave frame-" << moment << ".png\n";
        at = moment;
        first = false;
    }
    script << "stop\ndeactivate\ncleanup\n";
    return script.str();
}

/// The stand-in registered for the suite with a lyrics file of its own, the plug-in's preferences
/// (short fades) in this prefix's settings folder, and a work folder for each session.
class HostLyricsSessionWinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wchar_t temporary[MAX_PATH];
        GetTempPathW(MAX_PATH, temporary);
        const std::wstring own = std::to_wstring(GetCurrentProcessId());
        lyricsFile = std::wstring(temporary) + L"dararizud-session-lyrics-" + own + L".txt";
        workFolder = std::wstring(temporary) + L"dararizud-lyrics-session-" + own;
        CreateDirectoryW(workFolder.c_str(), nullptr);
        writeFile(lyricsFile, "");
        registered = runProgram(L"dararizud_stand_in_player.exe", L"/regserver \"" + lyricsFile + L"\"") == 0;

        wchar_t roaming[MAX_PATH];
        GetEnvironmentVariableW(L"APPDATA", roaming, MAX_PATH);
        const std::wstring vendor = std::wstring(roaming) + L"\\Vizizidud";
        CreateDirectoryW(vendor.c_str(), nullptr);
        CreateDirectoryW((vendor + L"\\Dararizud").c_str(), nullptr);
        preferencesFile = vendor + L"\\Dararizud\\Preferences.txt";
        writeFile(preferencesFile, "kFadeInTimeOnPlayInMS = 500\nkFadeOutTimeBeforeEndOfTrackInMS = 1000\n");
    }

    static void TearDownTestSuite() {
        runProgram(L"dararizud_stand_in_player.exe", L"/unregserver");
        DeleteFileW(lyricsFile.c_str());
        DeleteFileW(preferencesFile.c_str());
        // The frames and the host's output stay for a look when anything failed.
        if (!::testing::UnitTest::GetInstance()->Failed()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(workFolder), ignored);
        }
    }

    /// Runs the session with the lyrics the player answers; the lit text of each frame, in the order
    /// of kMoments (the title sits below row 312).
    static std::vector<LitText> runSession(const std::string& lyrics, const std::wstring& name) {
        std::vector<LitText> frames;
        const std::wstring folder = workFolder + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        writeFile(lyricsFile, lyrics);
        writeFile(folder + L"\\session.script", sessionScript());
        const std::wstring log = folder + L"\\host.log";
        const int status = runProgram(L"dararizud-host.exe", L"--trace run session.script", folder, log);
        EXPECT_EQ(status, 0) << utf8(name) << ": " << readFile(log);
        for (unsigned moment : kMoments) {
            HostFrame frame;
            std::string error;
            const std::string path = utf8(folder + L"\\frame-" + std::to_wstring(moment) + L".png");
            EXPECT_TRUE(PngReader::read(path, frame, error)) << path << ": " << error;
            frames.push_back(DararizudHost::litText(frame, 312));
        }
        return frames;
    }

    static std::wstring lyricsFile;
    static std::wstring workFolder;
    static std::wstring preferencesFile;
    static bool registered;
};

std::wstring HostLyricsSessionWinTest::lyricsFile;
std::wstring HostLyricsSessionWinTest::workFolder;
std::wstring HostLyricsSessionWinTest::preferencesFile;
bool HostLyricsSessionWinTest::registered = false;

} // namespace

// At the middle of each line's time exactly one line is lit at full strength, at one reading height
// whichever line it is (its top rows within 4 pixels of each other), as wide as the sung line is long
// (short, long, short), with dimmed lines (about 40 %) beside it; after the empty line nothing is lit.
TEST_F(HostLyricsSessionWinTest, TimedLyricsOfThePlayerLightTheSungLineInTime) {
    ASSERT_TRUE(registered);
    const std::vector<LitText> frames = runSession(kTimedLyrics, L"timed");
    ASSERT_EQ(frames.size(), 4u);
    const LitText& first = frames[0];
    const LitText& second = frames[1];
    const LitText& third = frames[2];
    const LitText& after = frames[3];
    for (const LitText* sung : {&first, &second, &third}) {
        ASSERT_TRUE(sung->anyLit()) << "no line lit";
        EXPECT_LE(sung->bottom - sung->top, 60u) << "more than one line lit";
        EXPECT_GT(sung->dimmedPixels, 50u) << "no dimmed lines beside the lit one";
    }
    EXPECT_NEAR(double(first.top), double(second.top), 4.0) << "the lit line moved off the reading height";
    EXPECT_NEAR(double(second.top), double(third.top), 4.0) << "the lit line moved off the reading height";
    EXPECT_GT(second.right - second.left, 3 * (first.right - first.left))
        << "the long line is not the lit one";
    EXPECT_GT(first.right - first.left, third.right - third.left) << "Go is lit where I should be";
    EXPECT_FALSE(after.anyLit()) << "a line is still lit after the empty line";
}

// Plain lyrics scroll as they always have: every line at one strength, no band of one lit line among
// dimmed ones, and the long line's words are there in every frame.
TEST_F(HostLyricsSessionWinTest, PlainLyricsOfThePlayerShowAllTheirLinesAtOneStrength) {
    ASSERT_TRUE(registered);
    const std::vector<LitText> frames = runSession(kPlainLyrics, L"plain");
    ASSERT_EQ(frames.size(), 4u);
    for (size_t k = 0; k < frames.size(); ++k) {
        const LitText& shown = frames[k];
        ASSERT_TRUE(shown.anyLit()) << "no lyrics at " << kMoments[k] << " ms";
        EXPECT_GT(shown.bottom - shown.top, 80u) << "one lit band at " << kMoments[k] << " ms";
        EXPECT_LT(shown.dimmedPixels, shown.litPixels / 4) << "dimmed lines at " << kMoments[k] << " ms";
    }
}
