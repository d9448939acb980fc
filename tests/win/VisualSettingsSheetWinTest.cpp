// The Windows settings sheet on a real window under Wine: each control is driven through its own
// messages as a user's click or key would arrive, then the preference, the file and the notification
// posted are checked.
#include "VisualSettingsSheet.h"

#include "TestFolder.h"
#include "VisualConfigurationDialog.h"
#include "VisualNotification.h"
#include "VisualNotificationQueue.h"
#include "VisualPlayerState.h"
#include "VisualPreferences.h"
#include "VisualPreferencesStorage.h"
#include "VisualSettingsController.h"
#include "VisualSettingsState.h"
#include "VisualTextLayout.h"
#include "win/DararizudResources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <colordlg.h>
#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Vavavo;
namespace fs = std::filesystem;

namespace {

// Opens the real property sheet on the test's own thread and works it with window messages, so
// that the test plays both the host, whose message loop is pump(), and the user. A typical test
// stores preferences, calls openSheet, acts through choose, click or pressKey, and then looks at
// drain(), fileIdentity() and the values that reload() brings back. Preferences have to be stored
// before the sheet opens on them. The keyboard walks go through step(), where a HostWatchdog ends
// the program if the thread hangs.
const std::vector<std::string> kFonts = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
constexpr const wchar_t* kHostClass = L"DararizudSheetTestHost";

// Read in binary mode, as text mode on Windows would turn "\r\n" into "\n" and hide a changed line
// ending. A file that cannot be opened reads as an empty string.
std::string contentsOf(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Messages of the host's own that its window answered: a host whose thread spins answers none.
std::atomic<int> hostAnswers{0};
// Numbers from WM_APP on are left to applications, so no system message is counted as a ping by
// mistake.
constexpr UINT kHostPing = WM_APP + 7;

// Counts pings and leaves everything else to the default handling. The count goes up when the
// message is dispatched, not when it is posted, so it proves that the loop got that far.
LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHostPing) {
        ++hostAnswers;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Ends the test program with a line that says which step held the host's thread longer than the
// bound: a thread spinning in the keyboard handling never returns to the test to fail it otherwise.
class HostWatchdog {
public:
    explicit HostWatchdog(std::chrono::milliseconds limit) : bound(limit), thread([this] { watch(); }) {}
    // The lock is released before the join: watch() needs the mutex to come out of its wait and
    // see stopping, so joining while holding it would never finish.
    ~HostWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Starts the clock for one step. The notification wakes watch() from its open-ended wait, so
    // that it goes on to wait with a deadline.
    void begin(const std::string& step) {
        std::lock_guard<std::mutex> lock(mutex);
        current = step;
        started = std::chrono::steady_clock::now();
        running = true;
        changed.notify_all();
    }

    // Has to be called within the bound after begin(). From then on the watcher waits without a
    // limit, so the time a test spends between two steps does not count.
    void end() {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
        changed.notify_all();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (!running) {
                // No step is being timed, so there is no deadline to wait for. After waking, the
                // loop starts over and looks at stopping first, since the destructor wakes it
                // through the same condition variable.
                changed.wait(lock);
                continue;
            }
            const auto deadline = started + bound;
            // Wake-ups from begin() or end() are no timeout and lead back to the top of the loop.
            // running is looked at again because a step may have ended just as the time ran out,
            // before this thread had the mutex back.
            if (changed.wait_until(lock, deadline) == std::cv_status::timeout && running &&
                std::chrono::steady_clock::now() >= deadline) {
                std::fprintf(stderr, "FAILED: the host's thread did not answer within %lld ms after %s\n",
                             static_cast<long long>(bound.count()), current.c_str());
                std::fflush(stderr);
                // The stuck thread cannot be unwound, so the process ends here without destructors
                // or exit handlers. The message is flushed first because _Exit need not write out
                // buffered text. The exit code 3 makes the run count as failed.
                std::_Exit(3);
            }
        }
    }

    const std::chrono::milliseconds bound;
    std::mutex mutex;
    std::condition_variable changed;
    std::string current;
    std::chrono::steady_clock::time_point started;
    bool running = false;
    bool stopping = false;
    // Declared last on purpose: members are built in the order of their declaration, and the
    // thread starts using the mutex, the condition variable and the flags as soon as it exists.
    std::thread thread;
};

// Called once for each top-level window of the thread; found carries the vector of sheets(). It
// returns TRUE even after a match, so that a second sheet would be found and counted too.
BOOL CALLBACK collectSheet(HWND window, LPARAM found) {
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (std::wcscmp(title, L"Visualizer Options") == 0) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

// The sheets of this thread.
std::vector<HWND> sheets() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), &collectSheet, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Takes what the thread's queue holds, as a host's loop does (the sheet's hook sees each message).
void pump() {
    MSG message;
    // Stops when the queue is empty instead of waiting for more, so a test can post a message,
    // call this and find the message handled on return.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The colour chooser's answer, given by a thread timer that fires inside the chooser's own loop.
struct ChooserAnswer {
    WPARAM command = IDOK;
    int red = -1; // -1: leave the colour as it opened
    int green = 0;
    int blue = 0;
    // Set once a chooser was found. It keeps later timer ticks from typing the colour again, and
    // tells the test that a chooser really opened.
    bool seen = false;
};
// Globals, because neither a timer callback nor the chooser offers a way to pass the test's data
// along. The test sets both before it starts the timer.
ChooserAnswer chooserAnswer;
HWND chooserOwner = nullptr;

// The chooser is recognised as a visible window owned by the sheet, whatever its title or class.
// Returning FALSE stops the search at the first one.
BOOL CALLBACK findChooser(HWND window, LPARAM found) {
    if (window != chooserOwner && GetWindow(window, GW_OWNER) == chooserOwner && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK answerChooser(HWND, UINT, UINT_PTR, DWORD) {
    HWND chooser = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findChooser, reinterpret_cast<LPARAM>(&chooser));
    if (chooser == nullptr) {
        // The timer may fire before the chooser is on screen; the next tick tries again.
        return;
    }
    if (!chooserAnswer.seen && chooserAnswer.red >= 0) {
        // Typed into the chooser's fields, as a user would.
        SetDlgItemInt(chooser, COLOR_RED, static_cast<UINT>(chooserAnswer.red), FALSE);
        SetDlgItemInt(chooser, COLOR_GREEN, static_cast<UINT>(chooserAnswer.green), FALSE);
        SetDlgItemInt(chooser, COLOR_BLUE, static_cast<UINT>(chooserAnswer.blue), FALSE);
    }
    chooserAnswer.seen = true;
    // Posted rather than sent, so the chooser handles it in its own loop after this callback has
    // returned, and does not close while its fields are still being filled in.
    PostMessageW(chooser, WM_COMMAND, chooserAnswer.command, 0);
}

// Own settings folder, an empty notification queue and a host window for every test.
class VisualSettingsSheetWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTestFolder("dararizud-sheet-");
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride(folder.string());
        VisualPreferences::setDefaultValues();
        drain();
        // The cases for the lyrics font and size expect no notification, which rests on nothing
        // being shown.
        VisualPlayerState::getInstance()->setShowMode(kIsNotShowing);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass = {};
        // A window class stays registered for the life of the process, so the tests after the
        // first find it here; registering it a second time would fail.
        if (!GetClassInfoExW(instance, kHostClass, &windowClass)) {
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &hostProcedure;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = kHostClass;
            RegisterClassExW(&windowClass);
        }
        // Never shown: under Wine without a window manager, taking a shown top-level window down waits
        // two seconds for a manager's answer. An owner need not be visible.
        host = CreateWindowExW(0, kHostClass, L"Host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                               instance, nullptr);
        // The plug-in is handed the host's view, a child of its top-level window.
        view = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, host, nullptr,
                               instance, nullptr);
        // Covers both windows: a child window cannot be created without its parent, so a failed
        // host leaves view null as well.
        ASSERT_NE(view, nullptr);
        pump();
    }

    void TearDown() override {
        // The sheet is owned by the host window, and Windows destroys owned windows along with
        // their owner. Disposing first lets the plug-in take its own sheet down. The view goes
        // with the host, as its child.
        VisualSettingsSheet::dispose();
        DestroyWindow(host);
        pump();
        drain();
        VisualPreferences::dispose();
        VisualPreferencesStorage::setFolderOverride("");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Gives the keys in the order popped, so expected lists are compared by order as well. Many
    // callers drop the result and use it to empty the queue before the step they want to watch.
    static std::vector<VisualNotificationKey> drain() {
        VisualNotificationQueue::moveIncoming();
        std::vector<VisualNotificationKey> keys;
        while (VisualNotificationQueue::size() > 0) {
            keys.push_back(VisualNotificationQueue::pop().getKey());
        }
        return keys;
    }

    // Without a file the result is a default-made FileIdentity, and the tests compare with that to
    // ask whether a file exists. Two equal results around a step mean that the step did not write
    // the file.
    VisualPreferencesStorage::FileIdentity fileIdentity() const {
        std::string path;
        VisualPreferencesStorage::FileIdentity identity;
        if (VisualPreferencesStorage::getFilePath(path)) {
            VisualPreferencesStorage::getFileIdentity(path, identity);
        }
        return identity;
    }

    // What a new start reads from the file.
    static void reload() {
        // Dropping the values in memory comes first: otherwise a change that was applied but never
        // saved would pass for a stored one.
        VisualPreferences::dispose();
        VisualPreferences::setDefaultValues();
    }

    static std::string charValue(PreferenceKeyChar key) {
        char value[VisualPreferences::kMaxCharValueLength + 1];
        VisualPreferences::getValue(key, value);
        return value;
    }

    // Uses EXPECT rather than ASSERT because ASSERT can only be used in functions that return
    // void. The result may be null, so callers check it before they use the sheet.
    HWND openSheet() {
        EXPECT_TRUE(VisualSettingsSheet::open(VisualSettingsController::readState(kFonts), view));
        pump();
        const std::vector<HWND> found = sheets();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? nullptr : found.front();
    }

    static int currentPage(HWND sheet) {
        return static_cast<int>(PropSheet_HwndToIndex(sheet, PropSheet_GetCurrentPageHwnd(sheet)));
    }

    // A page as a click on its tab makes it active.
    static HWND showPage(HWND sheet, int index) {
        // A property sheet creates a page's window when the page is first shown, so the handle is
        // fetched after the switch. Changing the page also stores its number, which matters to
        // tests that watch the file.
        SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
        pump();
        return PropSheet_GetCurrentPageHwnd(sheet);
    }

    // An item chosen from a list: the list selects it and tells its page.
    static void choose(HWND page, int control, int item) {
        HWND list = GetDlgItem(page, control);
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        // CB_SETCURSEL changes the selection without telling the parent, unlike a user's choice.
        // The page would not learn of it without this message.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        pump();
    }

    static void click(HWND page, int control) {
        // Unlike the list in choose(), a button answers BM_CLICK by notifying its parent itself,
        // so nothing has to be sent to the page.
        SendMessageW(GetDlgItem(page, control), BM_CLICK, 0, 0);
        pump();
    }

    static bool isChecked(HWND page, int control) { return IsDlgButtonChecked(page, control) == BST_CHECKED; }

    static std::wstring selectedText(HWND page, int control) {
        HWND list = GetDlgItem(page, control);
        const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // An empty text means that nothing is selected. Asking for the text of item -1 would fail.
        if (selected == CB_ERR) {
            return L"";
        }
        wchar_t text[256] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
        return text;
    }

    // A key as the keyboard delivers it, to the control with the focus, through the host's loop.
    static void pressKey(UINT message, WPARAM key, bool control = false) {
        // Posting a key message does not change the thread's record of which keys are down, so
        // Ctrl has to be entered there by hand; the high bit, 0x80, means pressed. pump() runs
        // while it is set, and it is cleared afterwards so that the next key does not count as a
        // Ctrl combination.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = control ? 0x80 : 0;
        SetKeyboardState(keys);
        PostMessageW(GetFocus(), message, key, 1);
        pump();
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }

    // One key of a walk, then a message of the host's own, which the host must answer within the
    // watchdog's bound.
    void step(HostWatchdog& watchdog, const std::string& name, UINT message, WPARAM key,
              bool control = false) {
        watchdog.begin(name);
        // Taken before the key, so the check at the end expects exactly one more: for instance 4
        // before and 5 after. The ping is posted after the key was pumped, so an answer shows that
        // the loop still works after that key.
        const int answered = hostAnswers;
        pressKey(message, key, control);
        PostMessageW(host, kHostPing, 0, 0);
        pump();
        watchdog.end();
        EXPECT_EQ(hostAnswers, answered + 1) << name;
    }

    // The focus is on a control the user sees: on the page shown, or the page tabs.
    static void expectFocusOnShownPage(HWND sheet, const std::string& name) {
        HWND focus = GetFocus();
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_TRUE(focus != nullptr && IsWindowVisible(focus)) << name;
        // Three places are allowed: the row of tabs, the page itself and anything inside it. A
        // control of a page that is now hidden would fail here, and keys sent to it would act on
        // something the user cannot see.
        EXPECT_TRUE(focus == PropSheet_GetTabControl(sheet) || focus == page || IsChild(page, focus)) << name;
    }

    fs::path folder;
    HWND host = nullptr;
    HWND view = nullptr;
};

TEST_F(VisualSettingsSheetWinTest, OpensAsOwnedModelessSheetWithFivePagesAndNoButtonRow) {
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(VisualSettingsSheet::isOpen());
    EXPECT_TRUE(IsWindowVisible(sheet));
    // Owned by the host's top-level window, so it stays in front of it.
    EXPECT_EQ(GetWindow(sheet, GW_OWNER), host);
    // Opening the sheet on the view must leave the view where it was, as a child of the host
    // window.
    EXPECT_EQ(GetParent(view), host);
    HWND tabs = PropSheet_GetTabControl(sheet);
    ASSERT_EQ(TabCtrl_GetItemCount(tabs), 5);
    // The order fixes the page numbers used throughout the tests: 0 for About up to 4 for Update.
    const wchar_t* captions[] = {L"About", L"Cover", L"Track", L"Lyrics", L"Update"};
    for (int index = 0; index < 5; ++index) {
        wchar_t caption[32] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = 32;
        SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(caption, captions[index]);
    }
    // OK, Cancel and Apply hidden, and the sheet ends above where they were.
    RECT sheetRect;
    RECT okRect;
    GetWindowRect(sheet, &sheetRect);
    GetWindowRect(GetDlgItem(sheet, IDOK), &okRect);
    for (int button : {IDOK, IDCANCEL, 0x3021}) {
        HWND control = GetDlgItem(sheet, button);
        EXPECT_TRUE(control == nullptr || !IsWindowVisible(control)) << button;
    }
    // The hidden OK button keeps its place, so its top edge shows where the row began. The sheet
    // may reach one pixel below that edge.
    EXPECT_LE(sheetRect.bottom, okRect.top + 1);
    // Opened without a host window (headless), it has no owner.
    VisualSettingsSheet::dispose();
    ASSERT_TRUE(VisualSettingsSheet::open(VisualSettingsController::readState(kFonts), nullptr));
    pump();
    ASSERT_EQ(sheets().size(), 1u);
    EXPECT_EQ(GetWindow(sheets().front(), GW_OWNER), nullptr);
}

TEST_F(VisualSettingsSheetWinTest, OpeningTwiceBringsTheOneSheetToTheFront) {
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // A visible window that takes the foreground away from the sheet. Without it the sheet could
    // be in front already, and the check at the end would prove nothing.
    HWND other = CreateWindowExW(0, kHostClass, L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    pump();
    ASSERT_EQ(GetForegroundWindow(), other);
    // The configure message again: the state it passes is not read for an open sheet.
    EXPECT_TRUE(VisualSettingsSheet::open(VisualSettingsState(), view));
    pump();
    EXPECT_EQ(sheets(), std::vector<HWND>{sheet});
    EXPECT_EQ(GetForegroundWindow(), sheet);
    // TearDown knows just the host window, so this one is destroyed here.
    DestroyWindow(other);
}

// store sets preferences in memory, and the test then saves them and opens the sheet. check may
// look at the sheet but not change it, as the file and the queue are compared afterwards.
struct OpeningCase {
    const char* name;
    std::function<void()> store;
    std::function<void(HWND sheet)> check;
};

TEST_F(VisualSettingsSheetWinTest, TheSheetOpensOnWhatIsStoredAndWritesNothing) {
    const OpeningCase cases[] = {
        {"stored page 3 opens Lyrics", [] { VisualPreferences::setValue(kPreferencePane, 3); },
         [](HWND sheet) { EXPECT_EQ(currentPage(sheet), 3); }},
        // A hand-edited page outside the five opens one that exists.
        {"page 9 opens About", [] { VisualPreferences::setValue(kPreferencePane, 9); },
         [](HWND sheet) { EXPECT_EQ(currentPage(sheet), 0); }},
        {"stored Plasma leaves the effect list unselected",
         [] {
             VisualPreferences::setValue(kPreferencePane, 1);
             VisualPreferences::setValue(kCoverArtEffectPref, "Plasma");
         },
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             // "Plasma" is not among the six effects, so nothing is selected and the list gains no
             // entry for it. The reflection box still shows, as it does for "None".
             EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_COVER_EFFECT), CB_GETCURSEL, 0, 0), CB_ERR);
             EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_COVER_EFFECT), CB_GETCOUNT, 0, 0), 6);
             EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_COVER_REFLECTION)));
         }},
        {"Cuboid hides the reflection box",
         [] {
             VisualPreferences::setValue(kPreferencePane, 1);
             VisualPreferences::setValue(kCoverArtEffectPref, "Cuboid");
             VisualPreferences::setValue(kHideCoverArtPref, true);
         },
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             EXPECT_EQ(selectedText(page, IDC_COVER_EFFECT), L"Cuboid");
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_COVER_REFLECTION)));
             EXPECT_TRUE(isChecked(page, IDC_COVER_OFF));
             EXPECT_FALSE(isChecked(page, IDC_COVER_SHOW));
         }},
        // The list shows the size the show uses, in its place among the others.
        {"stored size 15 is offered",
         [] {
             VisualPreferences::setValue(kPreferencePane, 2);
             VisualPreferences::setValue(kTrackInfoFontSize, 15);
             VisualPreferences::setValue(kTrackInfoFont, "DejaVu Serif");
         },
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             EXPECT_EQ(selectedText(page, IDC_TRACK_SIZE), L"15");
             // Index 1 puts 15 behind the first listed size, not at the head or the end of the
             // list.
             EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_TRACK_SIZE), CB_GETCURSEL, 0, 0), 1);
             EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_TRACK_SIZE), CB_GETCOUNT, 0, 0), 33);
             EXPECT_EQ(selectedText(page, IDC_TRACK_FONT), L"DejaVu Serif");
         }},
        {"a stored face that is not installed leads the list",
         [] {
             VisualPreferences::setValue(kPreferencePane, 2);
             VisualPreferences::setValue(kTrackInfoFont, "Verdana");
         },
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             EXPECT_EQ(selectedText(page, IDC_TRACK_FONT), L"Verdana");
             EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_TRACK_FONT), CB_GETCURSEL, 0, 0), 0);
             // The three faces of kFonts plus the stored "Verdana" in front of them make 4.
             EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_TRACK_FONT), CB_GETCOUNT, 0, 0), 4);
         }},
        {"lyrics page",
         [] {
             VisualPreferences::setValue(kPreferencePane, 3);
             VisualPreferences::setValue(kTrackLyricsAlignment, "left");
             VisualPreferences::setValue(kTrackLyricsFontSize, 40);
             VisualPreferences::setValue(kHideLyricsPref, true);
             VisualPreferences::setValue(kFollowLyricsTimeTagsPref, false);
         },
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             EXPECT_EQ(selectedText(page, IDC_LYRICS_SIZE), L"40");
             EXPECT_TRUE(isChecked(page, IDC_LYRICS_LEFT));
             EXPECT_FALSE(isChecked(page, IDC_LYRICS_CENTER));
             EXPECT_TRUE(isChecked(page, IDC_LYRICS_OFF));
             EXPECT_FALSE(isChecked(page, IDC_LYRICS_TIMED));
             wchar_t caption[64] = {};
             GetWindowTextW(GetDlgItem(page, IDC_LYRICS_TIMED), caption, 64);
             EXPECT_STREQ(caption, L"Follow the &time tags of the lyrics");
             // Inside the page, below the buttons above it.
             RECT box{};
             RECT pageRect{};
             RECT off{};
             GetWindowRect(GetDlgItem(page, IDC_LYRICS_TIMED), &box);
             GetWindowRect(page, &pageRect);
             GetWindowRect(GetDlgItem(page, IDC_LYRICS_OFF), &off);
             EXPECT_GE(box.top, off.bottom);
             EXPECT_LE(box.bottom, pageRect.bottom);
         }},
        {"update page",
         [] {
             VisualPreferences::setValue(kPreferencePane, 4);
             VisualPreferences::setValue(kCheckForUpdate, false);
         },
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             EXPECT_FALSE(isChecked(page, IDC_UPDATE_CHECK));
         }},
    };
    for (const OpeningCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::error_code ignored;
        // With the file gone, reload() brings back the defaults. Otherwise the page or effect
        // stored for one case would carry over into the next.
        fs::remove_all(folder, ignored);
        reload();
        testCase.store();
        VisualPreferences::storeValues();
        const VisualPreferencesStorage::FileIdentity stored = fileIdentity();
        HWND sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        testCase.check(sheet);
        // Taken after storeValues and compared once the sheet is open and checked: showing the
        // stored page and filling the controls must not save anything.
        EXPECT_EQ(fileIdentity(), stored);
        EXPECT_TRUE(drain().empty());
        VisualSettingsSheet::dispose();
        pump();
    }
}

struct ControlCase {
    const char* name;
    int page;
    int control;
    int item; // a list's item to choose; -1 for a click
    // The exact list in order; an empty one means that the control must post nothing.
    std::vector<VisualNotificationKey> posted;
    std::function<void()> checkStored; // run on what a new start reads
};

TEST_F(VisualSettingsSheetWinTest, EachControlSetsSavesAndPostsAtOnce) {
    const ControlCase cases[] = {
        {"effect Cuboid",
         1,
         IDC_COVER_EFFECT,
         2,
         {kCoverArtEffectMsg},
         [] { EXPECT_EQ(charValue(kCoverArtEffectPref), "Cuboid"); }},
        {"reflection",
         1,
         IDC_COVER_REFLECTION,
         -1,
         {kNoReflectCoverArtMsg},
         [] { EXPECT_FALSE(VisualPreferences::getValue(kShowReflectionCoverArtPref)); }},
        {"cover off",
         1,
         IDC_COVER_OFF,
         -1,
         {kNoShowCoverArtMsg},
         [] { EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref)); }},
        {"title font",
         2,
         IDC_TRACK_FONT,
         2,
         {kChangeTypographyOfTrackInfoStringMsg},
         [] { EXPECT_EQ(charValue(kTrackInfoFont), "DejaVu Serif"); }},
        {"title size",
         2,
         IDC_TRACK_SIZE,
         5,
         {kChangeTypographyOfTrackInfoStringMsg},
         [] { EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 32); }},
        {"title off",
         2,
         IDC_TRACK_OFF,
         -1,
         {kNoShowTrackInfoMsg},
         [] { EXPECT_TRUE(VisualPreferences::getValue(kHideTrackInfoPref)); }},
        // Not showing: a lyrics font is only stored; the lyrics are read again when shown.
        {"lyrics font",
         3,
         IDC_LYRICS_FONT,
         1,
         {},
         [] { EXPECT_EQ(charValue(kTrackLyricsFont), "DejaVu Sans Mono"); }},
        {"lyrics size",
         3,
         IDC_LYRICS_SIZE,
         2,
         {},
         [] { EXPECT_EQ(VisualPreferences::getValue(kTrackLyricsFontSize), 20); }},
        {"lyrics left",
         3,
         IDC_LYRICS_LEFT,
         -1,
         {kChangeLyricsAlignmentMsg},
         [] { EXPECT_EQ(charValue(kTrackLyricsAlignment), "left"); }},
        {"lyrics off",
         3,
         IDC_LYRICS_OFF,
         -1,
         {kNoShowLyricsMsg},
         [] { EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref)); }},
        // Shown again, the lyrics are laid out anew.
        {"lyrics show",
         3,
         IDC_LYRICS_SHOW,
         -1,
         {kShowLyricsMsg, kLyricsAreAvailableInMetadataMsg},
         [] { EXPECT_FALSE(VisualPreferences::getValue(kHideLyricsPref)); }},
        // Timed lyrics and their words without tags are laid out anew.
        {"time tags",
         3,
         IDC_LYRICS_TIMED,
         -1,
         {kChangeTypographyOfLyricsStringMsg},
         [] { EXPECT_FALSE(VisualPreferences::getValue(kFollowLyricsTimeTagsPref)); }},
        {"update check",
         4,
         IDC_UPDATE_CHECK,
         -1,
         {},
         [] { EXPECT_FALSE(VisualPreferences::getValue(kCheckForUpdate)); }},
    };
    // A click on the reflection box turns its value round, so it has to start checked for the case
    // to end with false. The alignment starts at "center" so that choosing left is a real change.
    VisualPreferences::setValue(kShowReflectionCoverArtPref, true);
    VisualPreferences::setValue(kTrackLyricsAlignment, "center");
    // Installed faces and listed sizes: the lists hold nothing but the installed faces and the sizes.
    VisualPreferences::setValue(kTrackInfoFont, "DejaVu Sans");
    // With no extra entry in front, an item number is the position in kFonts: item 1 is "DejaVu
    // Sans Mono" and item 2 is "DejaVu Serif". A stored face that is not installed would lead the
    // list and shift both by one.
    VisualPreferences::setValue(kTrackLyricsFont, "DejaVu Sans");
    VisualPreferences::setValue(kTrackLyricsFontSize, 16);
    VisualPreferences::storeValues();
    // One sheet for every case (each control speaks whatever was stored before), fresh preferences
    // for each.
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    for (const ControlCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Before the file is removed, because choosing a page saves its number. The other way
        // round, the page switch would write the file again and the check for a saved file would
        // pass without the control.
        HWND page = showPage(sheet, testCase.page);
        ASSERT_EQ(currentPage(sheet), testCase.page);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        // Puts the preferences back to their defaults while the sheet's controls keep what earlier
        // cases clicked. Any value found later was therefore set by this case.
        reload();
        drain();
        if (testCase.item >= 0) {
            choose(page, testCase.control, testCase.item);
        } else {
            click(page, testCase.control);
        }
        EXPECT_EQ(drain(), testCase.posted);
        // Saved at once: the file was removed before the change.
        EXPECT_NE(fileIdentity(), VisualPreferencesStorage::FileIdentity());
        reload();
        testCase.checkStored();
    }
}

TEST_F(VisualSettingsSheetWinTest, ChoosingAnEffectShowsTheReflectionBoxForNoneOnly) {
    // A value reaches the sheet once stored: the file is what a value is read from.
    VisualPreferences::setValue(kPreferencePane, 1);
    VisualPreferences::storeValues();
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(currentPage(sheet), 1);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const struct {
        int item;
        // Item 0 is "None". The order takes the box from shown to hidden, back, and through two
        // hidden choices in a row, so a box that is merely toggled on each choice would fail at
        // item 4.
        bool visible;
    } choices[] = {{3, false}, {0, true}, {5, false}, {4, false}, {0, true}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.item);
        choose(page, IDC_COVER_EFFECT, choice.item);
        EXPECT_EQ(IsWindowVisible(GetDlgItem(page, IDC_COVER_REFLECTION)) != FALSE, choice.visible);
    }
    EXPECT_EQ(charValue(kCoverArtEffectPref), "None");
}

TEST_F(VisualSettingsSheetWinTest, ChoosingAPageStoresItAndTheOpeningPageDoesNot) {
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(currentPage(sheet), 0);
    // There is still no file: showing the first page as the sheet opens does not count as choosing
    // it.
    EXPECT_EQ(fileIdentity(), VisualPreferencesStorage::FileIdentity());
    showPage(sheet, 4);
    EXPECT_EQ(currentPage(sheet), 4);
    reload();
    EXPECT_EQ(VisualPreferences::getValue(kPreferencePane), 4);
    // The page number concerns the sheet alone, so storing it posts nothing to the show.
    EXPECT_TRUE(drain().empty());
    VisualSettingsSheet::dispose();
    // Reopened on the page last chosen.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(currentPage(sheet), 4);
}

struct ColorCase {
    const char* name;
    int page;
    int control;
    ChooserAnswer answer;
    std::vector<VisualNotificationKey> posted;
    // Empty for the cancelled cases; the test then expects the file to be unchanged.
    std::function<void()> checkStored;
};

TEST_F(VisualSettingsSheetWinTest, TheColourChooserAnsweredOkStoresTheColourAndCancelChangesNothing) {
    const ColorCase cases[] = {
        {"title colour",
         2,
         IDC_TRACK_COLOR,
         {IDOK, 255, 128, 0, false},
         {kChangeColorOfTrackInfoStringMsg},
         [] {
             // All four corners of the title's background, opaque.
             for (int corner = kTrackInfoTextureColorTopLeftRed; corner <= kTrackInfoTextureColorTopRightRed;
                  corner += 4) {
                 SCOPED_TRACE(corner);
                 // Each corner takes four keys in a row, red, green, blue and opacity, which is
                 // why the loop steps by 4 and adds 1 to 3. The chooser's 0 to 255 becomes 0 to 1:
                 // 255 gives 1.0 and 128 gives about 0.502.
                 EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner)), 1.0f);
                 EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner + 1)),
                                 128 / 255.0f);
                 EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner + 2)),
                                 0.0f);
                 EXPECT_FLOAT_EQ(VisualPreferences::getValue(static_cast<PreferenceKeyFloat>(corner + 3)),
                                 1.0f);
             }
         }},
        {"lyrics colour",
         3,
         IDC_LYRICS_COLOR,
         {IDOK, 0, 51, 255, false},
         {kChangeColorOfLyricsStringMsg},
         [] {
             EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorRedFloat), 0.0f);
             // 51 of 255 is exactly one fifth.
             EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorGreenFloat), 0.2f);
             EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorBlueFloat), 1.0f);
             EXPECT_FLOAT_EQ(VisualPreferences::getValue(kTrackLyricsFontColorAlphaFloat), 1.0f);
         }},
        {"title cancelled", 2, IDC_TRACK_COLOR, {IDCANCEL, 255, 0, 0, false}, {}, nullptr},
        {"lyrics cancelled", 3, IDC_LYRICS_COLOR, {IDCANCEL, 255, 0, 0, false}, {}, nullptr},
    };
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    for (const ColorCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HWND page = showPage(sheet, testCase.page);
        // The page switch above may have saved already. Storing and draining here, before the
        // identity is taken, leaves the click as the one thing that can change either.
        VisualPreferences::storeValues();
        drain();
        const VisualPreferencesStorage::FileIdentity stored = fileIdentity();
        chooserAnswer = testCase.answer;
        chooserOwner = sheet;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &answerChooser);
        // Does not return until the chooser is closed, as the chooser runs its own message loop
        // inside the click. The timer has to be running before this line, or nothing would answer
        // and the test would hang.
        click(page, testCase.control);
        KillTimer(nullptr, timer);
        // Without this check the cancelled cases would pass even if no chooser had opened, since
        // they expect nothing to change.
        EXPECT_TRUE(chooserAnswer.seen);
        EXPECT_EQ(drain(), testCase.posted);
        if (testCase.checkStored) {
            EXPECT_NE(fileIdentity(), stored);
            reload();
            testCase.checkStored();
        } else {
            EXPECT_EQ(fileIdentity(), stored);
        }
    }
}

TEST_F(VisualSettingsSheetWinTest, KeysReachTheSheetThroughTheHostsOwnLoop) {
    VisualPreferences::setValue(kPreferencePane, 1);
    VisualPreferences::storeValues();
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    SetFocus(GetDlgItem(page, IDC_COVER_EFFECT));
    ASSERT_EQ(GetFocus(), GetDlgItem(page, IDC_COVER_EFFECT));

    // Tab: to the next control of the page. The host's loop gets the handled key back as WM_NULL and
    // dispatches nothing of it.
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    MSG message = {};
    // Taken by hand instead of through pressKey, so that the test can look at the message the
    // host's loop receives after the sheet has dealt with it.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_NULL));
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_COVER_REFLECTION));
    // Down in the "Show"/"Off" group moves within the group.
    SetFocus(GetDlgItem(page, IDC_COVER_SHOW));
    pressKey(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_COVER_OFF));
    // Moving to "Off" by arrow key may already have chosen it. What that posted is dropped, so the
    // next comparison holds the answer to Alt+S alone.
    drain();
    reload();
    // Alt+S, the mnemonic of "Show": chosen as by a click.
    pressKey(WM_SYSCHAR, 's');
    EXPECT_TRUE(isChecked(page, IDC_COVER_SHOW));
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kShowCoverArtMsg});
    // Alt+O, "Off".
    pressKey(WM_SYSCHAR, 'o');
    EXPECT_TRUE(isChecked(page, IDC_COVER_OFF));
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kNoShowCoverArtMsg});
    reload();
    EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref));

    // Ctrl+Tab: the next page, which is stored.
    pressKey(WM_KEYDOWN, VK_TAB, true);
    EXPECT_EQ(currentPage(sheet), 2);
    reload();
    EXPECT_EQ(VisualPreferences::getValue(kPreferencePane), 2);

    // Escape closes the sheet; the hook destroys it.
    pressKey(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_FALSE(VisualSettingsSheet::isOpen());
}

TEST_F(VisualSettingsSheetWinTest,
       TheWalkFromLyricsToUpdateByKeyboardKeepsTheHostAnsweringAndActsOnThePageShown) {
    VisualPreferences::setValue(kPreferencePane, 3);
    VisualPreferences::setValue(kCheckForUpdate, true);
    VisualPreferences::storeValues();
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(currentPage(sheet), 3);
    // The limit of 3000 ms holds for a single step, not for the whole walk. The watchdog is made
    // after the sheet is open, so opening it is not timed.
    HostWatchdog watchdog(std::chrono::milliseconds(3000));
    // Keys go where the sheet put the focus when it opened.
    expectFocusOnShownPage(sheet, "opened");
    drain();

    step(watchdog, "Alt+O on Lyrics", WM_SYSCHAR, 'o');
    EXPECT_TRUE(isChecked(PropSheet_GetCurrentPageHwnd(sheet), IDC_LYRICS_OFF));
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kNoShowLyricsMsg});
    step(watchdog, "Ctrl+Tab to Update", WM_KEYDOWN, VK_TAB, true);
    EXPECT_EQ(currentPage(sheet), 4);
    expectFocusOnShownPage(sheet, "on Update");
    // The Update page has no "S": nothing happens, and the host goes on answering.
    step(watchdog, "Alt+S on Update", WM_SYSCHAR, 's');
    EXPECT_EQ(currentPage(sheet), 4);
    step(watchdog, "Ctrl+Tab to About", WM_KEYDOWN, VK_TAB, true);
    EXPECT_EQ(currentPage(sheet), 0);
    expectFocusOnShownPage(sheet, "on About");
    step(watchdog, "Alt+O on About", WM_SYSCHAR, 'o');
    step(watchdog, "Alt+S on About", WM_SYSCHAR, 's');
    // Alt+O and Alt+S belong to Cover, Track and Lyrics. An empty queue shows that none of these
    // pages, now hidden, took the keys meant for About.
    EXPECT_TRUE(drain().empty());
    reload();
    // True from the first step, Alt+O on Lyrics. The title and cover stay shown, so the later
    // Alt+O did not reach their pages either.
    EXPECT_TRUE(VisualPreferences::getValue(kHideLyricsPref));
    EXPECT_FALSE(VisualPreferences::getValue(kHideTrackInfoPref));
    EXPECT_FALSE(VisualPreferences::getValue(kHideCoverArtPref));
    EXPECT_TRUE(VisualPreferences::getValue(kCheckForUpdate));
    // Ctrl+Tab on the last page, 4, wraps round to 0, and that page is stored like any other.
    EXPECT_EQ(VisualPreferences::getValue(kPreferencePane), 0);
    // Still alive: Escape closes it.
    step(watchdog, "Escape", WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(sheet));
}

struct MnemonicCase {
    int page;
    char letter;
    int focused; // the control the focus is on afterwards; 0 where the key moves nothing
    // Empty both where the key just moves the focus and where it does nothing; focused tells the
    // two apart.
    std::vector<VisualNotificationKey> posted;
};

TEST_F(VisualSettingsSheetWinTest, EveryMnemonicAfterAKeyboardPageSwitchActsOnThePageShownOnly) {
    // Every letter that is a mnemonic somewhere, on every page; a letter the page lacks does nothing.
    const char letters[] = {'e', 'r', 's', 'o', 'f', 'z', 'c', 'l', 'n', 'u'};
    // Pairs of page and letter not listed here must do nothing. The letters of the lists and
    // colour buttons move the focus without posting, while those of the check boxes and the show,
    // off and alignment buttons act as a click does.
    const std::vector<MnemonicCase> acting = {
        {1, 'e', IDC_COVER_EFFECT, {}},
        {1, 'r', IDC_COVER_REFLECTION, {kNoReflectCoverArtMsg}},
        {1, 's', IDC_COVER_SHOW, {kShowCoverArtMsg}},
        {1, 'o', IDC_COVER_OFF, {kNoShowCoverArtMsg}},
        {2, 'f', IDC_TRACK_FONT, {}},
        {2, 'z', IDC_TRACK_SIZE, {}},
        {2, 'c', IDC_TRACK_COLOR, {}},
        {2, 's', IDC_TRACK_SHOW, {kShowTrackInfoMsg}},
        {2, 'o', IDC_TRACK_OFF, {kNoShowTrackInfoMsg}},
        {3, 'f', IDC_LYRICS_FONT, {}},
        {3, 'z', IDC_LYRICS_SIZE, {}},
        {3, 'c', IDC_LYRICS_COLOR, {}},
        {3, 'l', IDC_LYRICS_LEFT, {kChangeLyricsAlignmentMsg}},
        {3, 'n', IDC_LYRICS_CENTER, {kChangeLyricsAlignmentMsg}},
        {3, 's', IDC_LYRICS_SHOW, {kShowLyricsMsg, kLyricsAreAvailableInMetadataMsg}},
        {3, 'o', IDC_LYRICS_OFF, {kNoShowLyricsMsg}},
        {4, 'u', IDC_UPDATE_CHECK, {}},
    };
    // The last control of each page, where a walk through it ends; the tabs for About.
    const int lastControls[] = {0, IDC_COVER_OFF, IDC_TRACK_OFF, IDC_LYRICS_OFF, IDC_UPDATE_CHECK};
    // The reflection box has to be checked for Alt+R to post the "no reflection" message, and the
    // effect has to be "None" for the box to be visible at all.
    VisualPreferences::setValue(kShowReflectionCoverArtPref, true);
    VisualPreferences::setValue(kCoverArtEffectPref, "None");
    VisualPreferences::setValue(kCheckForUpdate, true);
    VisualPreferences::storeValues();
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HostWatchdog watchdog(std::chrono::milliseconds(3000));
    for (int page = 0; page < VisualSettingsState::kPageCount; ++page) {
        // Five pages and ten letters give 50 pairs, of which the 17 in acting do something.
        for (char letter : letters) {
            MnemonicCase expected = {page, letter, 0, {}};
            for (const MnemonicCase& candidate : acting) {
                if (candidate.page == page && candidate.letter == letter) {
                    expected = candidate;
                }
            }
            const std::string name = "Alt+" + std::string(1, letter) + " on page " + std::to_string(page);
            SCOPED_TRACE(name);
            // The focus on the page before, as a walk through it leaves it, then Ctrl+Tab.
            const int before = (page + VisualSettingsState::kPageCount - 1) % VisualSettingsState::kPageCount;
            HWND beforePage = showPage(sheet, before);
            SetFocus(lastControls[before] != 0 ? GetDlgItem(beforePage, lastControls[before])
                                               : PropSheet_GetTabControl(sheet));
            step(watchdog, "Ctrl+Tab before " + name, WM_KEYDOWN, VK_TAB, true);
            ASSERT_EQ(currentPage(sheet), page);
            drain();
            // Taken after the page switch, so that a letter the page lacks is held to leaving the
            // focus on exactly the control where Ctrl+Tab put it.
            HWND focusBefore = GetFocus();
            step(watchdog, name, WM_SYSCHAR, static_cast<WPARAM>(letter));
            EXPECT_EQ(currentPage(sheet), page);
            EXPECT_EQ(drain(), expected.posted);
            HWND shown = PropSheet_GetCurrentPageHwnd(sheet);
            EXPECT_EQ(GetFocus(), expected.focused != 0 ? GetDlgItem(shown, expected.focused) : focusBefore);
            expectFocusOnShownPage(sheet, name);
        }
    }
    reload();
    // Alt+U is pressed on every page but may act on Update alone, so the value turns round once,
    // from true to false. A second page acting on it would turn it back.
    EXPECT_FALSE(VisualPreferences::getValue(kCheckForUpdate));
}

TEST_F(VisualSettingsSheetWinTest, TheCloseBoxDestroysTheSheetOnTheNextMessage) {
    struct CloseCase {
        const char* name;
        std::function<void(HWND)> close;
    };
    const CloseCase cases[] = {
        {"close box", [](HWND sheet) { PostMessageW(sheet, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"cancel pressed", [](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_CANCEL); }},
    };
    for (const CloseCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HWND sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        testCase.close(sheet);
        // The sheet is destroyed when the next message passes through the host's loop.
        // PropSheet_PressButton may leave the queue empty, so this message makes sure that one
        // comes.
        PostMessageW(host, WM_NULL, 0, 0);
        pump();
        EXPECT_FALSE(IsWindow(sheet));
        EXPECT_FALSE(VisualSettingsSheet::isOpen());
        EXPECT_TRUE(drain().empty());
    }
}

TEST_F(VisualSettingsSheetWinTest, TheFontListsShowWhatTheShowDrawsAndEachItemCanBeChosen) {
    // The defaults: "Verdana" for the title, not installed here, and the lyrics' size 18.
    VisualPreferences::setValue(kPreferencePane, 2);
    VisualPreferences::storeValues();
    // Opened the way the configure message does it, so the lists hold the families installed on
    // this machine instead of kFonts.
    VisualConfigurationDialog::show();
    pump();
    ASSERT_EQ(sheets().size(), 1u);
    HWND sheet = sheets().front();
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const std::string drawn = VisualTextLayout::resolveFontFamily("Verdana");
    ASSERT_FALSE(drawn.empty());
    // The stored face is labelled with the one drawn in its place. The name is widened character
    // by character, which is right for plain ASCII names.
    const std::wstring label = L"Verdana (" + std::wstring(drawn.begin(), drawn.end()) + L")";
    EXPECT_EQ(selectedText(page, IDC_TRACK_FONT), label);
    EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_TRACK_FONT), CB_GETCURSEL, 0, 0), 0);
    // The face the show drew can be chosen by name, and the stored one again.
    choose(page, IDC_TRACK_FONT, 1);
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kChangeTypographyOfTrackInfoStringMsg});
    // Which face stands at position 1 depends on the machine, so the test asks just that it is no
    // longer "Verdana". The choice of item 0 below must store the bare name, without the bracketed
    // part of the label.
    EXPECT_NE(charValue(kTrackInfoFont), "Verdana");
    choose(page, IDC_TRACK_FONT, 0);
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kChangeTypographyOfTrackInfoStringMsg});
    EXPECT_EQ(charValue(kTrackInfoFont), "Verdana");
    HWND lyrics = showPage(sheet, 3);
    EXPECT_EQ(selectedText(lyrics, IDC_LYRICS_SIZE), L"18");
    VisualConfigurationDialog::dispose();
}

TEST_F(VisualSettingsSheetWinTest, TheEffectListDropsDownWithAllItsItemsInView) {
    VisualPreferences::setValue(kPreferencePane, 1);
    VisualPreferences::storeValues();
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HWND list = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_COVER_EFFECT);
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
    pump();
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    // The dropped list is a window of its own, not a child of the page, and its handle comes from
    // here. cbSize has to be set before the call.
    ASSERT_TRUE(GetComboBoxInfo(list, &info));
    ASSERT_TRUE(IsWindowVisible(info.hwndList));
    RECT area;
    GetClientRect(info.hwndList, &area);
    const LRESULT itemHeight = SendMessageW(info.hwndList, LB_GETITEMHEIGHT, 0, 0);
    // The height is also the divisor below. That division counts whole items: at 13 pixels each,
    // 78 pixels hold 6, while 77 hold 5 and would fail.
    ASSERT_GT(itemHeight, 0);
    // Every item in view, none behind a scroll bar.
    EXPECT_GE((area.bottom - area.top) / itemHeight, 6) << (area.bottom - area.top) << " / " << itemHeight;
    EXPECT_EQ(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0), 0);
    SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
    pump();
}

TEST_F(VisualSettingsSheetWinTest, TheConfigureMessageOpensOneSheetAndCleanUpClosesIt) {
    VisualPreferences::setValue(kPreferencePane, 2);
    VisualPreferences::storeValues();
    VisualConfigurationDialog::show();
    VisualConfigurationDialog::show();
    pump();
    ASSERT_EQ(sheets().size(), 1u);
    HWND sheet = sheets().front();
    EXPECT_EQ(currentPage(sheet), 2);
    // The installed families fill the font lists.
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_GT(SendMessageW(GetDlgItem(page, IDC_TRACK_FONT), CB_GETCOUNT, 0, 0), 0);
    VisualConfigurationDialog::dispose();
    // Checked without pumping first: the sheet has to be gone when dispose returns, not at some
    // later message.
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_FALSE(VisualSettingsSheet::isOpen());
    EXPECT_TRUE(sheets().empty());
    // Nothing of the sheet is left in the host's loop: its own keys reach it untouched.
    PostMessageW(host, WM_KEYDOWN, VK_TAB, 1);
    MSG message = {};
    ASSERT_TRUE(PeekMessageW(&message, host, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
}

} // namespace

TEST_F(VisualSettingsSheetWinTest, AChangeThatCannotBeSavedTakesEffectAndTheSheetSaysWhyInOneLine) {
    // A file the user made read-only is left as it is.
    std::string path;
    ASSERT_TRUE(VisualPreferencesStorage::getFilePath(path));
    VisualPreferencesStorage::createFolders(path);
    const std::string before = "kTrackInfoFontSize = 40\r\n";
    // Opened in binary mode so that "\r\n" goes into the file as written; text mode would add
    // another "\r".
    FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fwrite(before.data(), 1, before.size(), stream);
    std::fclose(stream);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // SetUp set the defaults before this file existed. Reading again brings in the size 40, which
    // has to survive the save at the end.
    reload();
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HWND status = GetDlgItem(sheet, IDC_SAVE_STATUS);
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(IsWindowVisible(status)) << "nothing to say yet";
    RECT small;
    GetWindowRect(sheet, &small);

    HWND cover = showPage(sheet, 1);
    // The page switch tries to save as well. What it may have posted is dropped, so the queue
    // holds the answer to the click alone.
    drain();
    click(cover, IDC_COVER_OFF);
    // The control shows the change, the show takes it, the file is as it was and the sheet says why.
    EXPECT_TRUE(isChecked(cover, IDC_COVER_OFF));
    EXPECT_EQ(drain(), std::vector<VisualNotificationKey>{kNoShowCoverArtMsg});
    EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref));
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_TRUE(IsWindowVisible(status));
    wchar_t text[1024] = {};
    GetWindowTextW(status, text, 1024);
    const std::string expected =
        "The preferences could not be saved: " + path + " is read-only. Changes still apply.";
    EXPECT_EQ(std::wstring(text), std::wstring(expected.begin(), expected.end()));
    RECT grown;
    GetWindowRect(sheet, &grown);
    // The sheet grows to make room for the line instead of covering the page with it. The two
    // checks below place the line between the lower edge of the pages and that of the sheet.
    EXPECT_GT(grown.bottom - grown.top, small.bottom - small.top);
    RECT line;
    GetWindowRect(status, &line);
    RECT tabs;
    GetWindowRect(PropSheet_GetTabControl(sheet), &tabs);
    EXPECT_LE(line.bottom, grown.bottom) << "the line lies inside the sheet";
    EXPECT_GE(line.top, tabs.bottom) << "under the pages";

    // Writable again: the next change saves both, and the line goes.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    // Any later change saves the whole set of preferences, so this click also writes the "cover
    // off" that could not be saved before. The box starts unchecked here, so one click sets it to
    // true.
    click(cover, IDC_COVER_REFLECTION);
    EXPECT_FALSE(IsWindowVisible(status));
    reload();
    EXPECT_TRUE(VisualPreferences::getValue(kHideCoverArtPref));
    EXPECT_TRUE(VisualPreferences::getValue(kShowReflectionCoverArtPref));
    EXPECT_EQ(VisualPreferences::getValue(kTrackInfoFontSize), 40);
}
